/*
 * Turns one batch of marked changes into view refreshes, one tick at a time. tick refuses to run
 * while a tick is already in progress, advances the wrapping counter, and stops early until the
 * hooks report the model ready. runSteps groups the batch's symbols, accounts and orders by their
 * source, then walks the hooks' source list in its own order and calls the per-source refresh
 * hooks for each changed source. The order views the changed orders make stale are rebuilt
 * together once at the end, and the counter staggers the debug, log and summary steps.
 */
#include "views/window/refreshdriver.h"

#include "model/order.h"
#include "model/source.h"
#include "model/user.h"

#include <QHash>
#include <QScopedValueRollback>

#include <exception>

namespace {

// ParentOrder wins when set; otherwise ParentOrderbridge, which may also be null.
TSource *orderSource(const TOrderMainNew *order)
{
    return order->ParentOrder ? order->ParentOrder : order->ParentOrderbridge;
}

} // namespace

unsigned ViewsForChangedOrder(const OrderViewState &state, const TSource *source,
                              const TOrderMainNew *order)
{
    // Flags accumulate: an order of the trades source while the Exposure tab is active gives
    // RebuildTradeCaptions | RebuildExposure.
    if (!source || !order)
        return RebuildNone;
    unsigned views = RebuildNone;
    if (source == state.tradesSource)
        views |= RebuildTradeCaptions;
    if (state.sidePanelShown && state.sidePanelSource && orderSource(order) == state.sidePanelSource)
        views |= RebuildSidePanel;
    if (state.activeTab == MainTab::Exposure)
        views |= RebuildExposure;
    if (state.activeTab == MainTab::Trades)
        views |= RebuildTrades;
    if (state.activeTab == MainTab::Connect)
        views |= RebuildConnect;
    return views;
}

bool RefreshDriver::tick(const ChangeBatch &batch)
{
    // A nested call from inside a hook returns false without counting; the rollback clears
    // m_running on every exit.
    if (m_running)
        return false;
    const QScopedValueRollback<bool> running(m_running, true);
    // Count_skeep is a signed 32-bit counter that wraps; unsigned arithmetic keeps that defined.
    m_count = int(unsigned(m_count) + 1u);
    m_lastRebuilds = RebuildNone;
    // Until the model is ready the tick still counts and returns true, with m_lastRebuilds left at
    // none.
    if (!m_hooks.modelReady())
        return true;
    runSteps(batch);
    return true;
}

void RefreshDriver::runSteps(const ChangeBatch &batch)
{
    if (m_count % 3 == 0)
        m_hooks.flushDebugLines();
    if (m_count % 2 == 0)
        m_hooks.insertLogLines();

    // The batch by source; a source counts as changed when it or anything of it was marked.
    QHash<const TSource *, SourceChanges> changed;
    // operator[] inserts an empty entry, so a source marked on its own still counts as changed.
    for (TSource *source : batch.sources)
        changed[source];
    for (const ChangedSymbol &item : batch.symbols) {
        // Symbols without a source, accounts without a Parent and orders without a source are
        // dropped.
        if (item.source)
            changed[item.source].symbols.push_back(item.symbol);
    }
    for (TUserBridge *user : batch.accounts) {
        if (user->Parent)
            changed[user->Parent].accounts.push_back(user);
    }
    for (TOrderMainNew *order : batch.orders) {
        if (TSource *source = orderSource(order))
            changed[source].orders.push_back(order);
    }

    unsigned stale = RebuildNone;
    if (!changed.isEmpty()) {
        // Taken once, so every order in this tick is judged against the same view state.
        const OrderViewState state = m_hooks.orderViewState();
        // A grouped source missing from refreshSources gets no refresh.
        for (const auto &owned : m_hooks.refreshSources()) {
            TSource *source = owned.get();
            const auto found = changed.find(source);
            if (found == changed.end())
                continue;
            const SourceChanges &changes = *found;
            m_hooks.RefreshInfoSourcePrice(source, changes);
            m_hooks.RefreshInfoSource(source);
            m_hooks.RefreshLastPrice(source, changes);
            m_hooks.RefreshUserInfo(source, changes);
            m_hooks.RefreshExposureShort(source);
            m_hooks.refreshOrderTickets(source, changes);
            m_hooks.refreshClearingProfit(source);
            // A copy, since refreshClearingLabels may change the list; refreshAccountsView then
            // sees the changed list.
            std::vector<TUserBridge *> accounts = changes.accounts;
            m_hooks.refreshClearingLabels(source, accounts);
            m_hooks.refreshAccountsView(source, accounts);
            m_hooks.refreshAccountTradesWindow(source, changes);
            for (TOrderMainNew *order : changes.orders) {
                m_hooks.refreshAccountTradesPage(source, order);
                stale |= ViewsForChangedOrder(state, source, order);
            }
        }
    }
    // Many changed orders in one tick rebuild each stale view once.
    if (stale != RebuildNone) {
        // A rebuild that throws is reported as a debug line, and m_lastRebuilds is still set.
        try {
            m_hooks.rebuildOrderViews(stale);
        } catch (const std::exception &failure) {
            m_hooks.debugLine(QStringLiteral("PageControlMainChange_Order  ") +
                              QString::fromUtf8(failure.what()));
        }
        m_lastRebuilds = stale;
    }

    // Runs on every third count, changes or not.
    if (m_count % 3 == 0)
        m_hooks.refreshSummary();
}
