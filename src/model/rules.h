#pragma once

#include "model/source.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TUserBridge;

// Reads RULE_DATA into `list` (replacing it). Two forms: a parameter list whose first line is
// "$", kept with that line; or the serialised array the bridge's web side writes
// (a:2:{s:3:"key";s:5:"value";...}), one "key=value" line per string pair and one "name=on"
// line per string of a nested array. False when the text is malformed; the list then keeps
// every pair read before the fault. An empty text gives an empty list and true.
bool RuleDataToList(const QString &ruleData, QStringList &list);
// The RULE_DATA text a rule is written with: "$", CR LF, then the list's stored text (without
// the list's own leading "$" line, so a loaded rule does not gain one per save).
QString RuleDataText(const QStringList &list);

// A copier rule (SOCIAL_RULES row): the trades of the master account are copied to the slave
// account. Owned by the source of the master account; only enabled rules are loaded.
class TRULES final
{
public:
    static constexpr int NotStored = -1;

    int PK_RULES = NotStored;
    int PK_MASTER = 0; // PK_USER of the master account
    int PK_SLAVE = 0;  // PK_USER of the slave account
    int ENABLED = 0;   // 0: enabled
    QStringList ParametrCopy;
    bool key_delta = false; // changed in the copier view, not yet saved
    // RULE_DATA was read to its end. A rule read only in part is never edited nor written back:
    // its stored text would be replaced by the part that was read.
    bool ReadWhole = true;
    // Resolved by the copier view; they must not outlive the source's accounts.
    TSource *Source_Slave = nullptr;
    TUserBridge *User_Slave = nullptr;
    TUserBridge *User_Master = nullptr;

    template <FieldRow Row> static std::unique_ptr<TRULES> CreateSQL(const Row &row);
    // Reads the row; false when RULE_DATA was malformed (the settings read up to the fault stay).
    template <FieldRow Row> bool UpdateInfoSQL(const Row &row);
    // A new rule between two accounts: not stored, enabled, no settings.
    static std::unique_ptr<TRULES> CreateNull(int pkMaster, int pkSlave);

    int CopyerScalling() const;      // scaling mode, 0 when missing
    double CopyerRatioValue() const; // copy ratio, 1 when missing or not a number
    double CopyerBalance() const;    // balance ratio, 1 when missing or not a number

    // Name of the first source in list order with an account of the master's (slave's) key;
    // empty when none has.
    QString GetMaster(const std::vector<std::unique_ptr<TSource>> &sources) const;
    QString GetSlave(const std::vector<std::unique_ptr<TSource>> &sources) const;

private:
    bool readRow(int pk, int pkMaster, int pkSlave, int enabled, const QString &ruleData);
};

template <FieldRow Row> std::unique_ptr<TRULES> TRULES::CreateSQL(const Row &row)
{
    // Reading the same text twice gives the same settings, so a malformed rule is read once.
    auto rule = std::make_unique<TRULES>();
    rule->UpdateInfoSQL(row);
    return rule;
}

template <FieldRow Row> bool TRULES::UpdateInfoSQL(const Row &row)
{
    return readRow(row.fieldInt(QStringLiteral("PK_RULE_ID"), NotStored),
                   row.fieldInt(QStringLiteral("PK_USER_MASTER"), 0),
                   row.fieldInt(QStringLiteral("PK_USER_SLAVE"), 0),
                   row.fieldInt(QStringLiteral("ENABLED"), 0),
                   row.fieldText(QStringLiteral("RULE_DATA")));
}
