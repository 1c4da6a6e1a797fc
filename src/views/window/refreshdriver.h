#pragma once

#include "model/changefeed.h"
#include "views/window/tabrules.h"

#include <QString>

#include <memory>
#include <vector>

// What one source brings to a refresh tick: its symbols whose price changed, its accounts whose
// money figures changed (ListRefreshUser) and its changed orders (ListRefreshOrder), each once,
// in the order they were first marked.
struct SourceChanges
{
    std::vector<TSymbolSource *> symbols;
    std::vector<TUserBridge *> accounts;
    std::vector<TOrderMainNew *> orders;
};

// Views that changed orders make stale; a tick rebuilds each of them at most once.
enum OrderViewRebuild : unsigned {
    RebuildNone = 0,
    RebuildTradeCaptions = 1u << 0, // order counts in the Trades sub-tab captions
    RebuildSidePanel = 1u << 1,
    RebuildExposure = 1u << 2,
    RebuildTrades = 1u << 3, // the active Trades sub-tab
    RebuildConnect = 1u << 4, // every source's row of the connections grid
};

// What decides which views a changed order touches.
struct OrderViewState
{
    const TSource *tradesSource = nullptr;    // FormTrademainSrc
    const TSource *sidePanelSource = nullptr; // FormTradeorder
    bool sidePanelShown = false;
    MainTab activeTab = MainTab::Count;
};

// The views a changed order makes stale (PageControlMainChange_Order); none without a source
// or an order.
unsigned ViewsForChangedOrder(const OrderViewState &state, const TSource *source,
                              const TOrderMainNew *order);

// The hooks of one refresh tick, one per step, in the order the tick calls them. The window
// implements them; tests record them.
class RefreshHooks
{
public:
    virtual ~RefreshHooks() = default;

    // ListSource exists and no load is running: only then does a tick read the model.
    virtual bool modelReady() const = 0;
    // ListSource, in list order.
    virtual const std::vector<std::unique_ptr<TSource>> &refreshSources() const = 0;

    // Every third tick: the Debug tab takes its queued lines (unless "Refresh stop").
    virtual void flushDebugLines() = 0;
    // Every second tick: the Log tab takes the queued server log lines (InsertLogMainList).
    virtual void insertLogLines() = 0;

    // Per changed source, in ListSource order.
    virtual void RefreshInfoSourcePrice(TSource *source, const SourceChanges &changes) = 0;
    virtual void RefreshInfoSource(TSource *source) = 0;
    virtual void RefreshLastPrice(TSource *source, const SourceChanges &changes) = 0;
    virtual void RefreshUserInfo(TSource *source, const SourceChanges &changes) = 0;
    virtual void RefreshExposureShort(TSource *source) = 0;
    virtual void refreshOrderTickets(TSource *source, const SourceChanges &changes) = 0;
    virtual void refreshClearingProfit(TSource *source) = 0;
    // Shows the side panel's balance, equity and margin for the accounts of the side panel's
    // source, walking `accounts` last to first, and takes those accounts out of the list.
    virtual void refreshClearingLabels(TSource *source, std::vector<TUserBridge *> &accounts) = 0;
    // The accounts left over by refreshClearingLabels, for the Accounts tab.
    virtual void refreshAccountsView(TSource *source,
                                     const std::vector<TUserBridge *> &accounts) = 0;
    virtual void refreshAccountTradesWindow(TSource *source, const SourceChanges &changes) = 0;
    // Per changed order, before its views are marked stale (the account trades window's page).
    virtual void refreshAccountTradesPage(TSource *source, TOrderMainNew *order) = 0;

    // What ViewsForChangedOrder needs; asked once per tick.
    virtual OrderViewState orderViewState() const = 0;
    // The stale views, once per tick after every source; `views` is a set of OrderViewRebuild.
    virtual void rebuildOrderViews(unsigned views) = 0;
    // Every third tick: the summary strip (RefreshHeadValuePL, RefreshHeadValueLot).
    virtual void refreshSummary() = 0;

    // A line for the Debug tab (a failing rebuild is written there and the tick goes on).
    virtual void debugLine(const QString &text) = 0;
};

// The refresh cycle's tick (TimerView) over the change feed's batches: the step order and
// cadence of the window's refresh, without widgets. Ticks never overlap: a tick asked for while
// one runs (a hook that pumps events) is refused.
class RefreshDriver final
{
public:
    explicit RefreshDriver(RefreshHooks &hooks) : m_hooks(hooks) {}

    // One tick over what the feed handed out since the last one. False when it was refused
    // because a tick is running.
    bool tick(const ChangeBatch &batch);

    // Count_skeep: incremented on every tick, also while the model is not ready (wraps as a
    // signed 32-bit counter would).
    int Count_skeep() const { return m_count; }
    // Rebuilds done by the last tick, as OrderViewRebuild bits.
    unsigned lastRebuilds() const { return m_lastRebuilds; }

private:
    void runSteps(const ChangeBatch &batch);

    RefreshHooks &m_hooks;
    int m_count = 0;
    unsigned m_lastRebuilds = RebuildNone;
    bool m_running = false;
};
