/*
 * Drives the last-price tab. A source combo box picks which source the LastPriceModel shows, and
 * the grid view renders that model. A one-second timer re-ages the rows and evaluates feed-delay
 * alarms across every source. Session signals keep the combo box, the chosen source and the alarm
 * episodes in step as sources are added, removed or unloaded, while refreshSource applies
 * incremental symbol changes. fillGrid is the one full rebuild: it reads the filter, stamps the
 * model's clock, fills, then resizes the columns and updates the caption. The row actions go
 * through the optional PricesDialogHost and do nothing without one.
 */
#include "views/prices/lastpriceview.h"

#include "dialogs/filterpanel.h"
#include "foundation/paramlist.h"
#include "model/source.h"
#include "model/symbol.h"
#include "session/consolesession.h"
#include "views/grid/consolegrid.h"
#include "views/prices/lastpricemodel.h"
#include "views/prices/pricesdialoghost.h"
#include "views/window/refreshdriver.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The longer of the symbol's bid and ask texts, in characters.
int priceTextLength(const TSymbolSource &symbol)
{
    // The size_t maximum is cast to int so it can be compared with m_priceChars; for example a bid
    // text "1.2345" (6) and an ask text "1.23456" (7) give 7.
    return int(
        std::max(symbol.GetValue(symbol.value_1).size(), symbol.GetValue(symbol.value_2).size()));
}

} // namespace

// The default clock is the current local date and time; setClock replaces it, and every fill,
// refresh and alarm pass reads the time through m_clock.
TLastPriceView::TLastPriceView(ConsoleSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_clock([] { return QDateTime::currentDateTime(); })
{
    m_sourceBox = new QComboBox(this);
    m_sourceBox->setObjectName(QStringLiteral("ComboBoxSourceLastPrice"));
    m_sourceBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    m_model = new LastPriceModel(this);
    // The model asks this view's alarm episodes whether a row is stale, so row colours follow
    // evaluateAlarms without the model keeping any alarm state of its own.
    m_model->setAlarmState(
        [this](const TSymbolSource *symbol) { return m_alarms.isStale(symbol); });
    m_grid = new ConsoleGridView(QStringLiteral("AdvStringGridLastPrice"), this);
    m_grid->setObjectName(QStringLiteral("AdvStringGridLastPrice"));
    m_grid->setGridModel(m_model);
    // A custom context menu lets showMenu decide per click and refuse the empty grid area.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A "Type" column without any group name shrinks to one pixel.
    m_grid->horizontalHeader()->setMinimumSectionSize(1);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenuLastPrice"));
    QAction *history = m_menu->addAction(QStringLiteral("History "));
    history->setObjectName(QStringLiteral("HistoryLastPrice"));
    QAction *setup = m_menu->addAction(QStringLiteral("Setup"));
    setup->setObjectName(QStringLiteral("SetupLastPrice"));

    auto *controls = new QHBoxLayout;
    m_controls = controls;
    controls->addWidget(m_sourceBox);
    controls->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(controls);
    layout->addWidget(m_grid, 1);

    // QComboBox::activated fires only on a user's choice, so the programmatic setCurrentIndex
    // calls in fillSourceBox and onSourceAboutToGo do not re-enter chooseSource; those paths call
    // it or fillGrid themselves.
    connect(m_sourceBox, &QComboBox::activated, this, &TLastPriceView::chooseSource);
    connect(m_grid, &QWidget::customContextMenuRequested, this, &TLastPriceView::showMenu);
    connect(m_grid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { setupRow(index.row()); });
    connect(history, &QAction::triggered, this,
            [this] { historyRow(m_grid->currentIndex().row()); });
    connect(setup, &QAction::triggered, this, [this] { setupRow(m_grid->currentIndex().row()); });

    // Removal is announced before the source is freed, so the box entry, the grid rows and the
    // alarm episodes can drop their pointers in time.
    connect(&session.sources(), &SourceList::aboutToRemoveSource, this,
            &TLastPriceView::onSourceAboutToGo);
    connect(&session, &ConsoleSession::sourceAdded, this, [this] { fillSourceBox(); });
    connect(&session, &ConsoleSession::lastPriceChanged, this, &TLastPriceView::onSymbolRowChanged);
    // m_chosenPk is deliberately left as it is, so the next fillSourceBox after a reload reselects
    // the source with the same key.
    connect(&session, &ConsoleSession::modelUnloaded, this, [this] {
        m_alarms.clear();
        m_source = nullptr;
        m_sourceBox->clear();
        m_model->clear();
    });

    // The timer runs whether or not the tab is visible, because timerStep evaluates alarms before
    // it checks visibility.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("TimerRefreshLastPrice"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TLastPriceView::timerStep);
    m_timer->start();
}

TLastPriceView::~TLastPriceView() = default;

void TLastPriceView::setDialogHost(PricesDialogHost *host)
{
    m_host = host;
}

void TLastPriceView::setFilter(const LastPriceFilter *filter)
{
    // Storing the filter refills the grid at once, so the rows follow the new filter's current
    // choice.
    m_filter = filter;
    filterChanged();
}

namespace {

// The price filter panel's chosen filter, as the grid asks it.
class PanelPriceFilter final : public LastPriceFilter
{
public:
    // Only a reference to the panel is held, so each call reads the panel's current choice rather
    // than a snapshot.
    explicit PanelPriceFilter(const TPanelFilter &panel) : m_panel(panel) {}
    std::optional<PriceFilterChoice> chosenPriceFilter() const override
    {
        // No price settings on the panel's filter means no filter is chosen, and the grid then
        // shows every symbol.
        const std::optional<PriceFilterSettings> settings = m_panel.filter().priceSettings();
        if (!settings)
            return std::nullopt;
        return PriceFilterChoice{settings->onlyRealSymbol, settings->suff};
    }

private:
    const TPanelFilter &m_panel;
};

} // namespace

void TLastPriceView::setFilterPanel(TPanelFilter *panel)
{
    // Index 0 puts the panel to the left of the source box in the controls row.
    m_controls->insertWidget(0, panel);
    panel->setSourceProvider([this] { return m_source; });
    // Replacing m_panelFilter destroys any previous adapter; setFilter then points m_filter at the
    // new one and fills the grid with the panel's choice.
    m_panelFilter = std::make_unique<PanelPriceFilter>(*panel);
    connect(panel, &TPanelFilter::filterChanged, this, &TLastPriceView::filterChanged);
    setFilter(m_panelFilter.get());
}

void TLastPriceView::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

bool TLastPriceView::shows() const
{
    // isVisible is false while any ancestor is hidden, so a tab that is not current counts as not
    // showing.
    return isVisible();
}

void TLastPriceView::reloadSources()
{
    fillSourceBox();
    fillGrid();
}

void TLastPriceView::activate()
{
    fillGrid();
}

void TLastPriceView::filterChanged()
{
    fillGrid();
}

void TLastPriceView::fillSourceBox()
{
    // Every source that has symbols, in list order; the choice stays where it still exists and
    // falls to the first entry otherwise.
    const int keep = m_source ? m_source->PK_SOURCE : m_chosenPk;
    m_sourceBox->clear();
    int chosen = -1;
    for (const auto &source : m_session.ListSource()) {
        if (source->ListSymbol().empty())
            continue;
        if (source->PK_SOURCE == keep && chosen < 0)
            chosen = m_sourceBox->count();
        // The raw source pointer is stored as quintptr item data; chooseSource, setSource and
        // onSourceAboutToGo find entries by that same value.
        m_sourceBox->addItem(source->NameSource,
                             QVariant::fromValue<quintptr>(quintptr(source.get())));
    }
    if (chosen < 0 && m_sourceBox->count() > 0)
        chosen = 0;
    // With an empty box, chosen stays -1 and the selection is cleared.
    m_sourceBox->setCurrentIndex(chosen);
    TSource *now =
        chosen >= 0 ? reinterpret_cast<TSource *>(m_sourceBox->itemData(chosen).value<quintptr>())
                    : nullptr;
    if (now)
        m_chosenPk = now->PK_SOURCE;
    // The grid is refilled here only when the chosen source changed; reloadSources fills it again
    // in any case.
    if (now != m_source) {
        m_source = now;
        fillGrid();
    }
}

void TLastPriceView::chooseSource(int index)
{
    // Index -1 leaves no source, and fillGrid then fills the model with none.
    m_source = index >= 0
                   ? reinterpret_cast<TSource *>(m_sourceBox->itemData(index).value<quintptr>())
                   : nullptr;
    if (m_source)
        m_chosenPk = m_source->PK_SOURCE;
    fillGrid();
}

void TLastPriceView::setSource(TSource *source)
{
    // A source that is not in the box, such as one without symbols, is ignored.
    const int index = m_sourceBox->findData(QVariant::fromValue<quintptr>(quintptr(source)));
    if (index < 0)
        return;
    m_sourceBox->setCurrentIndex(index);
    chooseSource(index);
}

void TLastPriceView::fillGrid()
{
    // Without a filter object the choice is none, so every symbol is shown.
    const std::optional<PriceFilterChoice> filter =
        m_filter ? m_filter->chosenPriceFilter() : std::nullopt;
    // The clock is stamped before filling so the "Delay" cells are computed for this moment.
    m_model->setNow(m_clock().toSecsSinceEpoch());
    m_model->fill(m_source, filter);
    // A source without symbols leaves the caption as it was.
    if (m_source && m_model->objectCount() == 0 && m_source->ListSymbol().empty())
        return;
    updateCaption();

    // The Symbol column stretches to take the spare width, and every other column is sized to its
    // contents.
    QHeaderView *header = m_grid->horizontalHeader();
    const int symbolColumn = int(LastPriceModel::Column::Symbol);
    const int typeColumn = int(LastPriceModel::Column::Type);
    header->setSectionResizeMode(symbolColumn, QHeaderView::Stretch);
    bool anyType = false;
    // This restarts from the rows just filled, so refreshSource widens the Bid and Ask columns
    // only when a later price text outgrows these.
    m_priceChars = 0;
    for (int row = 0; row < m_model->objectCount(); ++row) {
        const TSymbolSource *symbol = m_model->symbolAt(row);
        anyType = anyType || !symbol->Name_Group.trimmed().isEmpty();
        m_priceChars = std::max(m_priceChars, priceTextLength(*symbol));
    }
    for (int column = 0; column < m_model->gridColumnCount(); ++column) {
        if (column != symbolColumn)
            m_grid->resizeColumnToContents(column);
    }
    // This comes after resizeColumnToContents so that the one-pixel width overrides the fitted
    // one.
    if (!anyType)
        m_grid->setFixedColumnWidth(typeColumn, 1);
}

QString TLastPriceView::caption() const
{
    return QStringLiteral("Last price (%1)").arg(m_model->objectCount());
}

void TLastPriceView::updateCaption()
{
    const QString text = caption();
    // The signal is emitted only when the text changes, so repeated fills with the same row count
    // send nothing.
    if (text == m_lastCaption)
        return;
    m_lastCaption = text;
    emit captionChanged(text);
}

void TLastPriceView::refreshSource(TSource *source, const SourceChanges &changes)
{
    // Changes that arrive while the tab is hidden are dropped here; activate refills the whole
    // grid when the tab becomes active again.
    if (!shows() || !source || source != m_source)
        return;
    m_model->setNow(m_clock().toSecsSinceEpoch());
    m_model->refreshSymbols(changes.symbols);
    // A bid or ask text longer than any before widens its columns once.
    bool longer = false;
    for (const TSymbolSource *symbol : changes.symbols) {
        const int length = priceTextLength(*symbol);
        // Symbols that have no row, for example because the filter hides them, do not widen the
        // columns.
        if (length > m_priceChars && m_model->rowOf(symbol) >= 0) {
            m_priceChars = length;
            longer = true;
        }
    }
    if (longer) {
        m_grid->resizeColumnToContents(int(LastPriceModel::Column::Bid));
        m_grid->resizeColumnToContents(int(LastPriceModel::Column::Ask));
    }
}

void TLastPriceView::timerStep()
{
    const QDateTime now = m_clock();
    // Alarms are evaluated before the visibility check, so a stale symbol's sound plays even while
    // the tab is hidden.
    evaluateAlarms(now);
    if (!shows())
        return;
    m_model->setNow(now.toSecsSinceEpoch());
    m_model->refreshRows();
}

void TLastPriceView::evaluateAlarms(const QDateTime &now)
{
    const std::int64_t unixNow = now.toSecsSinceEpoch();
    // The seconds of the local time of day, used to test the alarm's time range; for example
    // 14:30:15 gives 52215.
    const int secondOfDay = now.time().msecsSinceStartOfDay() / 1000;
    for (const auto &source : m_session.ListSource()) {
        for (const auto &symbol : source->ListSymbol()) {
            const TSymbolSource *s = symbol.get();
            // The common case, no alarm set, costs one key lookup.
            if (s->time_last_modif == 0 ||
                GetParamIntRange(s->List_param_control, QStringLiteral("SecAlert"), 0, 0, 999) ==
                    0) {
                // A symbol that never priced, or whose SecAlert is 0, has its episode forgotten,
                // so an alarm set later starts with no episode.
                m_alarms.forget(s);
                continue;
            }
            const SymbolAlarm alarm = s->GetAlarm();
            const FeedAlarmState state =
                EvaluateFeedAlarm(alarm, s->time_last_modif, unixNow, secondOfDay);
            // A true result from update means the episode's sound is due; without a sound sink the
            // episode is still recorded, but nothing plays.
            if (m_alarms.update(s, state) && m_sound)
                m_sound->play(alarm.SoundAlert);
        }
    }
}

void TLastPriceView::onSourceAboutToGo(TSource *source)
{
    // Episodes are keyed by symbol pointer, so they are dropped before the symbols go.
    for (const auto &symbol : source->ListSymbol())
        m_alarms.forget(symbol.get());
    const int index = m_sourceBox->findData(QVariant::fromValue<quintptr>(quintptr(source)));
    if (index >= 0)
        m_sourceBox->removeItem(index);
    if (source != m_source)
        return;
    // The grid lets go of the source's symbols before they are freed.
    m_source = nullptr;
    m_model->clear();
    // removeItem does not emit activated, so the first remaining source is chosen explicitly; with
    // none left, the caption is updated to show the empty grid's count.
    if (m_sourceBox->count() > 0) {
        m_sourceBox->setCurrentIndex(0);
        chooseSource(0);
    } else {
        updateCaption();
    }
}

void TLastPriceView::onSymbolRowChanged(TSource *source, TSymbolSource *symbol)
{
    // A symbol row added or changed in the database: a source that gained its first symbol
    // joins the list; a shown row takes its new settings.
    if (m_sourceBox->findData(QVariant::fromValue<quintptr>(quintptr(source))) < 0) {
        // Listing the sources again keeps the current choice where it still exists.
        fillSourceBox();
        return;
    }
    if (source != m_source)
        return;
    // A symbol with no row (new, or hidden by the filter) needs a full refill, because the filter
    // may now let it through; this happens only while the tab shows.
    if (m_model->rowOf(symbol) >= 0)
        m_model->refreshSymbol(symbol);
    else if (shows())
        fillGrid();
}

void TLastPriceView::showMenu(const QPoint &position)
{
    // The menu opens only where symbolAt yields a symbol, so empty grid space gets no menu.
    if (m_model->symbolAt(m_grid->indexAt(position).row()))
        m_menu->popup(m_grid->viewport()->mapToGlobal(position));
}

void TLastPriceView::setupRow(int row)
{
    TSymbolSource *symbol = m_model->symbolAt(row);
    if (!symbol || !m_host)
        return;
    // The row is rewritten only when the host returns true from the settings dialog.
    if (m_host->feedAlarmSettings(*symbol))
        m_model->refreshSymbol(symbol);
}

void TLastPriceView::historyRow(int row)
{
    TSymbolSource *symbol = m_model->symbolAt(row);
    // History needs the chosen source as well as the row's symbol.
    if (!symbol || !m_source || !m_host)
        return;
    m_host->priceHistory(*m_source, *symbol);
}
