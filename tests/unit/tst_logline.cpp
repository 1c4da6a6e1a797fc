// Server log lines: reading a stored row, who may see a line, and the display filter.

#include "model/logline.h"
#include "model/source.h"
#include "model/user.h"

#include <QtTest>

namespace {

// Builds a source named S followed by its key, for example S3 for key 3, whose only parameter line
// is SOURCE= and the kind; the visibility rows treat QOR_FIX, MT4_SERVER and LMAX sources
// differently.
std::unique_ptr<TSource> makeSource(int pk, const QString &kind)
{
    return std::make_unique<TSource>(pk, QStringLiteral("S%1").arg(pk),
                                     QStringList{QStringLiteral("SOURCE=") + kind});
}

// Adds an account under the source with a user key and a login; the login is the number the
// visibility rows put after "User".
TUserBridge *addAccount(TSource *source, int pkUser, int login, const QStringList &params = {})
{
    TUserBridge *user = source->AddUser(std::make_unique<TUserBridge>());
    source->SetUserKeys(user, pkUser, login);
    user->Listparam = params;
    return user;
}

} // namespace

class TestLogLine final : public QObject
{
    Q_OBJECT

private slots:
    // Stored text may carry a second source key after the first %%% mark: only the text before the
    // mark is shown, and the key after it, with blanks trimmed, goes to PK_Source_src, or -1 when
    // it is not a number or absent.
    void storedRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("second");
        QTest::newRow("plain") << "order opened"
                               << "order opened" << -1;
        QTest::newRow("second source") << "copied%%%7"
                                       << "copied" << 7;
        QTest::newRow("blanks around the key") << "copied%%% 12 "
                                               << "copied" << 12;
        QTest::newRow("not a key") << "copied%%%abc"
                                   << "copied" << -1;
        // After the first mark comes 3%%%4, which is not a number, so the key is -1 rather than 3
        // or 4.
        QTest::newRow("only the first mark counts") << "a%%%3%%%4"
                                                    << "a" << -1;
        // Eleven digits follow the mark; only the first ten, 0000000004, are read, giving 4.
        QTest::newRow("ten characters at most") << "x%%%00000000042"
                                                << "x" << 4;
        QTest::newRow("empty after the mark") << "x%%%"
                                              << "x" << -1;
    }
    void storedRow()
    {
        QFETCH(QString, text);
        // The type 3 and source 5 passed in come back unchanged; only the text is split.
        const TFormLogMain line =
            LogLineFromStored(3, QStringLiteral("01.02.2026 10:00:00"), text, 5);
        QTEST(line.log_string, "shown");
        QTEST(line.PK_Source_src, "second");
        QCOMPARE(line.type_message, 3);
        QCOMPARE(line.PK_Source, 5);
        QCOMPARE(line.time_string, QStringLiteral("01.02.2026 10:00:00"));
    }

    void visibility_data()
    {
        QTest::addColumn<int>("pkSource");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dealer");
        QTest::addColumn<bool>("admin");
        // Source 1: main QOR; 2: MT4 server; 3: a venue.
        QTest::newRow("QOR, account without the right") << 1 << "User 555 opened" << false << true;
        QTest::newRow("QOR, account with the right") << 1 << "User 556 opened" << true << true;
        QTest::newRow("QOR, no account named") << 1 << "session restarted" << true << true;
        // A login with no matching account hides nothing.
        QTest::newRow("QOR, unknown account") << 1 << "User 999 opened" << true << true;
        QTest::newRow("QOR, account not a number") << 1 << "User abc opened" << false << true;
        QTest::newRow("QOR, nothing after User") << 1 << "User" << false << true;
        QTest::newRow("QOR, login at the end") << 1 << "closed by User 555" << false << true;
        // Digits are read up to the first non-digit, so the comma ends login 555.
        QTest::newRow("QOR, login read up to the first non-digit")
            << 1 << "User 555,opened" << false << true;
        // Only the first User in the line is looked at: 556 is visible to the dealer, so the later
        // 555 does not hide the line.
        QTest::newRow("QOR, first User counts") << 1 << "User 556 then User 555" << true << true;
        // MT4 login 700 is linked to the QOR account 557, which has no manager_view_dealer key, so
        // its rights, not the MT4 account's, hide the line from the dealer.
        QTest::newRow("MT4, linked account without the right")
            << 2 << "User 700 closed" << false << true;
        QTest::newRow("MT4, linked account with the right")
            << 2 << "User 701 closed" << true << true;
        // Login 702 has no link to a QOR account, so nothing hides the line.
        QTest::newRow("MT4, account without a link") << 2 << "User 702 closed" << true << true;
        QTest::newRow("venue lines are never hidden") << 3 << "User 555 opened" << true << true;
        QTest::newRow("venue, account not a number") << 3 << "User abc" << true << true;
        // A source key that is not in the list hides nothing.
        QTest::newRow("unknown source") << 42 << "User 555 opened" << true << true;
    }
    void visibility()
    {
        SourceList list;
        TSource *qor = list.AddSource(makeSource(1, QStringLiteral("QOR_FIX")));
        TSource *server = list.AddSource(makeSource(2, QStringLiteral("MT4_SERVER")));
        list.AddSource(makeSource(3, QStringLiteral("LMAX")));
        // The manager_view_ keys are matched against the viewing manager's name, which is dealer
        // in the first check below.
        addAccount(qor, 10, 555, {QStringLiteral("manager_view_dealer=off")});
        addAccount(qor, 11, 556, {QStringLiteral("manager_view_dealer=on")});
        TUserBridge *hidden = addAccount(qor, 12, 557);
        TUserBridge *shown = addAccount(qor, 13, 558, {QStringLiteral("manager_view_dealer=on")});
        addAccount(server, 20, 700)->SetUserBridgeQOR(hidden);
        addAccount(server, 21, 701)->SetUserBridgeQOR(shown);
        addAccount(server, 22, 702);

        QFETCH(int, pkSource);
        QFETCH(QString, text);
        QTEST(GetUserTextInManager(list, ViewingManager{QStringLiteral("dealer"), false}, text,
                                   pkSource),
              "dealer");
        // The second field set to true marks an administrator, who sees every line in these rows.
        QTEST(GetUserTextInManager(list, ViewingManager{QStringLiteral("boss"), true}, text,
                                   pkSource),
              "admin");
    }

    // With onlyWord the filter text must stand as a word bounded by blanks or by the ends of the
    // line; without it any substring matches, and letter case counts either way.
    void onlyWord_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("onlyWord");
        QTest::addColumn<bool>("shown");
        QTest::newRow("pair name, word") << "EURUSD buy" << true << false;
        QTest::newRow("pair name, substring") << "EURUSD buy" << false << true;
        QTest::newRow("word at the end") << "buy EUR" << true << true;
        QTest::newRow("word at the start") << "EUR buy" << true << true;
        QTest::newRow("word inside") << "buy EUR now" << true << true;
        QTest::newRow("the whole line") << "EUR" << true << true;
        QTest::newRow("glued at the end") << "buyEUR" << true << false;
        // The glued EURUSD at the start is passed over and the later blank-bounded EUR matches.
        QTest::newRow("later word after a glued one") << "EURUSD and EUR" << true << true;
        // EURO near the start is not a word, so the search goes on to the EUR at the end.
        QTest::newRow("first blank occurrence not at the end") << "x EURO y EUR" << true << true;
        QTest::newRow("letter case counts") << "buy eur" << true << false;
        QTest::newRow("letter case, substring") << "buy eur" << false << false;
        QTest::newRow("absent") << "GBPUSD sell" << false << false;
    }
    void onlyWord()
    {
        QFETCH(QString, line);
        QFETCH(bool, onlyWord);
        LogDisplayFilter filter;
        filter.text = QStringLiteral("EUR");
        filter.onlyWord = onlyWord;
        // passes applies the same text rule to the line's log_string, so both calls must agree.
        QTEST(filter.passesText(line), "shown");
        TFormLogMain log;
        log.log_string = line;
        QTEST(filter.passes(&log), "shown");
    }

    // A default filter passes every type from -1 to 7; with every kind cleared only types 0, 2, 3,
    // 4 and 5 are hidden, while -1, 1, 6 and 7 still pass.
    void kinds()
    {
        LogDisplayFilter filter;
        // A null line never passes.
        QVERIFY(!filter.passes(nullptr));
        TFormLogMain line;
        line.log_string = QStringLiteral("anything");
        for (int kind = -1; kind <= 7; ++kind) {
            line.type_message = kind;
            QVERIFY(filter.passes(&line));
        }
        filter.kindShown.fill(false);
        for (int kind = -1; kind <= 7; ++kind) {
            line.type_message = kind;
            const bool filtered = kind == 0 || (kind >= 2 && kind <= 5);
            QCOMPARE(filter.passes(&line), !filtered);
        }
        // Turning LogKind::Error back on lets type 3 through but not type 4, so Error is the kind
        // of type 3.
        filter.kindShown[std::size_t(LogKind::Error)] = true;
        line.type_message = 3;
        QVERIFY(filter.passes(&line));
        line.type_message = 4;
        QVERIFY(!filter.passes(&line));
        // The text filter and the kind both have to pass.
        filter.text = QStringLiteral("nothing like it");
        line.type_message = 3;
        QVERIFY(!filter.passes(&line));
    }
};

QTEST_GUILESS_MAIN(TestLogLine)
#include "tst_logline.moc"
