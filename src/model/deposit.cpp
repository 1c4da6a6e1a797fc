/*
 * Keeps account deposit and credit sums in memory from ACC_DEPOSIT rows and from single changes.
 * ApplyDeposits zeroes every account's sums and then adds each row that DepositEntryCounts
 * accepts. ApplyDepositChange applies one new change to the balance fields and the deposit sums.
 */
#include "model/deposit.h"

#include "foundation/paramlist.h"
#include "model/source.h"
#include "model/user.h"

void ApplyDeposits(const SourceList &sources, const std::vector<DepositRow> &rows)
{
    for (const auto &source : sources.Sources()) {
        for (const auto &user : source->ListUser()) {
            user->deposite = 0;
            user->deposite_add = 0;
            user->deposite_sub = 0;
            user->credit = 0;
        }
    }
    for (const DepositRow &row : rows) {
        const TSource *source = sources.GetSourcePK(row.pkSource);
        // Rows whose source or account is unknown, or that do not count, are skipped silently.
        if (!source)
            continue;
        if (!DepositEntryCounts(*source, row.identOrder))
            continue;
        TUserBridge *user = source->GetUserPK(row.pkUser);
        if (!user)
            continue;
        // For example, type-10 amounts of +100 and -30 give deposite 70, deposite_add 100 and
        // deposite_sub -30. Other types change no sum but still mark the account changed.
        if (row.type == 10) {
            user->deposite += row.amount;
            if (row.amount > 0)
                user->deposite_add += row.amount;
            else if (row.amount < 0)
                user->deposite_sub += row.amount;
        } else if (row.type == 11) {
            user->credit += row.amount;
        }
        markChanged(user);
    }
}

bool DepositEntryCounts(const TSource &source, int identOrder)
{
    // A source without a main QOR counts every entry.
    if (!source.GetMainQOR())
        return true;
    const bool internal = GetParamValue(source.ListParamSource, QStringLiteral("control_margin")) ==
                          QLatin1String("Internal control");
    // An internal account counts only identOrder -1; an external account counts only other values.
    return internal == (identOrder == -1);
}

QString DepositComment(const QString &comment, double change)
{
    QString text = comment;
    // Quotes are replaced by spaces rather than removed.
    text.replace(u'\'', u' ');
    text.replace(u'"', u' ');
    if (!text.isEmpty())
        return text;
    // A zero change is labelled a withdrawal.
    return change <= 0 ? QStringLiteral("Withdrawal") : QStringLiteral("Deposite");
}

void ApplyDepositChange(TUserBridge &user, double change)
{
    user.balance += change;
    user.equity += change;
    user.freemargin += change;
    user.deposite += change;
    if (change > 0)
        user.deposite_add += change;
    else if (change < 0)
        user.deposite_sub += change;
    markChanged(&user);
}
