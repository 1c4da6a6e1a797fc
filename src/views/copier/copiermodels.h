#pragma once

#include "views/grid/consolegrid.h"

#include <QSet>

#include <memory>
#include <vector>

class TRULES;
class TSource;
class QString;
class TUserBridge;
class ViewFilter;
struct ViewingManager;

// An account grid of the Copier tab (master or slave side): columns "", "Login", "User",
// "Group"; one row per account of the side's source that the manager may control and the
// side's filter does not hide, by login in ascending text order. Rows keep account keys and
// look the account up when drawn, so a removed account can never be read through a row.
class CopierAccountsModel final : public ConsoleGridModel
{
    Q_OBJECT

public:
    enum class Column
    {
        Number,
        Login,
        User,
        Group,
        ColumnCount
    };

    explicit CopierAccountsModel(QObject *parent = nullptr);

    void rebuild(const TSource *source, const ViewingManager &viewer, const ViewFilter &filter);
    const TSource *source() const { return m_source; }
    // The account of a row; none for a row out of range or an account gone since the rebuild.
    TUserBridge *accountAt(int row) const;
    // Keys of the accounts shown.
    const QSet<int> &shownKeys() const { return m_shown; }

    int gridColumnCount() const override { return int(Column::ColumnCount); }
    int objectCount() const override { return int(m_keys.size()); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    quintptr rowKey(int row) const override;

private:
    const TSource *m_source = nullptr;
    std::vector<int> m_keys;
    QSet<int> m_shown;
};

// The rules grid of the Copier tab: columns "", "Source master", "Login master", "User master",
// "Source slave", "Login slave", "User slave" and a "Setup" button; one row per rule of the
// working copy whose master account is shown in the master grid and whose slave account in the
// slave grid, in working-copy order. A rule not yet stored has no "Setup" button (its settings
// open once it is stored); a stored rule still disabled is drawn grey until its setup.
class CopierRulesModel final : public ConsoleGridModel
{
    Q_OBJECT

public:
    enum class Column
    {
        Number,
        SourceMaster,
        LoginMaster,
        UserMaster,
        SourceSlave,
        LoginSlave,
        UserSlave,
        Setup,
        ColumnCount
    };

    CopierRulesModel(const std::vector<std::unique_ptr<TSource>> &sources,
                     QObject *parent = nullptr);

    // The rows hold the rules: rebuild (or clear) before any of them is freed.
    void rebuild(const std::vector<TRULES *> &rules, const QSet<int> &masterKeys,
                 const QSet<int> &slaveKeys);
    void clear();
    TRULES *ruleAt(int row) const;
    int rowOf(const TRULES *rule) const;

    int gridColumnCount() const override { return int(Column::ColumnCount); }
    int objectCount() const override { return int(m_rules.size()); }
    QString columnTitle(int column) const override;
    GridCell cell(int row, int column) const override;
    quintptr rowKey(int row) const override;

private:
    const std::vector<std::unique_ptr<TSource>> &m_sources;
    std::vector<TRULES *> m_rules;
};

// Why a copier rule whose stored settings were not read whole (TRULES::ReadWhole) is not opened
// for editing; `rule` names it ("1001 -> 2001").
QString UnreadableRuleText(const QString &rule);
