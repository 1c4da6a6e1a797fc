#pragma once

#include <QString>
#include <QStringList>

// Where the console finds the bridge and the database, from the command line or "config.ini".
struct StartConfig
{
    static constexpr int DefaultMainPort = 32865;
    static constexpr int DefaultTickPort = 32863;

    QString bridgeAddress = QStringLiteral("127.0.0.1");
    QString databaseAddress = QStringLiteral("127.0.0.1");
    int mainPort = DefaultMainPort;
    int tickPort = DefaultTickPort;
    bool autoCorrect = false;
    bool verbose = false;
    QString userName;   // --user: log in without the login page (password from the environment)
    QString configPath; // the config.ini that was used, empty when none was read
    QStringList configLines; // every name=value line of that file, for the database and mail keys
    QStringList errors;      // options that could not be understood
};

// Reads the arguments (without the program name) and, when no address is given, the lines of
// "config.ini". `configText` is the file's content or a null string when there is no file.
// Options (--verbose, --user NAME, --config FILE) are never taken for the address.
StartConfig ParseStartConfig(const QStringList &arguments, const QString &configText);

// The whole start: arguments plus the config file (--config FILE, otherwise "config.ini" in
// `programFolder`).
StartConfig LoadStartConfig(const QStringList &arguments, const QString &programFolder);

// The path --config names, or "config.ini" in the program folder.
QString ConfigFilePath(const QStringList &arguments, const QString &programFolder);
