/*
 * Stores the quick-button forms of a manager in the rights text of the manager's USER_MANAGER row.
 * Inside one MergeParamText transaction, the edit removes the old button lines and appends the new
 * ones. The rest of the rights text is left as stored.
 */
#include "database/quickbuttonstore.h"

#include "database/paramtextstore.h"
#include "foundation/paramlist.h"

namespace {

constexpr qsizetype MaxForms = 11; // "FastButton_0" … "FastButton_10"

// "FastButton_3" and "fastbutton_12" match. "FastButton_" alone and "FastButton_a" do not, because
// the rest of the name must parse as a number.
bool isFastButtonLine(const QString &line)
{
    static const QString prefix = QStringLiteral("FastButton_");
    const QString name = SplitNameValue(line).name;
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    bool number = false;
    name.mid(prefix.size()).toInt(&number);
    return number;
}

} // namespace

bool SaveFastButtons(DbSession &session, int pkManager, const QStringList &forms,
                     QStringList *stored)
{
    // A negative key, or more than MaxForms forms, is refused before any statement runs.
    if (pkManager < 0 || forms.size() > MaxForms)
        return false;
    static const ParamColumn permission{QLatin1String("USER_MANAGER"), QLatin1String("PERMISSION"),
                                        QLatin1String("PK_USER_MANAGER")};
    QStringList merged;
    const bool saved = MergeParamText(
        session, permission, pkManager,
        [&forms](QStringList &params) {
            params.removeIf(isFastButtonLine);
            // The button lines go at the end, numbered 0, 1, … in the order of `forms`, whatever
            // numbers the removed lines had.
            for (qsizetype i = 0; i < forms.size(); ++i)
                params.append(QStringLiteral("FastButton_%1=%2").arg(i).arg(forms.at(i)));
        },
        &merged);
    // `stored` may be null; it is filled only on success.
    if (saved && stored)
        *stored = merged;
    return saved;
}
