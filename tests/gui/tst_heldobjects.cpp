// Objects held across a menu, a question or a dialog. For each place that lets the event loop
// run between choosing and acting, the bridge removes the chosen object the real way while the
// menu, question or ticket is open (a source blocked through its database notice, an account
// deleted and an order removed by link messages, fills consumed by netting), nothing keeps it
// alive, and then the action runs: it must read nothing freed (the sanitizer run checks that),
// act on no other object and tell the manager. The session is logged in on a seeded SQLite
// database; the link is a recording sender.

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/bytestream.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/records.h"
#include "model/shablon.h"
#include "session/viewfilter.h"
#include "support/harness.h"
#include "support/livesession.h"
#include "support/recordingsender.h"
#include "tradebook.h"
#include "views/accounts/accountdialoghost.h"
#include "views/accounts/accountsmodel.h"
#include "views/accounts/accountsview.h"
#include "views/copier/copierdialoghost.h"
#include "views/copier/copierview.h"
#include "views/groups/groupsdialoghost.h"
#include "views/groups/mt4groupsdialoghost.h"
#include "views/groups/mt4groupsmodel.h"
#include "views/groups/mt4groupsview.h"
#include "views/groups/grouprows.h"
#include "views/groups/groupsmodels.h"
#include "views/groups/groupsview.h"
#include "views/grid/consolegrid.h"
#include "views/trades/clearingmodels.h"
#include "views/trades/clearingpanel.h"
#include "views/trades/orderdialoghost.h"
#include "views/trades/tradesmodels.h"
#include "views/trades/tradesview.h"

#include <QMenu>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Runs `during` while a question or the new-order ticket is open.
struct OrderHost final : OrderDialogHost
{
    std::function<void()> during;
    std::function<bool(TOrderMainNew &)> ticket;
    QStringList told;
    bool newOrderTicket(TOrderMainNew &order) override
    {
        if (during)
            during();
        return ticket ? ticket(order) : true;
    }
    void existingOrder(TSource &, const TOrderMainNew &) override {}
    bool confirm(const QString &) override
    {
        if (during)
            during();
        return true;
    }
    void tell(const QString &message) override { told << message; }
};

struct AccountHost final : AccountDialogHost
{
    QStringList told;
    bool specialSettings() override { return false; }
    bool accountTrades(TUserBridge &) override { return false; }
    bool editAccount(TUserBridge &) override { return false; }
    bool newAccount(TSource &) override { return false; }
    bool copySettings(const TUserBridge &, int &, double &) override { return true; }
    bool startType(const TUserBridge &, int &) override { return true; }
    QColor chooseColor(const QColor &) override { return QColor(Qt::red); }
    bool confirm(const QString &) override { return true; }
    void tell(const QString &message) override { told << message; }
};

// Runs `during` while the Groups tab asks its question.
struct GroupsHost final : GroupsDialogHost
{
    std::function<void()> during;
    QStringList told;
    QColor chooseColor(const QColor &initial) override { return initial; }
    bool confirm(const QString &) override
    {
        if (during)
            during();
        return true;
    }
    Unsaved askUnsaved(const QString &) override { return Unsaved::Discard; }
    void tell(const QString &message) override { told << message; }
};

// Runs `during` while a Copier or MT4 dialog is open, then hands back its result.
struct SetupHost final : CopierDialogHost, Mt4GroupsDialogHost
{
    std::function<void()> during;
    QStringList told;
    template <typename Reply> std::optional<Reply> open(Reply reply)
    {
        if (during)
            during();
        return reply;
    }
    std::optional<QStringList> ruleSettings(const TRULES &) override { return std::nullopt; }
    std::optional<QStringList> copierDefaults(const TSource &) override
    {
        return open(QStringList{QStringLiteral("CopyerRoundMode=0")});
    }
    std::optional<MappingChoice> symbolMapping(const TSource &master, const TSource &) override
    {
        const int pkGroup = master.ListGroupMT4().items().front()->PK_GROUP_MT4;
        return open(MappingChoice{pkGroup, QStringLiteral("real"), {}});
    }
    Answer ask(const QString &) override { return Answer::No; }
    void groupSetup(ConsoleSession &, TSource &, TGroupServer &, bool, const SaveSetup &) override {}
    std::optional<QStringList> aggregatorChoice(const std::vector<std::unique_ptr<TSource>> &,
                                                const TGroupServer &) override
    {
        return open(QStringList{QStringLiteral("Aggregator=on")});
    }
    bool confirm(const QString &) override { return true; }
    void tell(const QString &message) override { told << message; }
};

// What the bridge does meanwhile.
enum class Removal { SourceBlocked, SourceBlockedAndBack, AccountDeleted, OrderRemoved, Netted };
// Where the manager chose.
enum class Place {
    PositionCheck,     // positions menu "Check order"
    PositionToClearing,// positions menu "Send to clearing at Market"
    PositionBCopyer,   // positions menu "Set B copyer"
    PositionClose,     // positions menu "Close order", during its question
    PendingDelete,     // pending menu "Delete order", during its question
    NewOrderTicket,    // Trades tab "New order", during the ticket
    ClearingClose,     // clearing panel "Close order", during its question
    ClearingTicket,    // clearing panel "New order", during the ticket
    AccountMenu,       // Accounts tab menu "Color local"
};

constexpr int VenueKey = 30;

QByteArray linkMessage(qint32 code, qint32 pk, const QByteArray &body)
{
    ByteWriter writer;
    TcommandSend{code, qint32(TcommandSend::Size + body.size()), pk}.encode(writer);
    writer.writeBytes(body);
    return writer.take();
}

void handle(ConsoleSession &session, const QByteArray &bytes)
{
    ByteReader reader(bytes);
    const TcommandSend head = TcommandSend::decode(reader);
    session.inbound().handleMain(
        LinkMessage{head.kod_command, head.length_command, head.PK_Source, bytes});
}

// The bridge's notice that it deleted the account.
void deleteAccountOf(ConsoleSession &session, TUserBridge *user)
{
    const int pkSource = user->Parent->PK_SOURCE;
    TUserRecord record;
    record.login = user->Login;
    ByteWriter writer;
    writer.writeInt32(1); // deleted
    writer.writeInt32(user->PK_USER);
    record.encode(writer);
    handle(session, linkMessage(LinkCode::AccountEvent, pkSource, writer.take()));
    QVERIFY(!session.GetSourcePK(pkSource)->GetUserLogin(record.login));
}

// The source blocked in its row, and the database's notice of it.
void blockSourceOf(TestSupport::SeededSession &seeded, int pkSource)
{
    std::unique_ptr<DbSession> writer = seeded.writer();
    DbQuery query(*writer, QStringLiteral("UPDATE BRIDGE_SOURCE SET BLOCK_SOURCE = 1 "
                                          "WHERE PK_SOURCE = :PK"));
    query.bind(QStringLiteral(":PK"), pkSource);
    QVERIFY(ExecQuery(query));
    emit seeded.session.database()->sourceChanged(pkSource);
    QVERIFY(!seeded.session.GetSourcePK(pkSource));
}

int groupKeyOf(const ConsoleSession &session, const QString &name)
{
    for (const auto &group : session.ListGroupBridge())
        if (group->name_group == name)
            return group->PK_GROUP;
    return -1;
}

struct Fixture
{
    TestSupport::SeededSession seeded;
    std::unique_ptr<TradeBook> book;
    TSource *venue = nullptr; // a FIX venue: its fills are netted
    TUserBridge *venueAccount = nullptr;
    ViewFilter filter;
    RecordingSender sender;
    OrderHost host;

    bool create(QString *error)
    {
        if (!seeded.create(false, error))
            return false;
        ConsoleSession &session = seeded.session;
        if (session.login(QStringLiteral("admin"), TestSupport::DemoPassword, LoginPlace::StartUp)
                .status != LoginStatus::LoggedIn ||
            !session.loadModel()) {
            *error = QStringLiteral("no session");
            return false;
        }
        book = std::make_unique<TradeBook>(session.sources());
        venue = session.sources().AddSource(std::make_unique<TSource>(
            VenueKey, QStringLiteral("Venue"), QStringList{QStringLiteral("SOURCE=LMAX")}));
        TradeBook::addSymbol(*venue, 300);
        venueAccount = TradeBook::addAccount(*venue, 4, 700);
        // The sources' rows, so that a database notice can block them.
        for (TSource *source : {book->server, book->clearing, venue}) {
            if (!writeSource(*source, 0)) {
                *error = QStringLiteral("source row not written");
                return false;
            }
        }
        return true;
    }

    bool writeSource(const TSource &source, int block)
    {
        std::unique_ptr<DbSession> writer = seeded.writer();
        DbQuery query(*writer, QStringLiteral("INSERT OR REPLACE INTO BRIDGE_SOURCE (PK_SOURCE, "
                                              "NAME_SOURCE, PARAM_PRICE, BLOCK_SOURCE) VALUES "
                                              "(:PK, :NAME, :PARAM, :BLOCK)"));
        query.bind(QStringLiteral(":PK"), source.PK_SOURCE);
        query.bind(QStringLiteral(":NAME"), source.NameSource);
        query.bind(QStringLiteral(":PARAM"), source.ListParamSource.join(u'\n'));
        query.bind(QStringLiteral(":BLOCK"), block);
        return ExecQuery(query);
    }

    // The database's notice of a changed source row, as the alert delivers it.
    void notice(int pkSource) { emit seeded.session.database()->sourceChanged(pkSource); }

    void block(int pkSource)
    {
        TSource *source = seeded.session.GetSourcePK(pkSource);
        QVERIFY(source);
        QVERIFY(writeSource(*source, 1));
        notice(pkSource);
        QVERIFY(!seeded.session.GetSourcePK(pkSource));
    }

    void unblock(int pkSource, const QString &name, const QStringList &params)
    {
        TSource stand(pkSource, name, params);
        QVERIFY(writeSource(stand, 0));
        notice(pkSource);
        QVERIFY(seeded.session.GetSourcePK(pkSource));
    }

    void deleteAccount(TUserBridge *user) { deleteAccountOf(seeded.session, user); }

    void removeOrder(TOrderMainNew *order)
    {
        TSource *source = order->ParentOrder;
        const int ticket = order->IdentOrder;
        ByteWriter writer;
        writer.writeInt32(ticket);
        handle(seeded.session,
               linkMessage(LinkCode::ClearingOrderRemoved, source->PK_SOURCE, writer.take()));
        QVERIFY(!source->GetOrderFromIdentBridge(ticket));
    }

    // Objects of the freed ones' size are made again, so that a held address would now be
    // another object's (outside the sanitizer, which keeps freed memory away a while).
    void refill()
    {
        book->open(book->second, ORDER_SELL_BRIDGE, 1.2);
        book->open(book->second, ORDER_SELL_BRIDGE, 1.2);
        TradeBook::addAccount(*book->server, 9, 5009);
    }
};

} // namespace

Q_DECLARE_METATYPE(Removal)
Q_DECLARE_METATYPE(Place)

class TestHeldObjects final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::IsolateSettings(); }
    void removedWhileChosen_data();
    void removedWhileChosen();
    void removedWhileGroupsAsk_data();
    void removedWhileGroupsAsk();
    void blockedWhileSetupOpen_data();
    void blockedWhileSetupOpen();
    void sourceAnnouncesItsAccountsAndOrders();
    void nestedBlockWaitsForTheFirst();
    void templatesAndGroupsAnnouncedWhenFreed();
};

void TestHeldObjects::removedWhileChosen_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<Removal>("removal");
    QTest::addColumn<QString>("told"); // what the manager hears (its start)

    const QString orderGone = QStringLiteral("Order %1 is no longer open");
    const QString panelChanged = QStringLiteral("The clearing source changed");
    const QString accountGone = QStringLiteral("The account was removed meanwhile");
    QTest::newRow("check, source blocked") << Place::PositionCheck << Removal::SourceBlocked << orderGone;
    QTest::newRow("check, account deleted") << Place::PositionCheck << Removal::AccountDeleted << orderGone;
    QTest::newRow("check, order removed (23)") << Place::PositionCheck << Removal::OrderRemoved << orderGone;
    QTest::newRow("check, fill netted") << Place::PositionCheck << Removal::Netted << orderGone;
    QTest::newRow("to clearing, source blocked") << Place::PositionToClearing << Removal::SourceBlocked << orderGone;
    QTest::newRow("to clearing, order removed (23)") << Place::PositionToClearing << Removal::OrderRemoved << orderGone;
    QTest::newRow("B copyer, account deleted") << Place::PositionBCopyer << Removal::AccountDeleted << orderGone;
    QTest::newRow("close asked, source blocked") << Place::PositionClose << Removal::SourceBlocked << orderGone;
    QTest::newRow("close asked, account deleted") << Place::PositionClose << Removal::AccountDeleted << orderGone;
    QTest::newRow("close asked, order removed (23)") << Place::PositionClose << Removal::OrderRemoved << orderGone;
    QTest::newRow("close asked, fill netted") << Place::PositionClose << Removal::Netted << orderGone;
    QTest::newRow("pending delete asked, source blocked") << Place::PendingDelete << Removal::SourceBlocked << orderGone;
    QTest::newRow("pending delete asked, order removed (23)") << Place::PendingDelete << Removal::OrderRemoved << orderGone;
    QTest::newRow("ticket, source blocked") << Place::NewOrderTicket << Removal::SourceBlocked << panelChanged;
    QTest::newRow("ticket, source blocked and back") << Place::NewOrderTicket << Removal::SourceBlockedAndBack << panelChanged;
    QTest::newRow("panel close asked, source blocked") << Place::ClearingClose << Removal::SourceBlocked << orderGone;
    QTest::newRow("panel close asked, order removed (23)") << Place::ClearingClose << Removal::OrderRemoved << orderGone;
    QTest::newRow("panel ticket, source blocked and back") << Place::ClearingTicket << Removal::SourceBlockedAndBack << panelChanged;
    QTest::newRow("account menu, source blocked") << Place::AccountMenu << Removal::SourceBlocked << accountGone;
    QTest::newRow("account menu, account deleted") << Place::AccountMenu << Removal::AccountDeleted << accountGone;
}

void TestHeldObjects::removedWhileChosen()
{
    QFETCH(Place, place);
    QFETCH(Removal, removal);
    QFETCH(QString, told);
    Fixture f;
    QString error;
    QVERIFY2(f.create(&error), qPrintable(error));
    ConsoleSession &session = f.seeded.session;
    TradeBook &book = *f.book;

    // The chosen order: a position of the server (of the venue when its fills are netted), a
    // pending order, or the clearing copy of a position.
    const bool onVenue = removal == Removal::Netted;
    TUserBridge *owner = onVenue ? f.venueAccount : book.account;
    TOrderMainNew *order = nullptr;
    if (onVenue) {
        book.open(owner, ORDER_BUY_BRIDGE, 1.1); // the earlier fill closes against the chosen one
        order = book.open(owner, ORDER_SELL_BRIDGE, 1.1);
    } else if (place == Place::PendingDelete) {
        order = book.open(owner, ORDER_BUY_LIMIT_BRIDGE, 1.09);
    } else if (place == Place::ClearingClose) {
        order = book.cover(book.open(owner, ORDER_BUY_BRIDGE, 1.1));
        owner = book.clearingAccount;
    } else {
        order = book.open(owner, ORDER_BUY_BRIDGE, 1.1);
    }
    const int ticket = order->IdentOrder;
    TSource *orderSource = order->ParentOrder;
    const int pkOrderSource = orderSource->PK_SOURCE;
    const QString clearingName = book.clearing->NameSource;
    const QStringList clearingParams = book.clearing->ListParamSource;

    const auto remove = [&] {
        switch (removal) {
        case Removal::SourceBlocked:
            f.block(place == Place::NewOrderTicket || place == Place::ClearingTicket
                        ? TradeBook::ClearingKey
                        : pkOrderSource);
            break;
        case Removal::SourceBlockedAndBack:
            f.block(TradeBook::ClearingKey);
            f.unblock(TradeBook::ClearingKey, clearingName, clearingParams);
            break;
        case Removal::AccountDeleted:
            f.deleteAccount(owner);
            break;
        case Removal::OrderRemoved:
            f.removeOrder(order);
            break;
        case Removal::Netted:
            f.venue->CreateHystOrderFIX();
            QVERIFY(!f.venue->GetOrderFromIdentBridge(ticket));
            break;
        }
        order = nullptr;
        owner = nullptr;
        orderSource = nullptr;
        if (removal != Removal::Netted && removal != Removal::SourceBlockedAndBack &&
            session.GetSourcePK(TradeBook::ServerKey))
            f.refill();
    };

    const auto sentAfter = [&](int before) { return f.sender.attempts - before; };
    int before = 0;

    if (place == Place::ClearingClose || place == Place::ClearingTicket) {
        TClearingPanel panel(session, f.filter, f.filter);
        panel.setCommandSender(&f.sender);
        panel.setDialogHost(&f.host);
        panel.reloadSources();
        panel.setSource(book.clearing);
        session.sources().SetLamp(book.clearing, LampState::Lit);
        if (place == Place::ClearingClose) {
            panel.gridOf(TClearingPanel::Page::Orders)
                ->selectRow(panel.ordersModel()->rowOf(order));
            QCOMPARE(panel.OrderForDelete(), order);
            f.host.during = remove;
            panel.closeClearingOrder();
        } else {
            f.host.during = remove;
            panel.newOrder();
        }
        QCOMPARE(sentAfter(before), 0);
    } else if (place == Place::AccountMenu) {
        TAccountsView view(session, f.filter);
        view.setLinkSender(&f.sender);
        AccountHost accountHost;
        view.setDialogHost(&accountHost);
        view.resize(900, 400);
        view.show();
        view.reloadSources();
        view.setSource(book.server);
        const int row = view.model()->rowOf(owner);
        QVERIFY(row >= 0);
        const QRect cell = view.grid()->visualRect(view.model()->index(row, 1));
        emit view.grid()->customContextMenuRequested(cell.center());
        QMenu *menu = view.findChild<QMenu *>();
        QVERIFY(menu);
        QAction *colour = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == QLatin1String("Color local"))
                colour = action;
        QVERIFY(colour);
        const int others = book.second->Color_Grid;
        remove();
        colour->trigger();
        QCOMPARE(sentAfter(before), 0);
        if (session.GetSourcePK(TradeBook::ServerKey))
            QCOMPARE(book.second->Color_Grid, others);
        QVERIFY2(!accountHost.told.isEmpty() && accountHost.told.last().startsWith(told),
                 qPrintable(accountHost.told.join(u'|')));
        return;
    } else {
        TTradesView view(session, f.filter);
        view.setCommandSender(&f.sender);
        view.setDialogHost(&f.host);
        view.setLinkUpQuery([] { return true; });
        view.resize(1200, 500);
        view.show();
        view.reloadSources();
        view.setClearingSource(book.clearing);
        if (place == Place::NewOrderTicket) {
            f.host.during = remove;
            // As the window does, the panel's source follows the list: none once blocked.
            view.newOrder();
        } else {
            view.setSource(onVenue ? f.venue : book.server);
            std::unique_ptr<QMenu> menu;
            if (place == Place::PendingDelete) {
                view.pages()->setCurrentIndex(1);
                view.pendingGrid()->selectionModel()->setCurrentIndex(
                    view.pendingModel()->index(view.pendingModel()->rowOf(order), 1),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                QCOMPARE(view.selectedPending(), order);
                menu = view.pendingMenu();
            } else {
                view.positionsGrid()->selectionModel()->setCurrentIndex(
                    view.positionsModel()->index(view.positionsModel()->rowOf(order), 1),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                QCOMPARE(view.selectedPosition(), order);
                menu = view.positionsMenu();
            }
            QVERIFY(menu);
            const QString text = place == Place::PositionCheck        ? QStringLiteral("Check order")
                                 : place == Place::PositionToClearing ? QStringLiteral("Send to clearing at Market")
                                 : place == Place::PositionBCopyer    ? QStringLiteral("Set B copyer")
                                 : place == Place::PositionClose      ? QStringLiteral("Close order")
                                                                       : QStringLiteral("Delete order");
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions())
                if (action->text() == text)
                    chosen = action;
            QVERIFY(chosen);
            // A menu's choice comes after the event loop ran: the removal happens first. A
            // question's removal happens while it is asked.
            if (place == Place::PositionClose || place == Place::PendingDelete)
                f.host.during = remove;
            else
                remove();
            chosen->trigger();
        }
        QCOMPARE(sentAfter(before), 0);
    }
    const QString expected = told.contains(u'%') ? told.arg(ticket) : told;
    QVERIFY2(!f.host.told.isEmpty() && f.host.told.last().startsWith(expected),
             qPrintable(f.host.told.join(u'|')));
}

// The Groups tab asks before accounts change book: on choosing a template that forces one, and
// on saving accounts into a group whose template does. An account the question would move is
// deleted, or its source blocked, while it is asked: the others move, it is skipped and the
// manager hears so.
void TestHeldObjects::removedWhileGroupsAsk_data()
{
    QTest::addColumn<bool>("saving"); // else the template choice
    QTest::addColumn<bool>("blockSource"); // else the account deleted
    QTest::newRow("template choice, account deleted") << false << false;
    QTest::newRow("template choice, source blocked") << false << true;
    QTest::newRow("save, account deleted") << true << false;
    QTest::newRow("save, source blocked") << true << true;
}

void TestHeldObjects::removedWhileGroupsAsk()
{
    QFETCH(bool, saving);
    QFETCH(bool, blockSource);
    TestSupport::SeededSession seeded;
    QVERIFY(TestSupport::OpenDemoSession(seeded));
    ConsoleSession &session = seeded.session;
    ViewFilter filter;
    RecordingSender sender;
    GroupsHost host;
    TGroupsView view(session, filter);
    view.setDialogHost(&host);
    view.setLinkSender(&sender);
    view.reloadSources();
    const int aBookCore = groupKeyOf(session, QStringLiteral("A-Book Core"));
    const int bBookRetail = groupKeyOf(session, QStringLiteral("B-Book Retail"));
    QVERIFY(aBookCore > 0 && bBookRetail > 0);

    // The accounts the question is about: on the A book and in "A-Book Core" (the template
    // choice moves them all), or one such account saved into "B-Book Retail".
    std::vector<TUserBridge *> asked;
    for (const auto &source : session.ListSource())
        for (const auto &user : source->ListUser())
            if (user->PK_GROUP_BRIDGE_Dealing == aBookCore && user->AB_Copyer == 0)
                asked.push_back(user.get());
    QVERIFY(!asked.empty());
    TUserBridge *removed = asked.front();
    const int pkSource = removed->Parent->PK_SOURCE;
    if (saving)
        asked = {removed};
    const auto leaving = std::count_if(asked.cbegin(), asked.cend(), [&](TUserBridge *user) {
        return user == removed || (blockSource && user->Parent->PK_SOURCE == pkSource);
    });
    const qsizetype staying = qsizetype(asked.size()) - leaving;
    asked.clear();
    host.during = [&] {
        if (blockSource)
            blockSourceOf(seeded, pkSource);
        else
            deleteAccountOf(session, removed);
        removed = nullptr;
    };

    if (saving) {
        QVERIFY(view.setSource(session.GetSourcePK(pkSource)));
        view.selectGroup(session.GetGroupBridge(bBookRetail));
        const DealingWorkingCopy &copy = view.workingCopy();
        int row = -1;
        for (int i = 0; i < int(copy.available().size()) && row < 0; ++i)
            if (copy.availableAt(i)->user == removed)
                row = i;
        QVERIFY(row >= 0);
        QVERIFY(view.availableModel()->setData(
            view.availableModel()->index(row, int(GroupAccountColumn::Tick)), Qt::Checked,
            Qt::CheckStateRole));
        view.moveIn();
        view.save();
    } else {
        GroupsModel *groups = view.groupsModel();
        const int row = groups->rowOf(session.GetGroupBridge(aBookCore));
        const QStringList choices =
            groups->data(groups->index(row, int(GroupColumn::Template)), GroupsModel::ChoicesRole)
                .toStringList();
        const int bBook = int(choices.indexOf(QStringLiteral("B-book delayed")));
        QVERIFY(bBook > 0);
        groups->setData(groups->index(row, int(GroupColumn::Template)), bBook, Qt::EditRole);
    }
    QVERIFY(!removed);
    // Code 1 moves an account between books: once for each account still there.
    qsizetype bookChanges = 0;
    for (const QByteArray &message : sender.main) {
        ByteReader reader(message);
        bookChanges += reader.readInt32() == 1;
    }
    QCOMPARE(bookChanges, staying);
    QVERIFY2(host.told.join(u'|').contains(QStringLiteral("removed meanwhile")),
             qPrintable(host.told.join(u'|')));
}

// A Copier or MT4 dialog open on a server that the bridge blocks meanwhile: nothing is stored,
// nothing is sent, the manager hears why.
void TestHeldObjects::blockedWhileSetupOpen_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("slave"); // the slave server blocked, else the master
    QTest::addColumn<QString>("told");
    QTest::newRow("copier defaults, master") << "defaults" << false << "The master server changed";
    QTest::newRow("symbol mapping, master") << "mapping" << false << "The master or slave server";
    QTest::newRow("symbol mapping, slave") << "mapping" << true << "The master or slave server";
    QTest::newRow("aggregator, server") << "aggregator" << false << "The MT4 group was removed";
}

void TestHeldObjects::blockedWhileSetupOpen()
{
    QFETCH(QString, dialog);
    QFETCH(bool, slave);
    QFETCH(QString, told);
    TestSupport::SeededSession seeded;
    QVERIFY(TestSupport::OpenDemoSession(seeded));
    ConsoleSession &session = seeded.session;
    RecordingSender sender;
    SetupHost host;
    int blocked = -1;
    host.during = [&] { blockSourceOf(seeded, blocked); };
    if (dialog == QLatin1String("aggregator")) {
        TMT4GroupsView view(session);
        view.setDialogHost(&host);
        view.reloadSources();
        TSource *server = view.server();
        QVERIFY(server && server->ListGroupMT4().size() > 0);
        blocked = server->PK_SOURCE;
        view.chooseClearingDefault(view.model()->groupAt(0), QStringLiteral("Aggregator"));
    } else {
        TCopierView view(session);
        view.setDialogHost(&host);
        view.setLinkSender(&sender);
        view.reloadSources();
        view.rebuild();
        TSource *master = view.workingCopy().master();
        TSource *slaveSource = view.slaveSource();
        QVERIFY(master && slaveSource);
        blocked = slave ? slaveSource->PK_SOURCE : master->PK_SOURCE;
        if (dialog == QLatin1String("defaults"))
            view.BitBtnSetupCopyClick();
        else
            view.BitBtnSetupMapingClick();
    }
    QVERIFY(!session.GetSourcePK(blocked));
    QVERIFY(sender.main.isEmpty());
    QVERIFY2(!host.told.isEmpty() && host.told.last().startsWith(told),
             qPrintable(host.told.join(u'|')));
}

// Blocking a source tells whoever holds its accounts and orders, as removing them alone does.
void TestHeldObjects::sourceAnnouncesItsAccountsAndOrders()
{
    Fixture f;
    QString error;
    QVERIFY2(f.create(&error), qPrintable(error));
    TradeBook &book = *f.book;
    TOrderMainNew *position = book.open(book.account, ORDER_BUY_BRIDGE, 1.1);
    TOrderMainNew *closed = book.open(book.second, ORDER_SELL_BRIDGE, 1.1);
    book.second->MoveToHistory(closed);
    QList<const void *> users;
    QList<const void *> orders;
    QObject listening; // goes before the lists it fills
    SourceList &list = f.seeded.session.sources();
    connect(&list, &SourceList::aboutToRemoveUser, &listening, [&](TUserBridge *user) {
        QVERIFY(list.isLeaving(user) && list.removing());
        users << user;
    });
    connect(&list, &SourceList::aboutToRemoveOrder, &listening,
            [&](TOrderMainNew *order) { orders << order; });
    const QList<const void *> expectedUsers = {book.second, book.account};
    const QList<const void *> expectedOrders = {closed, position};
    f.block(TradeBook::ServerKey);
    QCOMPARE(users, expectedUsers);
    QCOMPARE(orders, expectedOrders);
    QVERIFY(!list.removing());
    // The other sources keep theirs.
    QVERIFY(f.seeded.session.GetSourcePK(TradeBook::ClearingKey));
}

// A second block raised while the first one's announcements run waits until they are done;
// a removal of the leaving source nested in its own announcements is refused.
void TestHeldObjects::nestedBlockWaitsForTheFirst()
{
    Fixture f;
    QString error;
    QVERIFY2(f.create(&error), qPrintable(error));
    ConsoleSession &session = f.seeded.session;
    SourceList &list = session.sources();
    QVERIFY(f.writeSource(*f.book->clearing, 1));
    int nested = 0;
    QObject listening;
    connect(&list, &SourceList::aboutToRemoveSource, &listening,
                                    [&](TSource *source) {
                                        if (nested++ > 0)
                                            return;
                                        // Both removals asked for from inside the first one.
                                        f.notice(TradeBook::ClearingKey);
                                        QVERIFY(!list.TakeSource(source));
                                        QVERIFY(session.GetSourcePK(TradeBook::ClearingKey));
                                    });
    f.block(TradeBook::ServerKey);
    QCOMPARE(nested, 1);
    QVERIFY(session.GetSourcePK(TradeBook::ClearingKey));
    QTRY_VERIFY(!session.GetSourcePK(TradeBook::ClearingKey));
    QCOMPARE(nested, 2);
}

// Freeing the model announces its dealing groups and templates like a single removal.
void TestHeldObjects::templatesAndGroupsAnnouncedWhenFreed()
{
    TestSupport::SeededSession seeded;
    QVERIFY(TestSupport::OpenDemoSession(seeded));
    ConsoleSession &session = seeded.session;
    QVERIFY(!session.ListGroupBridge().empty());
    QVERIFY(!session.ListShablonBridge().empty());
    const auto groups = qsizetype(session.ListGroupBridge().size());
    const auto templates = qsizetype(session.ListShablonBridge().size());
    int groupsAnnounced = 0;
    int templatesAnnounced = 0;
    QObject listening;
    connect(&session, &ConsoleSession::aboutToRemoveGroupBridge, &listening,
            [&](TGroupBridge *) { ++groupsAnnounced; });
    connect(&session, &ConsoleSession::aboutToRemoveShablon, &listening,
            [&](TShablonBridge *) { ++templatesAnnounced; });
    session.unloadModel();
    QCOMPARE(groupsAnnounced, groups);
    QCOMPARE(templatesAnnounced, templates);
    QVERIFY(session.ListGroupBridge().empty());
    QVERIFY(session.ListShablonBridge().empty());
}

QTEST_MAIN(TestHeldObjects)
#include "tst_heldobjects.moc"
