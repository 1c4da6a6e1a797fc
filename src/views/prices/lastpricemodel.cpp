/*
 * Lists one source's symbols that pass a price filter, one row per symbol pointer, with a hash
 * from pointer to row. The hash is rebuilt whenever the row order changes (fill, permuteRows), so
 * rowOf and refreshSymbol find a symbol after sorting. Cells read the symbol live on every call.
 * Delay is measured against m_now, and the optional stale callback colours a row with its alarm
 * colour.
 */
#include "views/prices/lastpricemodel.h"

#include "model/source.h"
#include "model/symbol.h"

#include <limits>

// No filter shows everything. A symbol never modified is shown unless onlyRealSymbol is set. A
// priced one is shown only if its name ends with the non-empty suffix, ignoring case: with ".m",
// "EURUSD.M" is shown and "EURUSD" is not.
bool LastPriceShows(const std::optional<PriceFilterChoice> &filter, const QString &name,
                    bool priced)
{
    if (!filter)
        return true;
    if (!priced)
        return !filter->onlyRealSymbol;
    return !filter->suff.isEmpty() && name.endsWith(filter->suff, Qt::CaseInsensitive);
}

QString ExecutionText(int exeMode)
{
    // Modes outside 0 to 2 give an empty cell.
    switch (exeMode) {
    case 0:
        return QStringLiteral("Request");
    case 1:
        return QStringLiteral("Instant");
    case 2:
        return QStringLiteral("Market");
    default:
        return {};
    }
}

QString ContractText(double contract)
{
    // No decimals, so 100000.0 shows as "100000".
    return QString::number(contract, 'f', 0);
}

LastPriceModel::LastPriceModel(QObject *parent) : ConsoleGridModel(parent) {}

void LastPriceModel::setAlarmState(std::function<bool(const TSymbolSource *)> stale)
{
    // An empty function turns off the colouring, because cell tests it before calling.
    m_stale = std::move(stale);
}

void LastPriceModel::fill(const TSource *source, const std::optional<PriceFilterChoice> &filter)
{
    rebuildGrid([&] {
        m_source = source;
        m_rows.clear();
        if (source) {
            for (const auto &symbol : source->ListSymbol()) {
                // A symbol counts as priced once time_last_modif is above 0.
                if (LastPriceShows(filter, symbol->Name_many, symbol->time_last_modif > 0))
                    m_rows.push_back(symbol.get());
            }
        }
        // The index is rebuilt inside the rebuild, before views read the rows again.
        reindex();
    });
}

void LastPriceModel::clear()
{
    // A null source empties the grid; the filter does not matter then.
    fill(nullptr, std::nullopt);
}

void LastPriceModel::refreshSymbols(const std::vector<TSymbolSource *> &symbols)
{
    for (const TSymbolSource *symbol : symbols)
        refreshSymbol(symbol);
}

void LastPriceModel::refreshSymbol(const TSymbolSource *symbol)
{
    // Symbols without a row, such as filtered-out ones, get a negative row and are skipped.
    const int row = rowOf(symbol);
    if (row >= 0)
        refreshRows(row, row);
}

TSymbolSource *LastPriceModel::symbolAt(int row) const
{
    return row >= 0 && row < objectCount() ? m_rows[std::size_t(row)] : nullptr;
}

QString LastPriceModel::columnTitle(int column) const
{
    switch (Column(column)) {
    case Column::Number:
        return QString();
    case Column::Symbol:
        return QStringLiteral("Symbol");
    case Column::Type:
        return QStringLiteral("Type");
    case Column::Bid:
        return QStringLiteral("Bid");
    case Column::Ask:
        return QStringLiteral("Ask");
    case Column::Delay:
        return QStringLiteral("Delay");
    case Column::Set:
        return QStringLiteral("Set");
    case Column::Contract:
        return QStringLiteral("Contract");
    case Column::Execution:
        return QStringLiteral("Execution");
    case Column::ColumnCount:
        break;
    }
    return {};
}

GridCell LastPriceModel::cell(int row, int column) const
{
    GridCell cell;
    // Out-of-range rows give an empty cell, because symbolAt returns nullptr for them.
    const TSymbolSource *symbol = symbolAt(row);
    if (!symbol)
        return cell;
    switch (Column(column)) {
    case Column::Number:
        cell.kind = GridCell::Kind::RowNumber;
        break;
    case Column::Symbol:
        cell.text = symbol->Name_many;
        break;
    case Column::Type:
        cell.text = symbol->Name_Group;
        break;
    case Column::Bid:
        cell.text = symbol->GetValue(symbol->value_1);
        break;
    case Column::Ask:
        cell.text = symbol->GetValue(symbol->value_2);
        break;
    case Column::Delay:
        cell.text = symbol->GetTimeLastModif(m_now);
        break;
    case Column::Set:
        cell.text = symbol->GetSetAlarm();
        break;
    case Column::Contract:
        cell.text = ContractText(symbol->val_contract);
        break;
    case Column::Execution:
        cell.text = ExecutionText(symbol->Exe_mode);
        break;
    case Column::ColumnCount:
        break;
    }
    // The background is set only when the callback reports the symbol stale; its colour comes from
    // the alarm's ColorAlert through WindowsColor.
    if (m_stale && m_stale(symbol))
        cell.background = WindowsColor(symbol->GetAlarm().ColorAlert);
    return cell;
}

QVariant LastPriceModel::sortValue(int row, int column) const
{
    const TSymbolSource *symbol = symbolAt(row);
    if (!symbol)
        return {};
    switch (Column(column)) {
    case Column::Number:
        return row;
    case Column::Bid:
        return symbol->value_1;
    case Column::Ask:
        return symbol->value_2;
    case Column::Contract:
        return symbol->val_contract;
    case Column::Delay:
        // The age in seconds; a symbol that never ticked is older than any.
        if (symbol->time_last_modif == 0)
            return std::numeric_limits<qlonglong>::max();
        // Example: m_now 1000 and a last change at 940 give 60.
        return qlonglong(m_now - symbol->time_last_modif);
    default:
        return ConsoleGridModel::sortValue(row, column);
    }
}

quintptr LastPriceModel::rowKey(int row) const
{
    // The symbol pointer is the key, so a row keeps its key across sorts; out-of-range rows give
    // 0.
    return quintptr(symbolAt(row));
}

// order[i] is the old index of the row that moves to position i: {2, 0, 1} puts old row 2 first.
// The index then follows the new order.
void LastPriceModel::permuteRows(const std::vector<int> &order)
{
    std::vector<TSymbolSource *> rows;
    rows.reserve(order.size());
    for (int old : order)
        rows.push_back(m_rows[std::size_t(old)]);
    m_rows = std::move(rows);
    reindex();
}

void LastPriceModel::reindex()
{
    m_rowOf.clear();
    m_rowOf.reserve(qsizetype(m_rows.size()));
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rowOf.insert(m_rows[i], int(i));
}
