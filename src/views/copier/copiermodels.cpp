/*
 * Supplies the two grid models of the Copier tab. CopierAccountsModel keeps one side's accounts as
 * keys and looks each one up in its source when a cell is drawn. Its set of shown keys feeds
 * CopierRulesModel::rebuild, which keeps only the rules whose master and slave accounts are both
 * on screen. Both models change their rows only inside the callback they hand to rebuildGrid. The
 * rules model holds raw rule pointers, so its owner must rebuild or clear it before any rule is
 * freed.
 */
#include "views/copier/copiermodels.h"

#include "model/rules.h"
#include "model/source.h"
#include "model/user.h"
#include "session/viewfilter.h"

#include <algorithm>

namespace {

// The first account of that key in source order, as the rule's source names are found.
const TUserBridge *accountOfKey(const std::vector<std::unique_ptr<TSource>> &sources, int pkUser)
{
    // Searches every source, not only the rule's own, and stops at the first one that has an
    // account of that key. A key that no source has gives null, which the cell lambdas turn into
    // empty text.
    for (const auto &source : sources) {
        if (const TUserBridge *user = source->GetUserPK(pkUser))
            return user;
    }
    return nullptr;
}

} // namespace

// ---- CopierAccountsModel ---------------------------------------------------------------------

CopierAccountsModel::CopierAccountsModel(QObject *parent) : ConsoleGridModel(parent) {}

void CopierAccountsModel::rebuild(const TSource *source, const ViewingManager &viewer,
                                  const ViewFilter &filter)
{
    // All row state is reset inside the callback, so a null source leaves an empty grid with
    // m_source null rather than the previous rows.
    rebuildGrid([&] {
        m_source = source;
        m_keys.clear();
        m_shown.clear();
        if (!source)
            return;
        std::vector<std::pair<QString, int>> rows;
        for (const auto &user : source->ListUser()) {
            // An account is listed only if the viewing manager controls it and the side's filter
            // lets it through.
            if (user->GetUserInManagerControl(viewer) && !filter.hidesAccount(*user))
                rows.emplace_back(QString::number(user->Login), user->PK_USER);
        }
        // Logins compare as text ("1000" before "999"), as the grid has always sorted them.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // m_keys keeps the sorted row order, and m_shown holds the same keys as a set for the
        // rules model's membership test. stable_sort keeps source order among equal login texts.
        for (const auto &[login, key] : rows) {
            m_keys.push_back(key);
            m_shown.insert(key);
        }
    });
}

TUserBridge *CopierAccountsModel::accountAt(int row) const
{
    // Rows hold only keys, so the account is looked up again here. An account removed since the
    // rebuild yields null, and its cells then stay empty.
    if (!m_source || row < 0 || row >= int(m_keys.size()))
        return nullptr;
    return m_source->GetUserPK(m_keys[size_t(row)]);
}

QString CopierAccountsModel::columnTitle(int column) const
{
    switch (Column(column)) {
    case Column::Number:
        return QString();
    case Column::Login:
        return QStringLiteral("Login");
    case Column::User:
        return QStringLiteral("User");
    case Column::Group:
        return QStringLiteral("Group");
    case Column::ColumnCount:
        break;
    }
    return QString();
}

GridCell CopierAccountsModel::cell(int row, int column) const
{
    GridCell cell;
    // The row-number column is answered before any lookup, so it shows even for a row whose
    // account is gone.
    if (Column(column) == Column::Number) {
        cell.kind = GridCell::Kind::RowNumber;
        return cell;
    }
    const TUserBridge *user = accountAt(row);
    if (!user)
        return cell;
    switch (Column(column)) {
    case Column::Login:
        cell.text = QString::number(user->Login);
        break;
    case Column::User:
        cell.text = user->GetnameUserView();
        break;
    case Column::Group:
        cell.text = user->group_mt4;
        break;
    default:
        break;
    }
    return cell;
}

quintptr CopierAccountsModel::rowKey(int row) const
{
    // The row must be in range, because it is not checked here. The key passes through quint32, so
    // a negative key keeps its 32 bits instead of being sign-extended; for example, -1 becomes
    // 0xFFFFFFFF.
    return quintptr(quint32(m_keys[size_t(row)]));
}

// ---- CopierRulesModel ------------------------------------------------------------------------

CopierRulesModel::CopierRulesModel(const std::vector<std::unique_ptr<TSource>> &sources,
                                   QObject *parent)
    : ConsoleGridModel(parent), m_sources(sources)
{
}

void CopierRulesModel::rebuild(const std::vector<TRULES *> &rules, const QSet<int> &masterKeys,
                               const QSet<int> &slaveKeys)
{
    rebuildGrid([&] {
        m_rules.clear();
        // A rule is kept only when its master key is among the master grid's shown keys and its
        // slave key is among the slave grid's. The order of `rules` is kept.
        for (TRULES *rule : rules) {
            if (masterKeys.contains(rule->PK_MASTER) && slaveKeys.contains(rule->PK_SLAVE))
                m_rules.push_back(rule);
        }
    });
}

void CopierRulesModel::clear()
{
    rebuildGrid([&] { m_rules.clear(); });
}

TRULES *CopierRulesModel::ruleAt(int row) const
{
    // Out-of-range rows, including -1 when no cell is current, give null.
    return row >= 0 && row < int(m_rules.size()) ? m_rules[size_t(row)] : nullptr;
}

int CopierRulesModel::rowOf(const TRULES *rule) const
{
    const auto it = std::find(m_rules.begin(), m_rules.end(), rule);
    // This is a linear search by pointer. It returns -1 when the rule is not among the shown rows,
    // for example when rebuild filtered it out.
    return it == m_rules.end() ? -1 : int(it - m_rules.begin());
}

QString CopierRulesModel::columnTitle(int column) const
{
    switch (Column(column)) {
    case Column::Number:
        return QString();
    case Column::SourceMaster:
        return QStringLiteral("Source master");
    case Column::LoginMaster:
        return QStringLiteral("Login master");
    case Column::UserMaster:
        return QStringLiteral("User master");
    case Column::SourceSlave:
        return QStringLiteral("Source slave");
    case Column::LoginSlave:
        return QStringLiteral("Login slave");
    case Column::UserSlave:
        return QStringLiteral("User slave");
    case Column::Setup:
        return QString();
    case Column::ColumnCount:
        break;
    }
    return QString();
}

GridCell CopierRulesModel::cell(int row, int column) const
{
    GridCell cell;
    const TRULES *rule = ruleAt(row);
    // Row numbers are answered before the rule check, so they show even when the row has no rule.
    if (Column(column) == Column::Number) {
        cell.kind = GridCell::Kind::RowNumber;
        return cell;
    }
    if (!rule)
        return cell;
    // A cell is grey only when its rule is stored and its ENABLED field is non-zero. A rule not
    // yet stored keeps the default colour.
    if (rule->PK_RULES != TRULES::NotStored && rule->ENABLED != 0)
        cell.foreground = QColor(Qt::gray);
    // A missing account shows as empty text rather than stopping the cell.
    const auto login = [](const TUserBridge *user) {
        return user ? QString::number(user->Login) : QString();
    };
    const auto name = [](const TUserBridge *user) {
        return user ? user->GetnameUserView() : QString();
    };
    switch (Column(column)) {
    case Column::SourceMaster:
        cell.text = rule->GetMaster(m_sources);
        break;
    case Column::LoginMaster:
        cell.text = login(accountOfKey(m_sources, rule->PK_MASTER));
        break;
    case Column::UserMaster:
        cell.text = name(accountOfKey(m_sources, rule->PK_MASTER));
        break;
    case Column::SourceSlave:
        cell.text = rule->GetSlave(m_sources);
        break;
    case Column::LoginSlave:
        cell.text = login(accountOfKey(m_sources, rule->PK_SLAVE));
        break;
    case Column::UserSlave:
        cell.text = name(accountOfKey(m_sources, rule->PK_SLAVE));
        break;
    case Column::Setup:
        // Only a stored rule gets a clickable cell; an unstored one shows plain text. The view's
        // button handler keys on the same NotStored test.
        if (rule->PK_RULES == TRULES::NotStored) {
            cell.text = QStringLiteral("not saved");
        } else {
            cell.kind = GridCell::Kind::Button;
            cell.text = QStringLiteral("Setup");
        }
        break;
    default:
        break;
    }
    return cell;
}

quintptr CopierRulesModel::rowKey(int row) const
{
    // The rule's address is the row key, so it names the same rule across rebuilds for as long as
    // the rule lives. The row must be in range.
    return quintptr(m_rules[size_t(row)]);
}

QString UnreadableRuleText(const QString &rule)
{
    return QStringLiteral("The stored settings of copier rule %1 could not be read whole, so they "
                          "are not opened: saving would replace them with the part that was read. "
                          "Mend the rule's stored text first.")
        .arg(rule);
}
