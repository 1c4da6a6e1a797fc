// bridge-sim: a stand-in for the bridge server on loopback, for the demo and the tests.

#include "initdb.h"
#include "simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// "3" gives the sources 1, 2 and 3; "2,5,9" gives exactly those keys ("5," a single key 5).
bool parseSources(const QString &text, QList<qint32> *sources)
{
    sources->clear();
    if (!text.contains(u',')) {
        bool ok = false;
        const int count = text.toInt(&ok);
        if (!ok || count < 0 || count > 10000)
            return false;
        for (int key = 1; key <= count; ++key)
            sources->append(key);
        return true;
    }
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.trimmed().toInt(&ok);
        if (!ok)
            return false;
        sources->append(key);
    }
    return !sources->isEmpty();
}

int fail(const QString &text)
{
    QTextStream(stderr) << "bridge-sim: " << text << Qt::endl;
    return 1;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bridge-sim"));
    if (app.arguments().size() > 1 && app.arguments().at(1) == QLatin1String("init-db"))
        return runInitDb(app.arguments());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in for the bridge server. Listens for consoles on the main link and the tick "
        "link, sends a source-status message (code 8, state 1) for every source every few "
        "seconds on the main link, and price messages (code 1) for EURUSD, GBPUSD, USDJPY and "
        "XAUUSD (symbol keys 1 to 4 on every source) on the tick link. Answers the symbol "
        "precision request (code 17). On SIGINT or SIGTERM it sends code 255 (server "
        "shutdown) to every console before it quits.\n\n"
        "bridge-sim init-db [options] creates and seeds a database for the demo and the "
        "tests; see bridge-sim init-db --help."));
    parser.addHelpOption();
    const QCommandLineOption mainPort(QStringLiteral("main-port"),
                                      QStringLiteral("Port of the main link (default 32865)."),
                                      QStringLiteral("port"), QStringLiteral("32865"));
    const QCommandLineOption tickPort(QStringLiteral("tick-port"),
                                      QStringLiteral("Port of the tick link (default 32863)."),
                                      QStringLiteral("port"), QStringLiteral("32863"));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption sources(
        QStringLiteral("sources"),
        QStringLiteral("Sources to simulate: a count N (keys 1..N) or a comma-separated list "
                       "of PK_SOURCE keys, e.g. 2,5,9 (a single key: 5,). Default 1."),
        QStringLiteral("N|list"), QStringLiteral("1"));
    const QCommandLineOption tickRate(
        QStringLiteral("tick-rate"),
        QStringLiteral("Price messages per second, all sources together; 0 sends none "
                       "(default 10)."),
        QStringLiteral("rate"), QStringLiteral("10"));
    const QCommandLineOption statusInterval(
        QStringLiteral("status-interval"),
        QStringLiteral("Seconds between two rounds of source-status messages (default 3)."),
        QStringLiteral("seconds"), QStringLiteral("3"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Log connections and what is sent to "
                                                    "standard error."));
    parser.addOptions({mainPort, tickPort, bind, sources, tickRate, statusInterval, verbose});
    parser.process(app);

    SimOptions options;
    bool ok = false;
    options.mainPort = static_cast<quint16>(parser.value(mainPort).toUInt(&ok));
    if (!ok || parser.value(mainPort).toUInt() > 65535)
        return fail(QStringLiteral("--main-port needs a port number"));
    options.tickPort = static_cast<quint16>(parser.value(tickPort).toUInt(&ok));
    if (!ok || parser.value(tickPort).toUInt() > 65535)
        return fail(QStringLiteral("--tick-port needs a port number"));
    if (!options.bindAddress.setAddress(parser.value(bind)))
        return fail(QStringLiteral("--bind needs an IP address"));
    if (!parseSources(parser.value(sources), &options.sources))
        return fail(QStringLiteral("--sources needs a count or a list of keys"));
    options.tickRate = parser.value(tickRate).toDouble(&ok);
    if (!ok || options.tickRate < 0)
        return fail(QStringLiteral("--tick-rate needs a number of messages per second"));
    options.statusInterval = parser.value(statusInterval).toDouble(&ok);
    if (!ok || options.statusInterval <= 0)
        return fail(QStringLiteral("--status-interval needs a number of seconds above 0"));
    options.verbose = parser.isSet(verbose);

    SimServer server(options);
    QString error;
    if (!server.listen(&error))
        return fail(error);

    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGINT, onQuitSignal);
        std::signal(SIGTERM, onQuitSignal);
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&server, notifier] {
            notifier->setEnabled(false);
            server.shutdown();
            // A moment for the goodbyes to leave before the sockets are torn down.
            QTimer::singleShot(100, qApp, &QCoreApplication::quit);
        });
    }
    return app.exec();
}
