/*
 * Runs the single-row statements of SOCIAL_RULES for one TRULES object. The object is changed only
 * after its statement succeeds. A rule's key, PK_RULES, decides which statements apply: insert
 * needs NotStored, while the saves and the delete work on a stored key. RULE_DATA is always
 * written from a string list through RuleDataText.
 */
#include "database/rulestore.h"

#include "database/dbquery.h"
#include "model/rules.h"

bool InsertRule(DbSession &session, TRULES &rule, int pkSourceMaster)
{
    // A stored rule is refused, so the same rule cannot be inserted twice.
    if (rule.PK_RULES != TRULES::NotStored)
        return false;
    DbQuery insert(session, QStringLiteral("INSERT INTO SOCIAL_RULES (PK_USER_MASTER,"
                                           "PK_USER_SLAVE,ENABLED,RULE_DATA,PK_SOURCE) VALUES "
                                           "(:PK_USER_MASTER,:PK_USER_SLAVE,:ENABLED,"
                                           ":RULE_DATA,:PK_SOURCE)"));
    insert.bind(QStringLiteral(":PK_USER_MASTER"), rule.PK_MASTER);
    insert.bind(QStringLiteral(":PK_USER_SLAVE"), rule.PK_SLAVE);
    insert.bind(QStringLiteral(":ENABLED"), rule.ENABLED);
    insert.bind(QStringLiteral(":RULE_DATA"), RuleDataText(rule.ParametrCopy));
    insert.bind(QStringLiteral(":PK_SOURCE"), pkSourceMaster);
    const int key = ExecInsertReturningKey(insert, QStringLiteral("PK_RULE_ID"));
    // On failure the rule keeps its NotStored key and its key_delta.
    if (key < 0)
        return false;
    rule.PK_RULES = key;
    rule.key_delta = false;
    return true;
}

bool SaveRuleData(DbSession &session, TRULES &rule)
{
    // Saving a rule whose text was not read whole would overwrite the stored settings with a
    // partial list.
    if (rule.PK_RULES == TRULES::NotStored || !rule.ReadWhole)
        return false;
    DbQuery update(session, QStringLiteral("UPDATE SOCIAL_RULES SET RULE_DATA = :RULE_DATA "
                                           "WHERE PK_RULE_ID = :PK"));
    update.bind(QStringLiteral(":RULE_DATA"), RuleDataText(rule.ParametrCopy));
    update.bind(QStringLiteral(":PK"), rule.PK_RULES);
    if (!ExecUpdateOneRow(update))
        return false;
    rule.key_delta = false;
    return true;
}

bool SaveRuleSettings(DbSession &session, TRULES &rule, const QStringList &settings)
{
    if (rule.PK_RULES == TRULES::NotStored || !rule.ReadWhole)
        return false;
    // The new settings and ENABLED 0 go in one statement, so the row never holds the one without
    // the other.
    DbQuery update(session, QStringLiteral("UPDATE SOCIAL_RULES SET RULE_DATA = :RULE_DATA, "
                                           "ENABLED = 0 WHERE PK_RULE_ID = :PK"));
    update.bind(QStringLiteral(":RULE_DATA"), RuleDataText(settings));
    update.bind(QStringLiteral(":PK"), rule.PK_RULES);
    if (!ExecUpdateOneRow(update))
        return false;
    // The object takes `settings` and ENABLED only after the row was updated.
    rule.ParametrCopy = settings;
    rule.ENABLED = 0;
    rule.key_delta = false;
    return true;
}

bool DeleteRule(DbSession &session, const TRULES &rule)
{
    // A rule that was never stored counts as deleted.
    if (rule.PK_RULES == TRULES::NotStored)
        return true;
    DbQuery remove(session, QStringLiteral("DELETE FROM SOCIAL_RULES WHERE PK_RULE_ID = :PK"));
    remove.bind(QStringLiteral(":PK"), rule.PK_RULES);
    return ExecQuery(remove);
}

std::optional<std::vector<std::unique_ptr<TRULES>>> LoadListRules(DbSession &session, int pkSource)
{
    // ENABLED 0 marks enabled rules. Ordering by key keeps the list in insert order.
    DbQuery query(session, QStringLiteral("SELECT * FROM SOCIAL_RULES WHERE ENABLED = 0 AND "
                                          "PK_SOURCE = :PK_SOURCE ORDER BY PK_RULE_ID"));
    query.bind(QStringLiteral(":PK_SOURCE"), pkSource);
    if (!OpenQuery(query))
        return std::nullopt;
    std::vector<std::unique_ptr<TRULES>> rules;
    while (query.next())
        rules.push_back(TRULES::CreateSQL(query));
    return rules;
}
