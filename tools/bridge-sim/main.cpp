// bridge-sim: a stand-in for the bridge server on loopback, for the demo and the tests.

#include "database/dbconfig.h"
#include "database/dbsession.h"
#include "initdb.h"
#include "simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {
// Self-pipe between the signal handlers and the event loop. onSignal writes to index 1, and a
// QSocketNotifier in main watches index 0. Both stay -1 until pipe() succeeds, and the handlers
// are installed only after that.
int g_signalPipe[2] = {-1, -1};

// SIGINT and SIGTERM write 1 (shut down), SIGUSR1 writes 2 (ask the consoles to disconnect),
// SIGUSR2 writes 3 (the clients stop trading).
void onSignal(int signal)
{
    // Each signal becomes one byte, so the handler does a single write() and nothing else. Any
    // signal other than SIGUSR1 or SIGUSR2 becomes 1; only SIGINT and SIGTERM are routed here
    // besides those two.
    const char byte = signal == SIGUSR1 ? 2 : (signal == SIGUSR2 ? 3 : 1);
    // Only the one byte is written; the notifier in main reads one byte per activation.
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// "3" gives the sources 1, 2 and 3; "2,5,9" gives exactly those keys ("5," a single key 5).
bool parseSources(const QString &text, QList<qint32> *sources)
{
    // Cleared first so the list holds only keys taken from this text.
    sources->clear();
    // No comma means a count: "3" gives keys 1, 2, 3. "0" passes as well and gives an empty list.
    if (!text.contains(u',')) {
        bool ok = false;
        const int count = text.toInt(&ok);
        // Text that is not a whole number is refused, and so is a count below 0 or above 10000.
        if (!ok || count < 0 || count > 10000)
            return false;
        for (int key = 1; key <= count; ++key)
            sources->append(key);
        return true;
    }
    // With a comma, each non-empty piece must be a whole number. "5," splits into the single piece
    // "5"; ",," leaves no pieces, and the final check refuses that. Keys are appended as given,
    // repeats included.
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.trimmed().toInt(&ok);
        if (!ok)
            return false;
        sources->append(key);
    }
    // In list form at least one key is needed.
    return !sources->isEmpty();
}

// Writes the message to standard error with the program prefix and returns 1, the exit code main
// hands back for a bad option or a failed start.
int fail(const QString &text)
{
    QTextStream(stderr) << "bridge-sim: " << text << Qt::endl;
    return 1;
}

// Builds an option that takes a value. With a null defaultValue the option has no default, which
// lets readNumber tell "not given" apart from a given value.
QCommandLineOption valueOption(const char *name, const char *help, const char *valueName,
                               const char *defaultValue = nullptr)
{
    QCommandLineOption option{QString::fromLatin1(name), QString::fromLatin1(help),
                              QString::fromLatin1(valueName)};
    // Only options given a default text get one; the others report no default values.
    if (defaultValue)
        option.setDefaultValue(QLatin1String(defaultValue));
    return option;
}

bool readNumber(const QCommandLineParser &parser, const QCommandLineOption &option, double minimum,
                double *value)
{
    // An option that was neither given nor has a default counts as valid and leaves *value as
    // SimOptions set it. For example, --disconnect-after left out keeps the field untouched.
    if (!parser.isSet(option) && option.defaultValues().isEmpty())
        return true;
    bool ok = false;
    const double number = parser.value(option).toDouble(&ok);
    // Refuses text that is not a number and values under minimum. For example, --status-interval 0
    // fails against 0.001, while --trade-interval 0 passes against 0.
    if (!ok || number < minimum)
        return false;
    *value = number;
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    // The application object comes first, because arguments() and the command-line parser both
    // read it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bridge-sim"));
    // init-db is dispatched before QCommandLineParser sees the arguments, because its options
    // differ. runInitDb gets the whole list and skips up to the word "init-db".
    if (app.arguments().size() > 1 && app.arguments().at(1) == QLatin1String("init-db"))
        return runInitDb(app.arguments());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in for the bridge server. Listens for consoles on the main link and the tick "
        "link.\n\n"
        "Without a database it sends a source-status message (code 8) for every source of "
        "--sources every few seconds and prices (code 1) of EURUSD, GBPUSD, USDJPY and XAUUSD "
        "(symbol keys 1 to 4 on every source), and answers the symbol precision request (17) "
        "and tick-history requests (tick-link 12).\n\n"
        "With --sqlite or --pg it reads its sources, symbols, accounts and open orders from "
        "that database (bridge-sim init-db --demo makes one) and runs a bridge: prices of every "
        "symbol, client trading on the MT4 server and FIX front-end sources (market orders "
        "opened and closed, pending orders placed, filled and deleted, stop loss and take "
        "profit changed; code 3), A-book orders covered on the clearing source (codes 3 and 4, "
        "COMPARE_ORDER), account figures (tick-link 24), accounts created and changed and "
        "margin states (code 6), terminal connections (5) and server log lines (7), all "
        "written to the database first. It executes what a console sends: order commands (144 "
        "bytes, codes 3, 7, 14, 25), deal commands (22), deletions (23), check order (16), "
        "symbol lists (18) and change notices (re-reading the row named).\n\n"
        "SIGINT and SIGTERM send code 255 (server shutdown) to every console before it quits; "
        "SIGUSR1 sends code 11 (disconnect request); SIGUSR2 stops the client trading, account "
        "and margin events for good while prices and everything else go on.\n\n"
        "bridge-sim init-db [options] creates and seeds a database for the demo and the "
        "tests; see bridge-sim init-db --help."));
    parser.addHelpOption();
    const auto mainPort =
        valueOption("main-port", "Port of the main link (default 32865).", "port", "32865");
    const auto tickPort =
        valueOption("tick-port", "Port of the tick link (default 32863).", "port", "32863");
    const auto bind =
        valueOption("bind", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1");
    const auto sqlite = valueOption("sqlite", "Run on the SQLite database FILE.", "FILE");
    const auto pg = valueOption(
        "pg",
        "Run on a PostgreSQL database: \"host=H port=P dbname=D user=U\"; the password comes "
        "from BRIDGE_DB_PASSWORD.",
        "CONNINFO");
    const auto sources = valueOption(
        "sources",
        "Without a database: sources to simulate, a count N (keys 1..N) or a comma-separated "
        "list of PK_SOURCE keys, e.g. 2,5,9 (a single key: 5,). Default 1.",
        "N|list", "1");
    const auto tickRate = valueOption(
        "tick-rate",
        "Price messages per second, all symbols together; 0 sends none (default: 3 per symbol "
        "with a database, else 10).",
        "rate");
    const auto statusInterval = valueOption(
        "status-interval", "Seconds between two rounds of source-status messages (default 3).",
        "seconds", "3");
    const auto tradeInterval = valueOption(
        "trade-interval", "Seconds between two client trading events; 0 none (default 1.5).",
        "seconds", "1.5");
    const auto figuresRate = valueOption(
        "figures-rate", "Account-figure messages per second; 0 none (default 10).", "rate", "10");
    const auto logInterval = valueOption(
        "log-interval", "Seconds between two extra server log lines; 0 none (default 4).",
        "seconds", "4");
    const auto accountInterval =
        valueOption("account-interval",
                    "Seconds between two account events (new account, changed account); 0 none "
                    "(default 30).",
                    "seconds", "30");
    const auto marginInterval = valueOption(
        "margin-interval", "Seconds between two margin-state changes; 0 none (default 20).",
        "seconds", "20");
    const auto storeInterval = valueOption(
        "store-interval",
        "Seconds between two writes of the last prices and account figures (default 5).", "seconds",
        "5");
    const auto disconnectAfter =
        valueOption("disconnect-after",
                    "Send code 11 (disconnect request) to the consoles after SECONDS.", "seconds");
    const auto shutdownAfter = valueOption(
        "shutdown-after", "Send code 255 (server shutdown) and quit after SECONDS.", "seconds");
    const auto loadTicks = valueOption(
        "load-ticks",
        "Load mode: send N price messages to the first console on the tick link as fast as the "
        "socket takes them, and nothing else.",
        "N");
    const auto loadOrders = valueOption(
        "load-orders",
        "Load mode: send N order messages (code 3, new orders with distinct tickets) to the "
        "first console on the main link as fast as the socket takes them, and nothing else.",
        "N");
    const auto seed = valueOption("seed", "Seed of the trading simulation (default 20240613).",
                                  "number", "20240613");
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Log connections and what is received to "
                                                    "standard error."));
    parser.addOptions(
        {mainPort,      tickPort,        bind,           sqlite,        pg,
         sources,       tickRate,        statusInterval, tradeInterval, figuresRate,
         logInterval,   accountInterval, marginInterval, storeInterval, disconnectAfter,
         shutdownAfter, loadTicks,       loadOrders,     seed,          verbose});
    // process() handles --help and unknown options itself and ends the process on them.
    parser.process(app);

    SimOptions options;
    bool ok = false;
    // toUInt is checked against 65535 separately because the cast to quint16 would wrap: 70000
    // would become 4464.
    options.mainPort = static_cast<quint16>(parser.value(mainPort).toUInt(&ok));
    if (!ok || parser.value(mainPort).toUInt() > 65535)
        return fail(QStringLiteral("--main-port needs a port number"));
    options.tickPort = static_cast<quint16>(parser.value(tickPort).toUInt(&ok));
    if (!ok || parser.value(tickPort).toUInt() > 65535)
        return fail(QStringLiteral("--tick-port needs a port number"));
    // setAddress takes only a literal IPv4 or IPv6 address, not a host name.
    if (!options.bindAddress.setAddress(parser.value(bind)))
        return fail(QStringLiteral("--bind needs an IP address"));
    if (!parseSources(parser.value(sources), &options.sources))
        return fail(QStringLiteral("--sources needs a count or a list of keys"));
    // --tick-rate has no default, so it is read only when given; otherwise options.tickRate keeps
    // the value SimOptions gives it.
    if (parser.isSet(tickRate) && !readNumber(parser, tickRate, 0, &options.tickRate))
        return fail(QStringLiteral("--tick-rate needs a number of messages per second"));
    if (!readNumber(parser, statusInterval, 0.001, &options.statusInterval))
        return fail(QStringLiteral("--status-interval needs a number of seconds above 0"));
    // Binds each option to the SimOptions field it fills, so the eight options with minimum 0
    // share one check and one error text. The reference member points at the option locals above,
    // which outlive the loop.
    struct Number
    {
        const QCommandLineOption &option;
        double *value;
    };
    for (const Number &number :
         {Number{tradeInterval, &options.tradeInterval}, Number{figuresRate, &options.figuresRate},
          Number{logInterval, &options.logInterval},
          Number{accountInterval, &options.accountInterval},
          Number{marginInterval, &options.marginInterval},
          Number{storeInterval, &options.storeInterval},
          Number{disconnectAfter, &options.disconnectAfter},
          Number{shutdownAfter, &options.shutdownAfter}}) {
        // The error names the option by its first name, e.g. "--log-interval needs a number of 0
        // or more".
        if (!readNumber(parser, number.option, 0, number.value))
            return fail(QStringLiteral("--%1 needs a number of 0 or more")
                            .arg(number.option.names().first()));
    }
    // The load counts are read only when given and must be whole numbers above 0, so "--load-ticks
    // 0" is refused.
    for (const auto &[option, target] :
         {std::pair{&loadTicks, &options.loadTicks}, std::pair{&loadOrders, &options.loadOrders}}) {
        if (!parser.isSet(*option))
            continue;
        *target = parser.value(*option).toLongLong(&ok);
        if (!ok || *target <= 0)
            return fail(QStringLiteral("--%1 needs a count above 0").arg(option->names().first()));
    }
    // --seed has a default, so it is always read; a negative or fractional value fails toUInt.
    options.seed = parser.value(seed).toUInt(&ok);
    if (!ok)
        return fail(QStringLiteral("--seed needs a whole number"));
    options.verbose = parser.isSet(verbose);

    // The session is declared before the server, so it is destroyed after the server that holds
    // its raw pointer.
    std::unique_ptr<DbSession> session;
    SimWorld world;
    if (parser.isSet(sqlite) || parser.isSet(pg)) {
        // The two database options are checked for conflict before anything is opened.
        if (parser.isSet(sqlite) && parser.isSet(pg))
            return fail(QStringLiteral("--sqlite and --pg exclude each other"));
        DbConfig config;
        // The password comes only from the environment, for both drivers; for --pg, ParseConnInfo
        // refuses a password item.
        config.password =
            QProcessEnvironment::systemEnvironment().value(QStringLiteral("BRIDGE_DB_PASSWORD"));
        if (parser.isSet(sqlite)) {
            config.driver = QStringLiteral("QSQLITE");
            config.databaseName = parser.value(sqlite);
            // A missing SQLite file is refused before any connection is tried.
            if (!QFileInfo::exists(config.databaseName))
                return fail(QStringLiteral("%1 does not exist (bridge-sim init-db makes one)")
                                .arg(config.databaseName));
        } else {
            QString error;
            if (!ParseConnInfo(parser.value(pg), config, &error))
                return fail(error);
        }
        session = std::make_unique<DbSession>(config);
        // The error text names the configuration through DescribeDbConfig together with the
        // driver's last error.
        if (!session->open())
            return fail(QStringLiteral("cannot connect (%1): %2")
                            .arg(DescribeDbConfig(config), session->lastError()));
        QString error;
        // Fills the world's sources, symbols, accounts and open orders from the database; a load
        // error ends the program with exit code 1.
        if (!world.load(*session, &error))
            return fail(error);
    } else {
        // Without a database, the world is built from the source keys of --sources alone.
        world = SimWorld::madeUp(options.sources);
    }

    // The world is moved into the server. The session stays owned here, and the server gets a null
    // pointer when there is no database.
    SimServer server(options, std::move(world), session.get());
    QString error;
    if (!server.listen(&error))
        return fail(error);
    // When the server reports finished, the process quits 100 ms later, the same delay the signal
    // path leaves for outgoing messages.
    QObject::connect(&server, &SimServer::finished, &app,
                     [] { QTimer::singleShot(100, qApp, &QCoreApplication::quit); });

    // If pipe() fails, no handler is installed and the signals keep their default action.
    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGUSR1, onSignal);
        std::signal(SIGUSR2, onSignal);
        // The notifier is parented to app, so it is deleted with it.
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        // The lambda runs in the event loop, so the server is called outside signal-handler
        // context.
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&server, notifier] {
            char byte = 0;
            // One byte is read per activation; further bytes left in the pipe activate the
            // notifier again.
            if (::read(g_signalPipe[0], &byte, 1) != 1)
                return;
            if (byte == 2) {
                server.requestDisconnect();
                return;
            }
            if (byte == 3) {
                server.stopTrading();
                return;
            }
            // The notifier is disabled first, so a second SIGINT or SIGTERM arriving within the
            // 100 ms does not run shutdown again.
            notifier->setEnabled(false);
            server.shutdown();
            // A moment for the goodbyes to leave before the sockets are torn down.
            QTimer::singleShot(100, qApp, &QCoreApplication::quit);
        });
    }
    // exec() returns once quit() runs, from the finished signal or the shutdown path.
    const int code = app.exec();
    return code;
}
