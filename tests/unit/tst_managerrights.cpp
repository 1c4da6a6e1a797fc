// Rights of the logged-in manager: page bindings, what an absent or odd key grants, the
// settings-only layout, the visibility of accounts and groups; the manager's list texts, the
// registration mail and generated passwords.

#include "database/managerlogin.h"
#include "foundation/paramlist.h"
#include "model/manager.h"
#include "model/managerrights.h"

#include <QSet>
#include <QTest>

class TestManagerRights final : public QObject
{
    Q_OBJECT

private:
    // Builds a logged-in manager with key 7 by default; a negative key makes LoggedInRights treat
    // it as nobody.
    static LoggedInManager manager(const QString &name, const QStringList &rights, int key = 7)
    {
        LoggedInManager m;
        m.Main_PK_MANAGER = key;
        m.Manager_name = name;
        m.ListParamManager = rights;
        return m;
    }

private slots:
    // The Show and Edit keys of a page grant only with the exact value on; the key name matches
    // regardless of letter case, the first line with a key wins, and Edit does not need Show.
    void pageBinding_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("edit");

        QTest::newRow("both on") << QStringList{"ShowTrade=on", "EditTrade=on"} << "Trade" << true
                                 << true;
        QTest::newRow("show only")
            << QStringList{"ShowAccount=on", "EditAccount=off"} << "Account" << true << false;
        QTest::newRow("edit without show")
            << QStringList{"EditExposure=on"} << "Exposure" << false << true;
        QTest::newRow("absent keys") << QStringList{"ShowTrade=on"} << "Exposure" << false << false;
        QTest::newRow("On is not on")
            << QStringList{"ShowLog=On", "EditLog=ON"} << "Log" << false << false;
        QTest::newRow("yes is not on")
            << QStringList{"ShowTick=yes", "EditTick=1"} << "Tick" << false << false;
        QTest::newRow("empty value")
            << QStringList{"ShowCopy=", "EditCopy="} << "Copy" << false << false;
        QTest::newRow("name case-blind")
            << QStringList{"showshablon=on"} << "Shablon" << true << false;
        // The first ShowSource line says off, so the later on is ignored.
        QTest::newRow("first line wins")
            << QStringList{"ShowSource=off", "ShowSource=on"} << "Source" << false << false;
        // Risk is not among PageRightNames, so nothing grants it, even beside ShowAdmin=on.
        QTest::newRow("unknown page")
            << QStringList{"ShowAdmin=on", "ShowRisk=on"} << "Risk" << false << false;
    }

    void pageBinding()
    {
        QFETCH(QStringList, rights);
        QFETCH(QString, page);
        QFETCH(bool, show);
        QFETCH(bool, edit);

        const LoggedInRights r(manager(QStringLiteral("dealer"), rights));
        QCOMPARE(r.GetParamView(page), show);
        QCOMPARE(r.GetParamEdit(page), edit);

        if (!PageRightNames().contains(page))
            return; // no page has it: the lookup above said false, a binding would read its keys
        // A TFormParamUser reading the same rights list must answer the same as LoggedInRights.
        TFormParamUser binding;
        binding.name_param = page;
        binding.GetParam(rights);
        QCOMPARE(binding.key_show, show);
        QCOMPARE(binding.key_edit, edit);
    }

    // ApplyPageRights keeps the page order given, sets each Tab to the page's index and fills show
    // and edit from the rights; one visible page is enough to leave settingsOnly false.
    void layoutFollowsPageNames()
    {
        const QStringList names = {"Account", "Trade", "Log"};
        const PageRightsLayout layout =
            ApplyPageRights(names, {"ShowTrade=on", "EditTrade=on", "ShowLog=on"});
        QCOMPARE(layout.pages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(layout.pages[i].name_param, names[i]);
            QCOMPARE(layout.pages[i].Tab, quintptr(i));
        }
        QVERIFY(!layout.pages[0].key_show);
        QVERIFY(layout.pages[1].key_show && layout.pages[1].key_edit);
        QVERIFY(layout.pages[2].key_show && !layout.pages[2].key_edit);
        QVERIFY(!layout.settingsOnly);
    }

    // settingsOnly is set when no page has Show on; e-mail, Edit and ShowAdmin keys do not count.
    void settingsOnly_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("settingsOnly");
        QTest::newRow("no rights") << QStringList{} << true;
        QTest::newRow("only e-mail and edit rights")
            << QStringList{"email=a@b.test", "EditTrade=on", "ShowAdmin=on"} << true;
        QTest::newRow("every page off") << QStringList{"ShowTrade=off", "ShowLog=off"} << true;
        QTest::newRow("one page") << QStringList{"ShowTick=on"} << false;
    }

    void settingsOnly()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, settingsOnly);
        const PageRightsLayout layout = ApplyPageRights(PageRightNames(), rights);
        QCOMPARE(layout.settingsOnly, settingsOnly);
        // Every page is listed, shown or not.
        QCOMPARE(layout.pages.size(), PageRightNames().size());
        if (rights.isEmpty()) {
            for (const TFormParamUser &page : layout.pages)
                QVERIFY(!page.key_show && !page.key_edit);
        }
    }

    // PageRightNames holds these twelve names in this order, and turning every Show key on grants
    // the view of each.
    void everyPageHasABinding()
    {
        const QStringList expected = {"Exposure", "Account", "GroupBridge", "GroupMT4",
                                      "Source",   "Log",     "LastPrice",   "Shablon",
                                      "Report",   "Copy",    "Tick",        "Trade"};
        QCOMPARE(PageRightNames(), expected);
        QStringList all;
        for (const QString &name : expected)
            all << "Show" + name + "=on";
        const LoggedInRights r(manager(QStringLiteral("dealer"), all));
        for (const QString &name : expected)
            QVERIFY2(r.GetParamView(name), qPrintable(name));
    }

    // Every editor key, written "off" into an empty list, gives one line each in editor order;
    // every page's Show key is among them.
    void editorKeys()
    {
        QStringList rights;
        // Writes each editor key with the value off, giving 24 lines from ShowTrade to ShowAdmin.
        for (const QString &key : ManagerRightKeys())
            SetParamOnOff(rights, key, false);
        QCOMPARE(rights.size(), 24);
        QCOMPARE(rights.first(), QStringLiteral("ShowTrade=off"));
        QCOMPARE(rights.last(), QStringLiteral("ShowAdmin=off"));
        for (const QString &page : PageRightNames())
            QVERIFY2(ManagerRightKeys().contains("Show" + page), qPrintable(page));
        // With every key off no page is visible, so only the settings layout remains.
        QVERIFY(ApplyPageRights(PageRightNames(), rights).settingsOnly);
    }

    void nobodyLoggedIn()
    {
        // A default LoggedInRights is nobody: no page, no administrator, no objects, and only the
        // settings layout.
        const LoggedInRights nobody;
        QVERIFY(!nobody.isLoggedIn());
        QVERIFY(!nobody.isMainAdmin());
        QVERIFY(!nobody.GetParamView(QStringLiteral("Trade")));
        // Even a manager_view_ key with an empty name grants nothing without a login.
        QVERIFY(!nobody.GetUseForManager({"manager_view_=on"}));
        QVERIFY(nobody.layout().settingsOnly);

        // A manager key below 0 is nobody, whatever the lists say.
        const LoggedInRights stale(manager(QStringLiteral("x"), {"ShowAdmin=on"}, -1));
        QVERIFY(!stale.isLoggedIn());
        QVERIFY(!stale.isMainAdmin());
    }

    // ManagerViewOn looks on the object for manager_view_ followed by the manager's full name,
    // blanks included, set to on; GetUseForManager also grants every object to a manager with
    // ShowAdmin=on.
    void visibilityOfObjects_data()
    {
        QTest::addColumn<QStringList>("managerRights");
        QTest::addColumn<QStringList>("objectParams");
        QTest::addColumn<bool>("viewOn");
        QTest::addColumn<bool>("useForManager");

        QTest::newRow("granted") << QStringList{} << QStringList{"manager_view_Ann O Hara=on"}
                                 << true << true;
        QTest::newRow("off") << QStringList{} << QStringList{"manager_view_Ann O Hara=off"} << false
                             << false;
        QTest::newRow("absent") << QStringList{} << QStringList{"manager_view_Bob=on"} << false
                                << false;
        // The administrator may use an object that has no key for it, while ManagerViewOn still
        // says false.
        QTest::newRow("admin sees all")
            << QStringList{"ShowAdmin=on"} << QStringList{} << false << true;
        QTest::newRow("admin off is not admin")
            << QStringList{"ShowAdmin=off"} << QStringList{} << false << false;
    }

    void visibilityOfObjects()
    {
        QFETCH(QStringList, managerRights);
        QFETCH(QStringList, objectParams);
        QFETCH(bool, viewOn);
        QFETCH(bool, useForManager);
        const LoggedInRights r(manager(QStringLiteral("Ann O Hara"), managerRights));
        QCOMPARE(r.ManagerViewOn(objectParams), viewOn);
        QCOMPARE(r.GetUseForManager(objectParams), useForManager);
    }

    // setPermission replaces the whole rights list, so anything missing from the new list is lost
    // at once.
    void rightsChangeFollowsAlert()
    {
        LoggedInRights r(manager(QStringLiteral("dealer"), {"ShowAdmin=on", "ShowTrade=on"}));
        QVERIFY(r.isMainAdmin());
        QVERIFY(r.GetParamView(QStringLiteral("Trade")));
        r.setPermission({"ShowExposure=on"});
        QVERIFY(!r.isMainAdmin()); // a demoted administrator loses the rights at once
        QVERIFY(!r.GetParamView(QStringLiteral("Trade")));
        QVERIFY(r.GetParamView(QStringLiteral("Exposure")));
        r.setPermission({});
        QVERIFY(r.layout().settingsOnly);
    }

    // An empty manager has key -1, no permissions, User access, status Undef with code -1 and the
    // Block action; only ShowAdmin=on gives Super Admin, and key_block 1 switches the action to
    // UnBlock.
    void managerTexts()
    {
        auto m = TZovaruzIdezid::CreateEmpty();
        QCOMPARE(m->PK_USER_MANAGER, -1);
        QVERIFY(m->ListPERMISSION.isEmpty());
        QCOMPARE(m->accessText(), QStringLiteral("User"));
        QCOMPARE(m->statusText(), QStringLiteral("Undef"));
        QCOMPARE(m->GetStatus(), -1);
        QCOMPARE(m->blockActionText(), QStringLiteral("Block"));
        m->ListPERMISSION = {"ShowAdmin=yes"};
        QCOMPARE(m->accessText(), QStringLiteral("User"));
        m->ListPERMISSION = {"ShowAdmin=on"};
        QCOMPARE(m->accessText(), QStringLiteral("Super Admin"));
        m->key_block = 1;
        QCOMPARE(m->blockActionText(), QStringLiteral("UnBlock"));
    }

    // SetPassword refuses an empty password and leaves passwordChanged false; otherwise it stores
    // a hash that VerifyManagerPassword accepts and that does not hold the plain text.
    void passwordIsHashedNeverKept()
    {
        auto m = TZovaruzIdezid::CreateEmpty();
        QVERIFY(!m->SetPassword(QString()));
        QVERIFY(!m->passwordChanged());
        QVERIFY(m->SetPassword(QStringLiteral("s3cret-Pass")));
        QVERIFY(m->passwordChanged());
        QVERIFY(IsManagerPasswordHash(m->PASSWORD_MANAGER));
        QVERIFY(!m->PASSWORD_MANAGER.contains(QStringLiteral("s3cret-Pass")));
        QVERIFY(VerifyManagerPassword(m->PASSWORD_MANAGER, QStringLiteral("s3cret-Pass")));
    }

    void generatedPasswords()
    {
        // The allowed set leaves out I, O, l, 0 and 1, which are easily confused.
        const QString readable =
            QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
        QSet<QString> seen;
        // Each of 200 generated passwords has at least 12 characters from that set, and all must
        // differ.
        for (int i = 0; i < 200; ++i) {
            const QString password = GenerateManagerPassword();
            QVERIFY(password.size() >= 12);
            for (const QChar c : password)
                QVERIFY2(readable.contains(c), qPrintable(password));
            seen.insert(password);
        }
        QCOMPARE(seen.size(), 200);
    }

    // The mail goes to the address from the email= permission; its body is the registration line
    // with the manager's name, the password line, then every permission line unchanged.
    void registrationMail()
    {
        auto m = TZovaruzIdezid::CreateEmpty();
        m->USER_MANAGER = QStringLiteral("O'Neil");
        m->ListPERMISSION = {"ShowTrade=on", "EditTrade=off", "email=oneil@example.test"};
        const MailMessage mail = RegistrationMail(*m, QStringLiteral("Pw12345678abc"));
        QCOMPARE(mail.subject, QStringLiteral("User registration"));
        QCOMPARE(mail.recipients, QStringLiteral("oneil@example.test"));
        const QStringList expected = {"User registration O'Neil", "Password User     Pw12345678abc",
                                      "ShowTrade=on", "EditTrade=off", "email=oneil@example.test"};
        QCOMPARE(mail.body, expected);

        // MailResultText gives the success text, or the error text followed by the recipients,
        // even when the recipients are empty.
        QCOMPARE(MailResultText(true, "a@b.test"), QStringLiteral("Send  mail"));
        QCOMPARE(MailResultText(false, "a@b.test"), QStringLiteral("Error Send  mail a@b.test"));
        QCOMPARE(MailResultText(false, QString()), QStringLiteral("Error Send  mail "));
    }
};

QTEST_GUILESS_MAIN(TestManagerRights)
#include "tst_managerrights.moc"
