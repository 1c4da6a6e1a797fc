/*
 * Builds a StartConfig from the program arguments and the text of a config file. splitArguments
 * sorts the arguments into options, positional words and errors; ConfigFilePath and
 * ParseStartConfig each call it, so LoadStartConfig splits the same arguments twice, first to find
 * the file and then to parse. LoadStartConfig hands ParseStartConfig a null string when the file
 * cannot be opened, and that keeps configLines empty and configPath unset.
 */
#include "foundation/startconfig.h"

#include "foundation/paramlist.h"

#include <QDir>
#include <QFile>

namespace {

// A port of 0, a negative one or 70000 gives the fallback, just as a missing key does.
int portValue(const QStringList &lines, const char *key, int fallback)
{
    const int port = GetParamIntDef(lines, QLatin1String(key), fallback);
    return port > 0 && port < 65536 ? port : fallback;
}

struct Arguments
{
    QStringList positional;
    bool verbose = false;
    QString userName;
    QString configPath;
    QStringList errors;
};

Arguments splitArguments(const QStringList &arguments)
{
    Arguments result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // "--user=bob" yields "bob"; "--user bob" advances i past "bob" so it is not also taken as
        // positional. The next argument is taken whatever it is, so "--user --verbose" sets the
        // name to "--verbose". "--user=" yields an empty value with no error.
        auto value = [&](const QString &option) -> QString {
            if (arg.startsWith(option + u'='))
                return arg.mid(option.size() + 1);
            if (i + 1 < arguments.size())
                return arguments[++i];
            result.errors << option + QLatin1String(" needs a value");
            return {};
        };
        if (arg == QLatin1String("--verbose"))
            result.verbose = true;
        else if (arg == QLatin1String("--user") || arg.startsWith(QLatin1String("--user=")))
            result.userName = value(QStringLiteral("--user"));
        else if (arg == QLatin1String("--config") || arg.startsWith(QLatin1String("--config=")))
            result.configPath = value(QStringLiteral("--config"));
        else if (arg.startsWith(u'-'))
            result.errors << QLatin1String("unknown option ") + arg;
        else
            result.positional << arg;
    }
    return result;
}

} // namespace

StartConfig ParseStartConfig(const QStringList &arguments, const QString &configText)
{
    const Arguments args = splitArguments(arguments);
    StartConfig config;
    config.verbose = args.verbose;
    config.userName = args.userName;
    config.errors = args.errors;
    // configLines stays empty when there was no file.
    if (!configText.isNull())
        config.configLines = ParamTextToList(configText);

    if (!args.positional.isEmpty()) {
        // An address on the command line names both servers; the file's address and port keys
        // are not read then, but its database and mail keys still are.
        config.bridgeAddress = args.positional.first();
        // Only the first positional word counts; any later ones are ignored.
        config.databaseAddress = config.bridgeAddress;
        // Ports keep their defaults and autoCorrect stays false on this path.
        return config;
    }
    const QStringList &lines = config.configLines;
    config.bridgeAddress =
        GetParamString(lines, QStringLiteral("IP_SERVER_BRIDGE"), QStringLiteral("127.0.0.1"));
    // With no IP_SERVER_BAZA key the database shares the bridge's address.
    config.databaseAddress =
        GetParamString(lines, QStringLiteral("IP_SERVER_BAZA"), config.bridgeAddress);
    config.mainPort = portValue(lines, "PORT_SERVER_BRIDGE", StartConfig::DefaultMainPort);
    config.tickPort = portValue(lines, "PORT_SERVER_BRIDGE_TICK", StartConfig::DefaultTickPort);
    config.autoCorrect = GetParamOnOff(lines, QStringLiteral("AutoCorrect"), false);
    return config;
}

QString ConfigFilePath(const QStringList &arguments, const QString &programFolder)
{
    const Arguments args = splitArguments(arguments);
    // An empty value, as from "--config=", falls back to config.ini in the program folder.
    if (!args.configPath.isEmpty())
        return args.configPath;
    return QDir(programFolder).filePath(QStringLiteral("config.ini"));
}

StartConfig LoadStartConfig(const QStringList &arguments, const QString &programFolder)
{
    const QString path = ConfigFilePath(arguments, programFolder);
    QString text;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    StartConfig config = ParseStartConfig(arguments, text);
    // Only a file that opened is reported as the one used.
    if (!text.isNull())
        config.configPath = path;
    return config;
}
