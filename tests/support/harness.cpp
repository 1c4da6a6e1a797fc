/*
 * Implements the machine-level helpers: the CI check, a free loopback port probe, and settings
 * isolation into one temporary folder kept for the program's life.
 */
#include "support/harness.h"

#include "foundation/settings.h"

#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

namespace TestSupport {

namespace {

QTemporaryDir *settingsDir()
{
    // A function-local static, so the folder is made on the first call and removed at program
    // exit.
    static QTemporaryDir dir;
    return &dir;
}

} // namespace

bool InCi()
{
    return qEnvironmentVariable("CI").trimmed().compare(QLatin1String("true"),
                                                         Qt::CaseInsensitive) == 0;
}

quint16 FreePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick one; the probe closes on return, freeing the port for the
    // caller, and 0 means none could be had.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

void IsolateSettings()
{
    QTemporaryDir *dir = settingsDir();
    if (!dir->isValid())
        qFatal("no temporary folder for the settings store");
    SetSettingsFolderForTests(dir->path());
    // Whatever opens QSettings by organisation and application lands in the same folder.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, dir->path());
}

} // namespace TestSupport
