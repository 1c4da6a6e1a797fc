#pragma once

#include <QString>
#include <QStringList>

// Parameter lists: ordered "name=value" lines kept in memory as a string list and stored in the
// PARAM_ columns. Names compare without regard to case and the first matching line wins.
// Flags are exactly "on" / "off" (lower case); nothing else counts as a flag value.

// Stored form: every line followed by CR LF, then every ' and " replaced by a blank, because
// other programs read these columns expecting no quote in them. A control character inside a
// line (a line break above all) is dropped, so that each line of the list stays one stored line
// whatever text it was built from.
QString ParamListToText(const QStringList &list);
// Replaces the list by the lines of the text, split at CR LF, lone CR and lone LF. A final line
// break does not make an empty last line.
void ParamTextToList(const QString &text, QStringList &list);
QStringList ParamTextToList(const QString &text);

QString GetParamValue(const QStringList &list, const QString &name);
// Replaces the value of the first line with the name in place, or appends "name=value".
// An empty value removes the line. Control characters of the value (line breaks, tabs, other C0
// and C1 codes, the Unicode line and paragraph separators) are dropped: a value is one line and
// can never add a key. A name that is empty or holds "=" or a control character is refused:
// false, and the list is unchanged.
bool SetParamValue(QStringList &list, const QString &name, const QString &value);

// The value without its control characters, as SetParamValue stores it; for text that arrives
// from outside (the link, an input field) and goes into a list by another way.
QString CleanParamValue(const QString &value);
// Whether the text has a character CleanParamValue drops.
bool HasParamControl(const QString &text);
// A name SetParamValue takes: not empty, no "=", no control character.
bool IsParamName(const QString &name);

int GetParamIntDef(const QStringList &list, const QString &name, int defaultValue);
int GetParamInt(const QStringList &list, const QString &name);
// Trimmed and parsed; missing or unparsable gives the default; clamped to [minimum, maximum],
// where a maximum of -1 means no upper bound.
int GetParamIntRange(const QStringList &list, const QString &name, int defaultValue, int minimum,
                     int maximum);
void SetParamInt(QStringList &list, const QString &name, int value);
// "," is taken for "."; missing, empty or unparsable gives 0.
double GetParamFloat(const QStringList &list, const QString &name);
void SetParamFloat(QStringList &list, const QString &name, double value);
bool GetParamOnOff(const QStringList &list, const QString &name, bool defaultValue);
bool GetParamNotOff(const QStringList &list, const QString &name);
void SetParamOnOff(QStringList &list, const QString &name, bool value);
QString GetParamString(const QStringList &list, const QString &name,
                       const QString &defaultValue = {});

// The text form SetParamFloat writes: up to 10 significant digits, no trailing zeros, "." as
// separator; scientific ("1.5E-0006") below 0.00001 or with more than 10 integer digits.
QString ParamFloatText(double value);

struct NameValue
{
    QString name;
    QString value;
};
// Name before the first "=", at most 100 characters after it; both empty without "=".
NameValue SplitNameValue(const QString &line);
// At most 1000 characters after the first "="; empty without "=".
QString ValueAfterEquals(const QString &line);
