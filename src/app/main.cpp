/*
 * Starts the console: reads its own flags, loads the start configuration, takes a per-bridge
 * instance lock, builds the session and the main window with one dialog host per tab, opens the
 * database, logs in and runs the event loop. The window holds raw pointers to the hosts and the
 * alarm sound, so those are declared before it and destroyed after it. After the login the session
 * is shut down both when the window was closed during the load and when the event loop ends.
 */
#include "database/dbsession.h"
#include "foundation/managerlog.h"
#include "database/managerlogin.h"
#include "foundation/instancelock.h"
#include "foundation/settings.h"
#include "foundation/startconfig.h"
#include "link/bridgelink.h"
#include "model/user.h"
#include "app/applicationaccountdialoghost.h"
#include "app/alarmsound.h"
#include "app/applicationcopierdialoghost.h"
#include "app/applicationgroupsdialoghost.h"
#include "app/applicationmt4groupsdialoghost.h"
#include "app/applicationpricesdialoghost.h"
#include "app/applicationtemplatesdialoghost.h"
#include "app/applicationorderdialoghost.h"

#include <memory>
#include "session/consolesession.h"
#include "views/window/mainwindow.h"

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

namespace {

// Printed only for "--help", which ends the program with 0 before any lock or connection.
void printHelp()
{
    QTextStream(stdout)
        << "usage: bridge-console [ADDRESS] [--config FILE] [--user NAME] [--verbose] [--trace]\n"
           "                     [--ticks-query[=SECONDS]] [--account-window[=LOGIN]]\n"
           "  ADDRESS        address of the bridge and of its database (otherwise config.ini)\n"
           "  --config FILE  the config.ini to read (default: beside the program)\n"
           "  --user NAME    log in as NAME; the password comes from BRIDGE_MANAGER_PASSWORD\n"
           "  --verbose      copy every debug line to standard error\n"
           "  --trace        start with one debug line per received message\n"
           "  --ticks-query[=SECONDS]\n"
           "                 once loaded, show the Ticks tab and ask for its stored time\n"
           "                 selection SECONDS later\n"
           "  --account-window[=LOGIN]\n"
           "                 once loaded, open the account window of LOGIN on the first MT4\n"
           "                 server (default: its first account with open positions)\n";
}

// Logs in with the given or remembered credentials; a refusal leaves only the settings page.
void loginAtStart(ConsoleSession &session, TFormZovaruzIdezid &window, const QString &name,
                  const QString &password)
{
    // The title shows progress while the login runs, and afterwards the link's address whatever
    // the result.
    window.setWindowTitle(QStringLiteral("Loading  permission"));
    window.setLoginName(name);
    const LoginResult result = session.login(name, password, LoginPlace::StartUp);
    window.setWindowTitle(QStringLiteral("Bridge console  %1").arg(session.link()->address()));
    if (result.status == LoginStatus::LoggedIn) {
        // Only a successful login rebuilds the window's contents.
        window.ReCreate();
        return;
    }
    // A refusal is shown both in the window's login label and in a warning box.
    window.loginMessage()->setText(result.message);
    QMessageBox::warning(&window, QStringLiteral("Login"), result.message);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bridge-console"));

    // Drops the program name, so only flags and the address remain.
    QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(QLatin1String("--help"))) {
        printHelp();
        return 0;
    }
    // Any number of "--trace" flags count as one; they are removed so that LoadStartConfig does
    // not see them.
    const bool trace = arguments.removeAll(QStringLiteral("--trace")) > 0;
    // "--ticks-query[=SECONDS]": the tick request waits SECONDS after the load.
    int ticksQueryDelay = -1;
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (*it == QLatin1String("--ticks-query") || it->startsWith(QLatin1String("--ticks-query="))) {
            // The value is turned into milliseconds: "--ticks-query" alone or "=x" gives 0, "=5"
            // gives 5000, "=-2" is raised to 0; a later flag overrides an earlier one.
            ticksQueryDelay = std::max(0, it->section(QLatin1Char('='), 1).toInt()) * 1000;
            it = arguments.erase(it);
        } else {
            ++it;
        }
    }
    // "--account-window[=LOGIN]": the account window opens once the model is loaded (0: the
    // first account with open positions).
    int accountWindowLogin = -1;
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (*it == QLatin1String("--account-window") ||
            it->startsWith(QLatin1String("--account-window="))) {
            // "--account-window=1234" gives 1234; the bare flag or a non-number gives 0, which
            // means the first account with open positions.
            accountWindowLogin = std::max(0, it->section(QLatin1Char('='), 1).toInt());
            it = arguments.erase(it);
        } else {
            ++it;
        }
    }
    // The remaining arguments, such as ADDRESS, --config and --user, go to the start
    // configuration, whose errors are logged below rather than ending the program.
    const StartConfig config = LoadStartConfig(arguments, QApplication::applicationDirPath());

    // One console per bridge on this machine; a second one ends at once, without a message.
    SingleInstanceLock instanceLock(config.bridgeAddress);
    // The lock is keyed on the bridge address, so consoles for different bridges can run side by
    // side.
    if (!instanceLock.tryLock())
        return 0;

    ManagerLog::setPath(QString());
    // The log path is set first because InitLocalSettings reads it back.
    InitLocalSettings(ManagerLog::path(), QStringLiteral("DedavovUdedid"));

    ConsoleSession session;
    session.configure(config);
    session.link()->setTraceMessages(trace);
    for (const QString &error : config.errors)
        session.CreateLog(QStringLiteral("Argument: ") + error);
    if (!config.configPath.isEmpty())
        session.CreateLog(QStringLiteral("config ") + config.configPath);

    // Declared before the window, which keeps a pointer to it until the window goes.
    ApplicationOrderDialogHost orderDialogs(session);
    // Declared before the window as well, so they are destroyed after it although they are created
    // after it, once the window exists to be their parent.
    std::unique_ptr<ApplicationAccountDialogHost> accountDialogs;
    std::unique_ptr<ApplicationCopierDialogHost> copierDialogs;
    std::unique_ptr<ApplicationGroupsDialogHost> groupsDialogs;
    std::unique_ptr<ApplicationMt4GroupsDialogHost> mt4GroupsDialogs;
    std::unique_ptr<ApplicationTemplatesDialogHost> templatesDialogs;
    std::unique_ptr<ApplicationPricesDialogHost> pricesDialogs;
    // Default-built: it sounds QApplication::beep and asks QMediaDevices for an audio output.
    ApplicationFeedAlarmSound alarmSound;
    TFormZovaruzIdezid window(&session);
    orderDialogs.setParentWidget(&window);
    window.setOrderDialogHost(&orderDialogs);
    accountDialogs = std::make_unique<ApplicationAccountDialogHost>(session, &window);
    window.setAccountDialogHost(accountDialogs.get());
    copierDialogs = std::make_unique<ApplicationCopierDialogHost>(&window);
    window.setCopierDialogHost(copierDialogs.get());
    groupsDialogs = std::make_unique<ApplicationGroupsDialogHost>(&window);
    window.setGroupsDialogHost(groupsDialogs.get());
    mt4GroupsDialogs = std::make_unique<ApplicationMt4GroupsDialogHost>(&window);
    window.setMt4GroupsDialogHost(mt4GroupsDialogs.get());
    templatesDialogs = std::make_unique<ApplicationTemplatesDialogHost>(&window);
    window.setTemplatesDialogHost(templatesDialogs.get());
    pricesDialogs = std::make_unique<ApplicationPricesDialogHost>(session, &window);
    window.setPricesDialogHost(pricesDialogs.get(), &alarmSound);
    // Messages the window raises are shown as warning boxes over it; the window as context ends
    // the connection when it goes.
    QObject::connect(&window, &TFormZovaruzIdezid::userMessage, &window,
                     [&window](const QString &m) {
                         QMessageBox::warning(&window, QStringLiteral("Bridge console"), m);
                     });
    // Asked for before the load starts, so the window can run the query once the load completes.
    if (ticksQueryDelay >= 0)
        window.queryTicksAfterLoad(ticksQueryDelay);
    window.setWindowTitle(QStringLiteral("Start"));
    window.show();

    window.setWindowTitle(QStringLiteral("Connect server"));
    QString error;
    // Without a database the program ends with 1 before any login is tried.
    if (!session.openDatabase(&error)) {
        QMessageBox::critical(&window, QStringLiteral("Bridge console"),
                              QStringLiteral("Error connecting to server\n") + error);
        return 1;
    }
    session.link()->SetStatusConnect(4);

    // A name given on the command line takes its password from the environment; otherwise the
    // remembered login is read, and its callback logs in.
    if (!config.userName.isEmpty()) {
        loginAtStart(session, window, config.userName,
                     qEnvironmentVariable("BRIDGE_MANAGER_PASSWORD"));
    } else {
        ReadRememberedLogin(session.secretStore(), config.databaseAddress,
                            [&session, &window](const QString &name, const QString &password) {
                                loginAtStart(session, window, name, password);
                            });
    }

    // "Close" during the start-up load ends the program once the load has stopped.
    if (!window.isVisible()) {
        session.shutdown();
        return 0;
    }
    if (accountWindowLogin >= 0) {
        // A moment after the start, so that the links are up and prices have arrived.
        QTimer::singleShot(3000, &window, [&session, &accountDialogs, accountWindowLogin] {
            for (const auto &source : session.ListSource()) {
                if (!source->GetServerMT4())
                    continue;
                for (const auto &user : source->ListUser()) {
                    // A positive login must match exactly; 0 takes the first account with open
                    // orders.
                    const bool wanted = accountWindowLogin > 0
                                            ? user->Login == accountWindowLogin
                                            : !user->ListOrderUser().empty();
                    if (wanted) {
                        accountDialogs->accountTrades(*user);
                        return;
                    }
                }
                // Only the first MT4 server is searched: if none of its accounts is wanted, no
                // window opens.
                return;
            }
        });
    }
    const int result = app.exec();
    session.shutdown();
    return result;
}
