/*
 * Carries out manager actions on sources and symbols: saving a symbol's feed-delay alarm keys, and
 * counting or deleting a source's closed orders in ORDERS_MT4. The alarm save builds one clamped
 * key/value list (alarmValues), compares it with the symbol's stored parameter list to pick the
 * keys that changed, and passes only those to SaveParamAlert. SaveFeedAlarm and ClearHistoryOrders
 * ask ActionRights first and return its refusal before touching the database.
 */
#include "session/sourceactions.h"

#include "database/dbquery.h"
#include "database/symbolstore.h"
#include "foundation/paramlist.h"
#include "model/managerrights.h"
#include "model/source.h"
#include "session/actionrights.h"

namespace SourceActions {

namespace {

// One alarm key with its value as it would be written and the value a default SymbolAlarm gives.
struct KeyValue
{
    QString key;
    QString value;
    QString defaultValue;
};

// Numbers are clamped before they become text, e.g. SecAlert 1500 becomes "999" and CorrectBID
// -200000 becomes "-99999"; the string keys are taken as they are.
QList<KeyValue> alarmValues(const SymbolAlarm &alarm)
{
    const SymbolAlarm defaults;
    return {
        {QStringLiteral("SecAlert"), QString::number(qBound(0, alarm.SecAlert, 999)),
         QString::number(defaults.SecAlert)},
        {QStringLiteral("ColorAlert"), QString::number(qMax(0, alarm.ColorAlert)),
         QString::number(defaults.ColorAlert)},
        {QStringLiteral("SoundAlert"), alarm.SoundAlert, defaults.SoundAlert},
        {QStringLiteral("SelectTimeAlert"), QString::number(qBound(0, alarm.SelectTimeAlert, 1)),
         QString::number(defaults.SelectTimeAlert)},
        {QStringLiteral("CorrectBID"), QString::number(qBound(-99999, alarm.CorrectBID, 9999)),
         QString::number(defaults.CorrectBID)},
        {QStringLiteral("CorrectASK"), QString::number(qBound(-99999, alarm.CorrectASK, 9999)),
         QString::number(defaults.CorrectASK)},
        {QStringLiteral("ToAlarm"), alarm.ToAlarm, defaults.ToAlarm},
        {QStringLiteral("FromAlarm"), alarm.FromAlarm, defaults.FromAlarm},
    };
}

} // namespace

QStringList FeedAlarmKeysToWrite(const QStringList &stored, const SymbolAlarm &alarm)
{
    QStringList keys;
    for (const KeyValue &item : alarmValues(alarm)) {
        // An empty value is no line at all (SetParamValue removes it).
        const QString held = GetParamValue(stored, item.key);
        // A missing key is written only when the new value is not the default; a present key only
        // when its text differs, e.g. stored SecAlert "30" with alarm 30 writes nothing.
        if (held.isEmpty() ? item.value != item.defaultValue : held != item.value)
            keys << item.key;
    }
    return keys;
}

ActionResult SaveFeedAlarm(const ManagerRights &rights, DbSession *db, TSymbolSource &symbol,
                           const SymbolAlarm &alarm)
{
    if (auto refused = ActionRights::Refusal(rights, EditLastPrice))
        return *refused;
    // Compared against the symbol's in-memory list, so a save with no change returns Saved before
    // the database pointer is checked.
    const QStringList keys = FeedAlarmKeysToWrite(symbol.List_param_control, alarm);
    if (keys.isEmpty())
        return ActionResult::Saved;
    if (!db)
        return ActionResult::NotSaved;
    QList<std::pair<QString, QString>> values;
    // alarmValues is built again so the written text is the same clamped text that was compared.
    for (const KeyValue &item : alarmValues(alarm)) {
        if (keys.contains(item.key))
            values.append({item.key, item.value});
    }
    return SaveParamAlert(*db, symbol, values) ? ActionResult::Saved : ActionResult::NotSaved;
}

int CountHistoryOrders(DbSession &db, const TSource &source)
{
    DbQuery query(db, QStringLiteral("SELECT COUNT(*) AS COUNT_ORDER FROM ORDERS_MT4 "
                                     "WHERE PK_SOURCE = :PK_SOURCE AND ORDER_STATUS = 1"));
    query.bind(QStringLiteral(":PK_SOURCE"), source.PK_SOURCE);
    // -1 for a failed open or an empty result, which is also the fallback passed to fieldInt.
    if (!OpenQuery(query) || !query.next())
        return -1;
    return query.fieldInt(QStringLiteral("COUNT_ORDER"), -1);
}

ActionResult ClearHistoryOrders(const ManagerRights &rights, DbSession *db, const TSource &source,
                                int *deleted)
{
    // Zeroed first so the caller reads 0 on every early return, a refusal included.
    if (deleted)
        *deleted = 0;
    if (auto refused = ActionRights::Refusal(rights, EditSource))
        return *refused;
    if (!db)
        return ActionResult::NotSaved;
    DbQuery query(*db, QStringLiteral("DELETE FROM ORDERS_MT4 "
                                      "WHERE PK_SOURCE = :PK_SOURCE AND ORDER_STATUS = 1"));
    query.bind(QStringLiteral(":PK_SOURCE"), source.PK_SOURCE);
    if (!ExecQuery(query))
        return ActionResult::NotSaved;
    if (deleted)
        *deleted = query.numRowsAffected();
    return ActionResult::Saved;
}

} // namespace SourceActions
