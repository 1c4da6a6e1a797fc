#include "foundation/settings.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace {

struct StoreConfig
{
    QString errorLogPath;
    QString applicationName = QStringLiteral("DedavovUdedid");
    QString testFolder;
};

// The store is meant for the GUI thread, but a worker reading a value must not see a torn
// configuration.
QMutex &configMutex()
{
    static QMutex mutex;
    return mutex;
}

StoreConfig &config()
{
    static StoreConfig value;
    return value;
}

StoreConfig configSnapshot()
{
    QMutexLocker lock(&configMutex());
    return config();
}

// Every operation opens the store, does its one read or write and closes it again; QSettings
// writes back when the object goes away.
std::unique_ptr<QSettings> openStore()
{
    const StoreConfig current = configSnapshot();
    if (!current.testFolder.isEmpty()) {
        return std::make_unique<QSettings>(
            QDir(current.testFolder).filePath(current.applicationName + QStringLiteral(".ini")),
            QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("KYV"), current.applicationName);
}

// QSettings takes "/" and "\" as group separators, and it drops leading, trailing and doubled
// ones, so "ManagerName" + "host/orcl" would land in a group "ManagerNamehost" and "a//b" would
// meet "a/b". Names built with a server address or a source name may hold them. Such names are
// stored with "%", "/" and "\" written as %25, %2F and %5C: the mapping is one to one, and a name
// without these three characters, which covers every fixed name, is stored as it is.
QString storedKey(const QString &name)
{
    const auto isSpecial = [](QChar ch) { return ch == u'%' || ch == u'/' || ch == u'\\'; };
    if (std::none_of(name.cbegin(), name.cend(), isSpecial))
        return name;
    QString key;
    key.reserve(name.size() + 8);
    for (const QChar ch : name) {
        if (ch == u'%')
            key += QLatin1String("%25");
        else if (ch == u'/')
            key += QLatin1String("%2F");
        else if (ch == u'\\')
            key += QLatin1String("%5C");
        else
            key += ch;
    }
    return key;
}

QString listLineName(const QString &baseName, int index)
{
    return baseName + u'_' + QString::number(index);
}

} // namespace

void InitLocalSettings(const QString &errorLogPath, const QString &applicationName)
{
    QMutexLocker lock(&configMutex());
    config().errorLogPath = errorLogPath;
    if (!applicationName.isEmpty())
        config().applicationName = applicationName;
}

QString ErrorLogPath()
{
    return configSnapshot().errorLogPath;
}

void SetSettingsFolderForTests(const QString &folder)
{
    QMutexLocker lock(&configMutex());
    config().testFolder = folder;
}

QString SettingsLocation()
{
    return openStore()->fileName();
}

void WriteSetting(const QString &name, const QString &text)
{
    if (name.isEmpty())
        return;
    const auto store = openStore();
    if (store->isWritable())
        store->setValue(storedKey(name), text);
}

QString ReadSetting(const QString &name)
{
    if (name.isEmpty())
        return {};
    const auto store = openStore();
    if (store->status() != QSettings::NoError)
        return {};
    return store->value(storedKey(name)).toString();
}

bool SettingExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    const auto store = openStore();
    return store->status() == QSettings::NoError && store->contains(storedKey(name));
}

void RemoveSetting(const QString &name)
{
    if (name.isEmpty())
        return;
    const auto store = openStore();
    if (store->isWritable())
        store->remove(storedKey(name));
}

void WriteSettingInt(const QString &name, int value)
{
    WriteSetting(name, QString::number(value));
}

int ReadSettingInt(const QString &name, int defaultValue)
{
    bool ok = false;
    const int value = ReadSetting(name).toInt(&ok, 10);
    if (!ok || value == -1)
        return defaultValue;
    return value;
}

void WriteSettingOnOff(const QString &name, bool value)
{
    WriteSetting(name, value ? QStringLiteral("on") : QStringLiteral("off"));
}

bool ReadSettingOnOff(const QString &name, bool defaultValue)
{
    const QString text = ReadSetting(name);
    if (text == QLatin1String("on"))
        return true;
    if (text == QLatin1String("off"))
        return false;
    return defaultValue;
}

void WriteSettingList(const QString &baseName, const QStringList &lines)
{
    if (baseName.isEmpty())
        return;
    const auto store = openStore();
    if (!store->isWritable())
        return;
    const int kept = std::min<qsizetype>(lines.size(), SettingListMaxLines);
    for (int i = 0; i < kept; ++i)
        store->setValue(storedKey(listLineName(baseName, i)), lines.at(i));
    // Lines left from a longer list would otherwise come back on the next read.
    for (int i = kept; i < SettingListMaxLines; ++i)
        store->remove(storedKey(listLineName(baseName, i)));
}

void ReadSettingList(const QString &baseName, QStringList &lines)
{
    if (baseName.isEmpty())
        return;
    const auto store = openStore();
    if (store->status() != QSettings::NoError)
        return;
    for (int i = 0; i < SettingListMaxLines; ++i) {
        const QString line = store->value(storedKey(listLineName(baseName, i))).toString();
        if (!line.isEmpty())
            lines.append(line);
    }
}
