#include "foundation/startconfig.h"
#include "link/bridgelink.h"
#include "model/consolesession.h"
#include "views/mainwindow.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bridge-console"));

    const QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(QLatin1String("--help"))) {
        QTextStream(stdout)
            << "usage: bridge-console [ADDRESS] [--config FILE] [--user NAME] [--verbose] "
               "[--trace]\n"
               "  ADDRESS        address of the bridge and of its database (otherwise config.ini)\n"
               "  --config FILE  the config.ini to read (default: beside the program)\n"
               "  --user NAME    log in as NAME; the password comes from BRIDGE_MANAGER_PASSWORD\n"
               "  --verbose      copy every debug line to standard error\n"
               "  --trace        start with one debug line per received message\n";
        return 0;
    }
    QStringList startArguments = arguments;
    const bool trace = startArguments.removeAll(QStringLiteral("--trace")) > 0;
    const StartConfig config = LoadStartConfig(startArguments, QApplication::applicationDirPath());

    ConsoleSession session;
    session.configure(config);
    session.link()->setTraceMessages(trace);
    for (const QString &error : config.errors)
        session.CreateLog(QStringLiteral("Argument: ") + error);
    if (!config.configPath.isEmpty())
        session.CreateLog(QStringLiteral("config ") + config.configPath);

    TFormZovaruzIdezid window(&session);
    window.show();
    session.start();
    return app.exec();
}
