/*
 * Builds and keeps the rows of the Exposure grid. The open sell and buy orders of one source are
 * grouped into lines by symbol name and side. Each line sums volume, volume-weighted open price
 * and profit, and the same figures of the orders' clearing counterparts. The free functions decide
 * which accounts and orders count, compute and format a line's figures, and pick the orders a send
 * press takes. ExposureBook owns the lines and maps each counted order to its line and index
 * through m_slots. Order changes, ticks and removals only mark lines stale, so settle() recomputes
 * just those; adoptFresh() and removeLine() then add and drop rows, which rebuild() does itself.
 */
#include "views/exposure/exposurerows.h"

#include "foundation/texts.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/actionrights.h"
#include "session/viewfilter.h"

#include <algorithm>
#include <cmath>

namespace {

// Picks the order's account's source when the account has one, else ParentOrder, else
// ParentOrderbridge; null when all three are unset.
const TSource *ownerSource(const TOrderMainNew &order)
{
    if (order.user_order && order.user_order->Parent)
        return order.user_order->Parent;
    return order.ParentOrder ? order.ParentOrder : order.ParentOrderbridge;
}

// Whether a tick of `ticked` moves profits of orders on `symbol`: its own prices, or those of
// the symbol that converts its quote currency to dollars (USDxxx or xxxUSD).
bool tickMoves(const QString &symbol, const QString &ticked)
{
    if (symbol.compare(ticked, Qt::CaseInsensitive) == 0)
        return true;
    // Only names of six or more characters have a quote part at positions 3 to 5, and only
    // six-character tickers can be USDxxx or xxxUSD; anything else matches only by equal name.
    if (symbol.size() < 6 || ticked.size() != 6)
        return false;
    const QString quote = symbol.mid(3, 3);
    const QLatin1String usd("USD");
    // Example: for an EURJPY line the quote is JPY, so a USDJPY tick marks it stale, as would a
    // JPYUSD tick.
    return (ticked.startsWith(usd, Qt::CaseInsensitive) &&
            ticked.endsWith(quote, Qt::CaseInsensitive)) ||
           (ticked.startsWith(quote, Qt::CaseInsensitive) &&
            ticked.endsWith(usd, Qt::CaseInsensitive));
}

} // namespace

bool ExposureWalksAccount(const ExposureRules &rules, const TUserBridge &account)
{
    if (!rules.rights)
        return false;
    if (const TSource *source = account.Parent) {
        if (const GroupMT4Directory *groups = source->GroupsMT4();
            groups && !account.group_mt4.isEmpty()) {
            // A group the directory does not know (key below 0), or one with no Show value, leaves
            // the account walked; only an explicit false hides it.
            const int key = groups->GroupKey(account.group_mt4);
            if (key >= 0 && !groups->Show(key).value_or(true))
                return false;
        }
    }
    if (!ActionRights::SeesAccount(*rules.rights, &account))
        return false;
    return !rules.filter || !rules.filter->hidesAccount(account);
}

bool ExposureCountsOrder(const ExposureRules &rules, const TOrderMainNew &order)
{
    if (!rules.rights)
        return false;
    // Every other order type is turned away here, before the filter is asked.
    if (order.TypeOrder != ORDER_SELL_BRIDGE && order.TypeOrder != ORDER_BUY_BRIDGE)
        return false;
    if (rules.filter && rules.filter->hidesOrder(order))
        return false;
    // The counterpart's source comes from ownerSource, so a counterpart without an account is
    // matched through ParentOrder or ParentOrderbridge.
    if (rules.clearing) {
        const TOrderMainNew *cover = order.Order_CL;
        return cover && ownerSource(*cover) == rules.clearing &&
               ActionRights::SeesAccount(*rules.rights, cover->user_order);
    }
    // An AB_COPYER value outside these four cases counts nothing.
    switch (order.AB_COPYER) {
    case A_TYPE:
        return rules.aCopy;
    case B_TYPE:
        return rules.bCopy;
    case A_TYPE_MOVE:
    case B_TYPE_MOVE:
        return true;
    }
    return false;
}

ExposureFigures ExposureFiguresOf(const std::vector<TOrderMainNew *> &orders,
                                  const TSymbolSource *symbol, int side)
{
    ExposureFigures figures;
    double volumePrice = 0;
    double priceSum = 0;
    double volumePriceCH = 0;
    double priceSumCH = 0;
    // One pass sums volume, volume times open price and the plain sum of open prices, both for the
    // orders and for their counterparts.
    for (const TOrderMainNew *order : orders) {
        const double volume = order->ValueOrder;
        figures.value += volume;
        volumePrice += volume * order->PriceOpen;
        priceSum += order->PriceOpen;
        figures.profit += order->Profit();
        ++figures.count;
        // Only covered orders add to the CH sums, so countCH never exceeds count and priceOpenCH
        // averages the counterparts alone.
        if (const TOrderMainNew *cover = order->Order_CL) {
            const double coverVolume = cover->ValueOrder;
            figures.valueCH += coverVolume;
            volumePriceCH += coverVolume * cover->PriceOpen;
            priceSumCH += cover->PriceOpen;
            figures.profitCH += cover->Profit();
            ++figures.countCH;
        }
    }
    // Example: 100000 at 1.1000 and 300000 at 1.1200 give (110000 + 336000) / 400000 = 1.1150;
    // volumes summing to 0 use the plain mean, and no orders give 0.
    const auto average = [](double weighted, double volume, double plain, int count) {
        if (volume != 0)
            return weighted / volume;
        return count > 0 ? plain / count : 0.0;
    };
    figures.priceOpen = average(volumePrice, figures.value, priceSum, figures.count);
    figures.priceOpenCH = average(volumePriceCH, figures.valueCH, priceSumCH, figures.countCH);
    if (symbol) {
        figures.hasSymbol = true;
        figures.decimals = symbol->count_decimal;
        figures.pipSize = ExposurePipSize(symbol->count_decimal, symbol->Lever_round);
        // Any side other than sell takes value_1.
        figures.priceClose = side == ORDER_SELL_BRIDGE ? symbol->value_2 : symbol->value_1;
    }
    return figures;
}

QString ExposureSideText(int side)
{
    if (side == ORDER_SELL_BRIDGE)
        return QStringLiteral("Sell");
    if (side == ORDER_BUY_BRIDGE)
        return QStringLiteral("Buy");
    return QString();
}

QString ExposureAmountText(double amount)
{
    return FloatText2(amount);
}

QString ExposurePriceText(double price, int decimals)
{
    // Clamping and zeroing non-finite prices keep the text parseable as a number, which
    // ExposurePipsText relies on. Example: 0.123456789 with 10 decimals is first 0.12345679, then
    // "0.1234567900".
    decimals = std::clamp(decimals, 0, 10);
    if (!std::isfinite(price))
        price = 0;
    // Eight significant digits first, then the symbol's decimals (zeros where the eight ran out).
    double shown = QString::number(price, 'g', 8).toDouble();
    if (shown == 0)
        shown = 0; // no "-0.00000"
    return QString::number(shown, 'f', decimals);
}

double ExposurePipSize(int digits, double step)
{
    // Fractional quotes (3 and 5 decimals) carry one digit beyond the pip.
    return digits == 3 || digits == 5 ? 10 * step : step;
}

QString ExposurePipsText(const ExposureFigures &figures)
{
    // The negated comparisons also turn away NaN, which compares false with 0.
    if (!figures.hasSymbol || !(figures.pipSize > 0) || !(figures.priceClose > 0) ||
        !(figures.priceOpen > 0))
        return QStringLiteral("*****");
    // Both prices go through their shown text, so the pips agree with the prices on screen.
    const double close = ExposurePriceText(figures.priceClose, figures.decimals).toDouble();
    const double open = ExposurePriceText(figures.priceOpen, figures.decimals).toDouble();
    // The prices hold few decimals but their binary quotient does not: take it to a millionth
    // of a pip first, so that a distance of exactly half a pip is a half.
    const double pips = std::round((close - open) / figures.pipSize * 1e6) / 1e6;
    // Example: pip 0.0001, close 1.10005, open 1.10000; the quotient may come out as 0.4999999…,
    // is taken to 0.5, and nearbyint in the default rounding mode gives 0.
    return QString::number(qint64(std::nearbyint(pips)));
}

double ExposureLots(const std::vector<TOrderMainNew *> &orders)
{
    double lots = 0;
    for (const TOrderMainNew *order : orders) {
        const double contract = order->ContractSize();
        // Example: 250000 units with a contract of 100000 add 2.5 lots; a contract of 0 or less
        // adds none instead of dividing by it.
        lots += contract > 0 ? order->ValueOrder / contract : 0;
    }
    return lots;
}

// ---- ExposureBook ---------------------------------------------------------------------------

void ExposureBook::setSource(const TSource *source)
{
    // Lines, fresh lines, keys, slots and pending rechecks all go, so nothing points into the old
    // source's orders.
    m_source = source;
    clearLines();
}

void ExposureBook::clearLines()
{
    m_lines.clear();
    m_fresh.clear();
    m_byKey.clear();
    m_slots.clear();
    m_recheck.clear();
}

int ExposureBook::rowOf(const ExposureKey &key) const
{
    const ExposureLine *line = m_byKey.value(key);
    if (!line)
        return -1;
    // The hash finds the line, but its row needs a linear scan, as rows move with permute() and
    // removeLine(); a fresh line, mapped but not yet in m_lines, gives -1.
    for (std::size_t row = 0; row < m_lines.size(); ++row) {
        if (m_lines[row].get() == line)
            return int(row);
    }
    return -1;
}

const TSymbolSource *ExposureBook::symbolOf(const ExposureKey &key) const
{
    return m_source ? m_source->GetSymbol(key.symbol) : nullptr;
}

const ExposureLine *ExposureBook::lineOf(const TOrderMainNew *order) const
{
    const auto found = m_slots.constFind(order);
    return found == m_slots.constEnd() ? nullptr : found->line;
}

ExposureLine *ExposureBook::lineFor(const ExposureKey &key)
{
    if (ExposureLine *line = m_byKey.value(key))
        return line;
    // A new key gets a fresh line outside the rows until adoptFresh(); it is mapped at once, so
    // later orders of that key join it.
    m_fresh.push_back(std::make_unique<ExposureLine>(key));
    ExposureLine *line = m_fresh.back().get();
    m_byKey.insert(key, line);
    return line;
}

void ExposureBook::place(TOrderMainNew *order, ExposureLine *line)
{
    // The slot records the index the order takes in the line's vector, which unplace() uses to
    // remove it without a search.
    m_slots.insert(order, Slot{line, line->m_orders.size()});
    line->m_orders.push_back(order);
    line->m_stale = true;
}

void ExposureBook::unplace(const TOrderMainNew *order)
{
    const auto found = m_slots.find(order);
    if (found == m_slots.end())
        return;
    ExposureLine *line = found->line;
    const std::size_t at = found->at;
    m_slots.erase(found);
    // The last order takes the freed place, so a removal costs the same in any line.
    TOrderMainNew *last = line->m_orders.back();
    line->m_orders.pop_back();
    // Example: orders [a, b, c], removing a at 0: c moves to index 0 and its slot says 0, leaving
    // [c, b]; removing the last order only pops it.
    if (last != order) {
        line->m_orders[at] = last;
        m_slots[last].at = at;
    }
    line->m_stale = true;
}

bool ExposureBook::counts(const TOrderMainNew &order) const
{
    const TUserBridge *account = order.user_order;
    // An order without an account never counts; one counts only when it is open, its account
    // belongs to the book's source and both rule checks pass.
    return m_source && account && account->Parent == m_source && order.IsOpen() &&
           ExposureWalksAccount(m_rules, *account) && ExposureCountsOrder(m_rules, order);
}

void ExposureBook::recompute(ExposureLine &line) const
{
    line.m_figures = ExposureFiguresOf(line.m_orders, symbolOf(line.m_key), line.m_key.side);
    line.m_counterpartSymbols.clear();
    for (const TOrderMainNew *order : line.m_orders) {
        const TOrderMainNew *cover = order->Order_CL;
        if (!cover)
            continue;
        // Each distinct pair of counterpart source and symbol is kept once, found by a linear
        // search, for symbolsTicked() to tell which ticks move the CH profits.
        const std::pair<const TSource *, QString> dependency(ownerSource(*cover), cover->InfoMany);
        if (std::find(line.m_counterpartSymbols.begin(), line.m_counterpartSymbols.end(),
                      dependency) == line.m_counterpartSymbols.end())
            line.m_counterpartSymbols.push_back(dependency);
    }
    line.m_stale = false;
}

void ExposureBook::rebuild()
{
    // Shown lines keep their objects and rows: they are emptied and mapped again, while fresh
    // lines of earlier incremental calls are dropped, so the pass refills or empties them.
    m_fresh.clear();
    m_byKey.clear();
    for (const auto &line : m_lines) {
        line->m_orders.clear();
        line->m_stale = true;
        m_byKey.insert(line->m_key, line.get());
    }
    m_slots.clear();
    m_recheck.clear();
    if (m_source && m_rules.rights) {
        // One hash lookup per order; consecutive orders of one account often share a line.
        ExposureLine *last = nullptr;
        for (const auto &account : m_source->ListUser()) {
            if (!ExposureWalksAccount(m_rules, *account))
                continue;
            for (const auto &owned : account->ListOrderUser()) {
                TOrderMainNew *order = owned.get();
                if (!ExposureCountsOrder(m_rules, *order))
                    continue;
                // The last line is reused while consecutive orders share side and symbol;
                // otherwise lineFor() finds or creates one.
                if (!last || last->m_key.side != int(order->TypeOrder) ||
                    last->m_key.symbol != order->InfoMany)
                    last = lineFor(ExposureKey{order->InfoMany, int(order->TypeOrder)});
                place(order, last);
            }
        }
    }
    // Every line is recomputed here, not only the stale ones.
    for (const auto &line : m_lines)
        recompute(*line);
    for (const auto &line : m_fresh)
        recompute(*line);
    // Adopting first appends the new lines after the kept rows; emptyRows() lists rows last first,
    // so removing them in that order keeps the remaining row numbers right.
    adoptFresh();
    for (const int row : emptyRows())
        removeLine(row);
}

void ExposureBook::orderChanged(TOrderMainNew *order)
{
    if (!order || !m_source)
        return;
    if (counts(*order)) {
        const ExposureKey key{order->InfoMany, int(order->TypeOrder)};
        const auto found = m_slots.constFind(order);
        // An order staying on its line only marks the line stale; a new order, or one whose symbol
        // or side changed, moves to its key's line, unplace() doing nothing for an order not
        // placed.
        if (found != m_slots.constEnd() && found->line->m_key == key) {
            found->line->m_stale = true;
        } else {
            unplace(order);
            place(order, lineFor(key));
        }
    } else {
        // An order that is closed or no longer passes the rules leaves its line.
        unplace(order);
    }
    // A clearing order tells about the client order it covers.
    TOrderMainNew *covered = order->Order_CL;
    // The call for the covered order stops here, because that order's own source is m_source, so
    // the recursion goes one level deep.
    if (covered && covered != order && ownerSource(*order) != m_source &&
        ownerSource(*covered) == m_source)
        orderChanged(covered);
}

void ExposureBook::symbolsTicked(const TSource *source, const std::vector<TSymbolSource *> &symbols)
{
    if (!m_source || symbols.empty())
        return;
    QStringList names;
    names.reserve(qsizetype(symbols.size()));
    for (const TSymbolSource *symbol : symbols)
        names.append(symbol->Name_many);
    const auto touch = [&](ExposureLine &line) {
        // Lines already stale are skipped, and a line stops being checked at its first match.
        if (line.m_stale)
            return;
        for (const QString &name : std::as_const(names)) {
            // Ticks of the book's own source move the line's own profits; ticks of any source move
            // it when they match a counterpart's source and symbol.
            if (source == m_source && tickMoves(line.m_key.symbol, name)) {
                line.m_stale = true;
                return;
            }
            for (const auto &[coverSource, coverSymbol] : line.m_counterpartSymbols) {
                if (coverSource == source && tickMoves(coverSymbol, name)) {
                    line.m_stale = true;
                    return;
                }
            }
        }
    };
    // Fresh lines are touched too, since settle() recomputes them before they are adopted.
    for (const auto &line : m_lines)
        touch(*line);
    for (const auto &line : m_fresh)
        touch(*line);
}

void ExposureBook::orderRemoved(const TOrderMainNew *order)
{
    if (!m_source || !order)
        return;
    // The order leaves its line and the pending rechecks at once, as it is about to be freed; only
    // other orders get queued.
    unplace(order);
    m_recheck.remove(const_cast<TOrderMainNew *>(order));
    // Orders it covered, or that covered it, lose their counterpart once it is gone.
    const auto recheck = [this, order](TOrderMainNew *other) {
        if (other && other != order && m_slots.contains(other))
            m_recheck.insert(other);
    };
    // Both directions are looked at: the order it covered and the orders PartnersOf returns, each
    // queued only while still placed in the book.
    recheck(order->Order_CL);
    if (SourceList *list = m_source->List()) {
        for (TOrderMainNew *partner : list->PartnersOf(order))
            recheck(partner);
    }
}

void ExposureBook::accountRemoved(const TUserBridge *account)
{
    if (!m_source || !account)
        return;
    // Each order goes through orderRemoved(), so its counterparts are queued too.
    for (const auto &order : account->ListOrderUser())
        orderRemoved(order.get());
}

void ExposureBook::sourceRemoved(const TSource *source)
{
    if (!m_source || !source)
        return;
    // Losing the book's own source empties the book through setSource(nullptr).
    if (source == m_source) {
        setSource(nullptr);
        return;
    }
    // For another source, orders covered on it are queued, as their Order_CL is about to go, and
    // its pairs leave every line's tick dependencies so ticks are never compared against it.
    const auto recheck = [&](ExposureLine &line) {
        for (TOrderMainNew *order : line.m_orders) {
            if (order->Order_CL && ownerSource(*order->Order_CL) == source)
                m_recheck.insert(order);
        }
        std::erase_if(line.m_counterpartSymbols,
                      [source](const auto &dependency) { return dependency.first == source; });
    };
    for (const auto &line : m_lines)
        recheck(*line);
    for (const auto &line : m_fresh)
        recheck(*line);
}

std::vector<const ExposureLine *> ExposureBook::settle()
{
    // Swapping the set out empties m_recheck in one step; each queued order is then handled as a
    // change, so it may stay, move line or leave the book.
    const QSet<TOrderMainNew *> recheck = std::exchange(m_recheck, {});
    for (TOrderMainNew *order : recheck) {
        if (const auto found = m_slots.constFind(order); found != m_slots.constEnd())
            found->line->m_stale = true;
        orderChanged(order);
    }
    std::vector<const ExposureLine *> recomputed;
    // Only shown lines are reported, for the grid to repaint their rows; fresh lines are
    // recomputed as well but have no row yet.
    for (const auto &line : m_lines) {
        if (line->m_stale) {
            recompute(*line);
            recomputed.push_back(line.get());
        }
    }
    for (const auto &line : m_fresh) {
        if (line->m_stale)
            recompute(*line);
    }
    return recomputed;
}

std::vector<int> ExposureBook::emptyRows() const
{
    std::vector<int> rows;
    // Walking from the last row down gives the rows last first, so removing them in turn never
    // shifts a row still to be removed.
    for (int row = lineCount() - 1; row >= 0; --row) {
        if (m_lines[std::size_t(row)]->m_orders.empty())
            rows.push_back(row);
    }
    return rows;
}

int ExposureBook::freshCount() const
{
    return int(std::count_if(m_fresh.begin(), m_fresh.end(),
                             [](const auto &line) { return !line->m_orders.empty(); }));
}

void ExposureBook::adoptFresh()
{
    for (auto &line : m_fresh) {
        // A fresh line left empty is dropped and its key unmapped; m_slots holds none of its
        // orders, so it needs no change.
        if (line->m_orders.empty())
            m_byKey.remove(line->m_key);
        else
            m_lines.push_back(std::move(line));
    }
    m_fresh.clear();
}

void ExposureBook::removeLine(int row)
{
    const auto at = m_lines.begin() + row;
    // Any remaining orders lose their slots so lineOf() never names a freed line; rows after it
    // move up by one.
    for (const TOrderMainNew *order : (*at)->m_orders)
        m_slots.remove(order);
    m_byKey.remove((*at)->m_key);
    m_lines.erase(at);
}

void ExposureBook::permute(const std::vector<int> &order)
{
    std::vector<std::unique_ptr<ExposureLine>> lines;
    lines.reserve(order.size());
    // Example: order {2, 0, 1} puts old row 2 first, then rows 0 and 1.
    for (const int from : order)
        lines.push_back(std::move(m_lines[std::size_t(from)]));
    m_lines = std::move(lines);
}

// ---- sending ----------------------------------------------------------------------------------

bool ExposureSentOrders::isWaiting(const TOrderMainNew &order, std::int64_t nowMs) const
{
    const auto found = m_sent.constFind(&order);
    // Example: marked at 1000 with a 30000 wait, the order waits through 31000 inclusive and can
    // go again from 31001, or at once when a cover appears.
    return found != m_sent.constEnd() && !order.Order_CL && nowMs - *found <= m_waitMs;
}

std::vector<TOrderMainNew *>
ExposureOrdersToSend(const ExposureLine &line, const ExposureSentOrders &sent, std::int64_t nowMs)
{
    std::vector<TOrderMainNew *> orders;
    for (TOrderMainNew *order : line.orders()) {
        if (!order->Order_CL && !sent.isWaiting(*order, nowMs))
            orders.push_back(order);
    }
    // Sorting by IdentOrder sends them in ident order, whatever order unplace() left in the line.
    std::sort(orders.begin(), orders.end(), [](const TOrderMainNew *a, const TOrderMainNew *b) {
        return a->IdentOrder < b->IdentOrder;
    });
    return orders;
}

QString ExposureSendQuestion(const ExposureKey &key, int orders, double lots)
{
    // Example: an EURUSD buy line with 2 orders of 0.5 lots in all gives "Send EURUSD Buy to
    // clearing at market: 2 orders, 0.50 lots?".
    return QStringLiteral("Send %1 %2 to clearing at market: %3 %4, %5 lots?")
        .arg(key.symbol, ExposureSideText(key.side))
        .arg(orders)
        .arg(orders == 1 ? QStringLiteral("order") : QStringLiteral("orders"),
             ExposureAmountText(lots));
}
