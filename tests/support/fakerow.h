#pragma once

#include <QHash>
#include <QString>

#include <cmath>

// A query row for the row constructors: columns by name, texts as a database driver hands them
// over; the number readers give the default for a missing, unparsable or non-finite text, as
// DbQuery does.
struct FakeRow
{
    QHash<QString, QString> columns;

    QString fieldText(const QString &column) const { return columns.value(column); }
    int fieldInt(const QString &column, int def) const
    {
        bool ok = false;
        const int value = columns.value(column).trimmed().toInt(&ok);
        return ok ? value : def;
    }
    double fieldFloat(const QString &column, double def) const
    {
        bool ok = false;
        const double value = columns.value(column).trimmed().toDouble(&ok);
        return ok && std::isfinite(value) ? value : def;
    }
};
