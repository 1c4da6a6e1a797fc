// Change notices of templates, dealing groups and MT4 groups (codes 9 and 10) reach the lists
// the session holds: a known row is updated in place, a new one is appended.

#include "foundation/paramlist.h"
#include "session/inbound.h"
#include "session/consolesession.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/shablon.h"
#include "model/user.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Sets each named column to its text in the order given. The column names are Latin-1 literals, so
// callers pass plain C strings.
InboundRow rowOf(std::initializer_list<std::pair<const char *, QString>> values)
{
    InboundRow row;
    for (const auto &[column, value] : values)
        row.set(QString::fromLatin1(column), value);
    return row;
}

// Builds a row the way a group notice carries it. Both keys become decimal text, and each setting
// list is joined into one text by ParamListToText, so the session has to split it back into a list
// when reading.
InboundRow groupRow(int pk, int pkSource, const QString &name, const QStringList &serverParams,
                    const QStringList &userParams)
{
    return rowOf({{"PK_GROUP_MT4", QString::number(pk)},
                  {"PK_SOURCE", QString::number(pkSource)},
                  {"NAME_GROUP_MT4", name},
                  {"PARAM_GROUP_SERVER", ParamListToText(serverParams)},
                  {"PARAM_GROUP_USER", ParamListToText(userParams)}});
}

} // namespace

class TestSessionRows final : public QObject
{
    Q_OBJECT

private slots:
    // Group 5 starts out with key_show=off and a name that no account uses. The account names
    // real\\pro only, so it can gain key 5 only when a notice renames group 5 to real\\pro.
    void groupMT4NoticeUpdatesTheServerSideOnly()
    {
        ConsoleSession session;
        TSource *source = session.addSource(std::make_unique<TSource>(
            1, QStringLiteral("MT4"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        // The group goes straight into the source's list before the spy exists, so the spy counts
        // nothing from setup.
        TGroupServer *group = source->ListGroupMT4().add(TGroupServer::CreateSQL(
            groupRow(5, 1, QStringLiteral("real\\std"), {}, {QStringLiteral("key_show=off")})));
        // The account has a group name but no group key. A later check shows that the rename fills
        // in PK_GROUP_MT4 = 5 from the name.
        auto account = std::make_unique<TUserBridge>(source);
        account->group_mt4 = QStringLiteral("real\\pro");
        TUserBridge *user = source->AddUser(std::move(account));
        QSignalSpy changed(&session, &ConsoleSession::groupMT4Changed);

        // Known group: name and server settings change, the console's own settings stay.
        emit session.inbound().groupMT4RowChanged(source, 5,
                                                  groupRow(5, 1, QStringLiteral("real\\pro"),
                                                           {QStringLiteral("min_lot0=10")},
                                                           {QStringLiteral("key_show=on")}));
        // The size stays at 1 because key 5 matches a held group. That group is updated in place,
        // not appended.
        QCOMPARE(source->ListGroupMT4().size(), 1);
        QCOMPARE(group->name_group, QStringLiteral("real\\pro"));
        // The server-side text min_lot0=10 lands in the first symbol group's min_lot, so an update
        // parses the server parameters again.
        QCOMPARE(group->ListSymbolGroup[0].min_lot, 10);
        // The row's key_show=on is dropped here, and the old user list and getShow (false) are
        // kept.
        QCOMPARE(group->ListParamGroupUser, QStringList{QStringLiteral("key_show=off")});
        QVERIFY(!group->getShow);
        // Accounts follow the group by name.
        QCOMPARE(user->PK_GROUP_MT4, 5);
        // A lookup by the new name returns the same object, so the name lookup follows the rename.
        QCOMPARE(source->ListGroupMT4().GetGroupMT4(QStringLiteral("real\\pro")), group);

        // Unknown group: appended.
        emit session.inbound().groupMT4RowChanged(source, 6,
                                                  groupRow(6, 1, QStringLiteral("demo"), {}, {}));
        // Group 6 was not held, so it is appended, giving two groups.
        QCOMPARE(source->ListGroupMT4().size(), 2);
        // One signal for the update of 5 and one for the append of 6.
        QCOMPARE(changed.count(), 2);

        // Kind 104: the console's settings of the group, on every source that has it.
        emit session.inbound().configRowChanged(
            ConfigRowKind::RowGroupMT4, 5,
            groupRow(5, 1, QStringLiteral("ignored"), {}, {QStringLiteral("key_show=on")}));
        // The name stays real\\pro even though this row says "ignored". Only the user settings are
        // taken, so key_show=on now turns getShow true.
        QCOMPARE(group->name_group, QStringLiteral("real\\pro"));
        QVERIFY(group->getShow);
        QCOMPARE(changed.count(), 3);
    }

    // A listener of the session's row notices finds the lists already holding the row.
    void rowNoticesAreHeardAfterTheListsHoldThem()
    {
        ConsoleSession session;
        TSource *source = session.addSource(std::make_unique<TSource>(
            1, QStringLiteral("MT4"), QStringList{QStringLiteral("SOURCE=MT4_SERVER")}));
        // Each listener records what the session returns at the moment the notice arrives.
        // "missing" would mean the notice reached it before the row was in the list.
        QStringList heard;
        // Template and dealing-group notices arrive as one signal carrying a kind, and this
        // listener reads only those two kinds.
        connect(&session, &ConsoleSession::configRowChanged, this,
                [&](int kind, int key, const InboundRow &) {
                    if (kind == ConfigRowKind::RowTemplate)
                        heard.append(session.GetShablon(key) ? session.GetShablon(key)->name_shablon
                                                             : QStringLiteral("missing"));
                    else if (kind == ConfigRowKind::RowDealingGroup)
                        heard.append(session.GetGroupBridge(key)
                                         ? session.GetGroupBridge(key)->name_group
                                         : QStringLiteral("missing"));
                });
        connect(&session, &ConsoleSession::groupMT4RowChanged, this,
                [&](TSource *of, int key, const InboundRow &) {
                    // Looks the group up by key in the source carried by the notice.
                    const TGroupServer *group = of->ListGroupMT4().GetGroupMT4(key);
                    heard.append(group ? group->name_group : QStringLiteral("missing"));
                });
        // Template 3, dealing group 8 and group 5 are all new to the session. Each lookup can
        // succeed only if the session stored the row before passing the notice on.
        emit session.inbound().configRowChanged(
            ConfigRowKind::RowTemplate, 3,
            rowOf({{"PK_SHABLON_ACC", QStringLiteral("3")},
                   {"NAME_SHABLON_ACC", QStringLiteral("Scalpers")},
                   {"ENABLE", QStringLiteral("0")}}));
        emit session.inbound().configRowChanged(ConfigRowKind::RowDealingGroup, 8,
                                                rowOf({{"PK_GROUP_BRIDGE", QStringLiteral("8")},
                                                       {"NAME_GROUP_BRIDGE", QStringLiteral("VIP")},
                                                       {"ENABLE_GROUP", QStringLiteral("0")}}));
        emit session.inbound().groupMT4RowChanged(source, 5,
                                                  groupRow(5, 1, QStringLiteral("real"), {}, {}));
        // Entries follow the order of emission, and none of them is "missing".
        QCOMPARE(heard, (QStringList{QStringLiteral("Scalpers"), QStringLiteral("VIP"),
                                     QStringLiteral("real")}));
    }

    void templateAndDealingGroupNotices()
    {
        ConsoleSession session;
        QSignalSpy templates(&session, &ConsoleSession::shablonChanged);
        QSignalSpy groups(&session, &ConsoleSession::dealingGroupChanged);
        // Every call builds the same template 3 and differs only in name. That lets the second
        // argument of shablonChanged be tied to new, unchanged or renamed rows.
        const auto shablon = [](const QString &name) {
            return rowOf({{"PK_SHABLON_ACC", QStringLiteral("3")},
                          {"NAME_SHABLON_ACC", name},
                          {"PARAM_SHABLON", QString()},
                          {"ENABLE", QStringLiteral("0")}});
        };
        emit session.inbound().configRowChanged(ConfigRowKind::RowTemplate, 3,
                                                shablon(QStringLiteral("Scalpers")));
        // Template 3 was unknown, so the first notice appended it.
        QCOMPARE(session.ListShablonBridge().size(), std::size_t(1));
        emit session.inbound().configRowChanged(ConfigRowKind::RowTemplate, 3,
                                                shablon(QStringLiteral("Scalpers")));
        emit session.inbound().configRowChanged(ConfigRowKind::RowTemplate, 3,
                                                shablon(QStringLiteral("Fast")));
        QCOMPARE(session.ListShablonBridge().size(), std::size_t(1));
        QCOMPARE(session.GetShablon(3)->name_shablon, QStringLiteral("Fast"));
        // Every notice raises shablonChanged, including the one that changed nothing.
        QCOMPARE(templates.count(), 3);
        QCOMPARE(templates.at(0).at(1).toBool(), true);  // new
        QCOMPARE(templates.at(1).at(1).toBool(), false); // same name
        QCOMPARE(templates.at(2).at(1).toBool(), true);  // renamed

        // The colour travels inside PARAM_GROUP_BRIDGE as Color=n. Going from 255 to 65280 shows
        // that an update parses the parameters again.
        const auto dealing = [](const QString &name, int color) {
            return rowOf(
                {{"PK_GROUP_BRIDGE", QStringLiteral("8")},
                 {"NAME_GROUP_BRIDGE", name},
                 {"PARAM_GROUP_BRIDGE", ParamListToText({QStringLiteral("Color=%1").arg(color)})},
                 {"ENABLE_GROUP", QStringLiteral("0")},
                 {"PK_SHABLON", QStringLiteral("3")}});
        };
        emit session.inbound().configRowChanged(ConfigRowKind::RowDealingGroup, 8,
                                                dealing(QStringLiteral("Group1"), 255));
        // The pointer is kept to show that the second notice updates this same object and does not
        // replace it.
        TGroupBridge *group = session.GetGroupBridge(8);
        QVERIFY(group);
        emit session.inbound().configRowChanged(ConfigRowKind::RowDealingGroup, 8,
                                                dealing(QStringLiteral("VIP"), 65280));
        QCOMPARE(session.ListGroupBridge().size(), std::size_t(1));
        QCOMPARE(session.GetGroupBridge(8), group);
        QCOMPARE(group->name_group, QStringLiteral("VIP"));
        QCOMPARE(group->Color_group, 65280);
        QCOMPARE(group->PK_Shablon, 3);
        // One signal per notice: the append and then the update.
        QCOMPARE(groups.count(), 2);

        // A bare account with dealing key 8 resolves to the name VIP. Key 9 has no group, so the
        // lookup returns null and the name reads empty.
        TUserBridge account;
        account.PK_GROUP_BRIDGE_Dealing = 8;
        QCOMPARE(session.GetNameGroup_dealing(account), QStringLiteral("VIP"));
        account.PK_GROUP_BRIDGE_Dealing = 9;
        QVERIFY(!session.GetGroup_dealing(account));
        QVERIFY(session.GetNameGroup_dealing(account).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSessionRows)
#include "tst_sessionrows.moc"
