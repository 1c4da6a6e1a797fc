#pragma once

#include <QString>
#include <QStringList>

// The per-user settings store: the registry key "Software\KYV\<application name>" on Windows,
// an INI file under the user's configuration folder elsewhere. Every value is text; the typed
// readers and writers below fix the text forms. Names may hold any character: the store keeps a
// name containing "/", "\" or "%" from splitting into groups (see settings.cpp).

// Called once at start, before any window exists; the name selects the store
// ("DedavovUdedid" until then).
void InitLocalSettings(const QString &errorLogPath, const QString &applicationName);
QString ErrorLogPath();

// Sends every value to "<application name>.ini" in the given folder; an empty folder returns to
// the user's store.
void SetSettingsFolderForTests(const QString &folder);
// The file or registry path of the store, for diagnostics.
QString SettingsLocation();

// A write that the store cannot take is lost silently; a read that fails reads as empty, and so
// as every reader's default.
void WriteSetting(const QString &name, const QString &text);
QString ReadSetting(const QString &name);
bool SettingExists(const QString &name);
void RemoveSetting(const QString &name);

// Decimal text. A missing value, one that is not a decimal integer, and "-1" all read as the
// default, so storing -1 means "not stored".
void WriteSettingInt(const QString &name, int value);
int ReadSettingInt(const QString &name, int defaultValue = -1);

// "on" or "off"; any other text, "On" and "1" included, reads as the default.
void WriteSettingOnOff(const QString &name, bool value);
bool ReadSettingOnOff(const QString &name, bool defaultValue);

// Lines as baseName_0 … baseName_10: at most SettingListMaxLines lines are kept, and the
// indexes above the written lines are cleared. Reading appends every non-empty line in index
// order.
inline constexpr int SettingListMaxLines = 11;
void WriteSettingList(const QString &baseName, const QStringList &lines);
void ReadSettingList(const QString &baseName, QStringList &lines);
