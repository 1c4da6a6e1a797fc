/*
 * Runs the Ticks tab: source and symbol lists, a Time button that opens the time dialog and sends
 * one tick-history request, and a grid of the reply's ticks beside its chart. The chosen source
 * and symbol are held as keys and looked up in the session on each use; they are also written to
 * the settings so the tab reopens on them. m_query tracks the outstanding request: the Time button
 * waits while it runs and comes back on its reply, an accepted failure or a lamp change, and
 * replies that m_query does not accept are ignored. Chart clicks select grid rows and grid row
 * changes move the chart marker, with m_selectingFromChart stopping the echo between them.
 */
#include "views/prices/ticksview.h"

#include "views/prices/selecttime.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/source.h"
#include "model/symbol.h"
#include "session/consolesession.h"
#include "views/grid/consolegrid.h"
#include "views/prices/tickchart.h"
#include "views/prices/ticksmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Automatic querying tries up to 120 times, 500 ms apart.
constexpr int AutoQueryRetryMs = 500;
constexpr int AutoQueryTries = 120;

} // namespace

TTicksView::TTicksView(ConsoleSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_model(new TicksModel(this))
{
    buildControls();
    m_timeDialog = [](QWidget *parent) { return TFormselectTime::Execute(parent); };
    m_linkState = [this] { return TickLinkStateOf(m_session); };

    connect(&m_session, &ConsoleSession::tickHistoryReceived, this, &TTicksView::onReply);
    connect(&m_session, &ConsoleSession::tickHistoryFailed, this, &TTicksView::onReplyFailed);
    connect(&m_session, &ConsoleSession::sourceLampChanged, this, &TTicksView::onLampChanged);
    connect(&m_session, &ConsoleSession::sourceAdded, this, &TTicksView::onSourceAdded);
    // Connected to the source list so the view drops the source's entries and request before the
    // source goes.
    connect(&m_session.sources(), &SourceList::aboutToRemoveSource, this,
            &TTicksView::onAboutToRemoveSource);
}

TTicksView::~TTicksView() = default;

void TTicksView::buildControls()
{
    m_sourceList = new QComboBox(this);
    m_sourceList->setMinimumContentsLength(14);
    m_symbolList = new QComboBox(this);
    m_symbolList->setMinimumContentsLength(10);
    m_timeButton = new QPushButton(QStringLiteral("Time"), this);
    m_timeButton->setEnabled(false);
    m_exportButton = new QPushButton(QStringLiteral("Export tick xls"), this);
    m_exportButton->setEnabled(false);
    m_zoom = new QSlider(Qt::Horizontal, this);
    m_zoom->setRange(0, 100);
    m_zoom->setSingleStep(10);
    m_zoom->setPageStep(10);
    m_zoom->setTickInterval(10);
    m_zoom->setTickPosition(QSlider::TicksBelow);
    m_zoom->setFixedWidth(120);
    m_timeLabel = new QLabel(this);
    m_timeLabel->setMinimumWidth(120);
    m_bidLabel = new QLabel(this);
    m_bidLabel->setMinimumWidth(60);
    m_askLabel = new QLabel(this);
    m_askLabel->setMinimumWidth(60);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_sourceList);
    bar->addWidget(m_symbolList);
    bar->addWidget(m_timeButton);
    bar->addWidget(m_exportButton);
    bar->addWidget(m_zoom);
    bar->addWidget(m_timeLabel);
    bar->addWidget(m_bidLabel);
    bar->addWidget(m_askLabel);
    bar->addStretch();

    m_grid = new ConsoleGridView(QStringLiteral("AdvStringGridTick"), this);
    m_grid->setGridModel(m_model);
    m_grid->setFitColumns(true);
    m_grid->verticalHeader()->hide();
    m_chart = new TickChartView(this);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_grid);
    split->addWidget(m_chart);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 900});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(bar);
    layout->addWidget(split, 1);

    connect(m_sourceList, &QComboBox::activated, this, &TTicksView::chooseSource);
    connect(m_symbolList, &QComboBox::activated, this, &TTicksView::chooseSymbol);
    connect(m_timeButton, &QPushButton::clicked, this, &TTicksView::timeButtonClicked);
    connect(m_zoom, &QSlider::valueChanged, m_chart, &TickChartView::zoom);
    connect(m_chart, &TickChartView::pointHovered, this, &TTicksView::showPoint);
    connect(m_chart, &TickChartView::pointClicked, this, &TTicksView::chartClicked);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onRowChanged(current.row()); });
}

TSource *TTicksView::chosenSource() const
{
    // Looked up on every call, so a removed source gives null instead of a stale pointer; −1 means
    // none chosen.
    return m_pkSource >= 0 ? m_session.GetSourcePK(m_pkSource) : nullptr;
}

TSymbolSource *TTicksView::chosenSymbol() const
{
    TSource *source = chosenSource();
    // A symbol key of 0 means no symbol chosen.
    return source && m_pkSymbol != 0 ? source->GetSymbol(m_pkSymbol) : nullptr;
}

void TTicksView::reloadSources()
{
    // Any outstanding request is dropped first, so its late reply is not taken for the new list.
    m_query.forget();
    m_model->clear();
    m_sourceList->clear();
    for (const auto &source : m_session.ListSource())
        m_sourceList->addItem(source->NameSource, source->PK_SOURCE);
    // Sets m_timeStart and m_interval from the stored selection, so the cleared chart shows that
    // window.
    showTimeCaption(takeTimeSelection());
    m_chart->clearPoints({m_timeStart, m_interval});
    const int stored =
        m_sourceList->findData(ReadSettingInt(QLatin1String(SettingName::SourceTick)));
    // The stored source if listed, else the first entry, else none.
    m_sourceList->setCurrentIndex(stored >= 0 ? stored : (m_sourceList->count() > 0 ? 0 : -1));
    sourceChosen();
    emit captionChanged(QStringLiteral("Ticks"));
}

void TTicksView::activate()
{
    sourceChosen();
}

void TTicksView::chooseSource(int entry)
{
    m_sourceList->setCurrentIndex(entry);
    sourceChosen();
}

void TTicksView::sourceChosen()
{
    m_symbolList->clear();
    // A symbol belongs to its source: another source's symbol is never kept.
    m_pkSymbol = 0;
    m_pkSource = m_sourceList->currentIndex() >= 0 ? m_sourceList->currentData().toInt() : -1;
    TSource *source = chosenSource();
    if (!source)
        return;
    // The aggregator has no lamp and no symbols of its own: nothing to ask, nothing stored.
    if (source->IsAggregator())
        return;
    WriteSettingInt(QLatin1String(SettingName::SourceTick), source->PK_SOURCE);
    // The lamp decides whether a request may go out; the button also waits for any outstanding
    // request.
    m_queryAllowed = source->GetStatus_JvLED();
    m_timeButton->setEnabled(m_queryAllowed && !m_query.outstanding());
    for (const auto &symbol : source->ListSymbol())
        m_symbolList->addItem(symbol->Name_many, symbol->PK_SymbolSource);
    if (m_symbolList->count() == 0)
        return;
    // The symbol is found again by its name, not its key; the first entry is used when it is
    // missing.
    const int stored =
        m_symbolList->findText(ReadSetting(QLatin1String(SettingName::SourceSymbolTick)));
    m_symbolList->setCurrentIndex(stored >= 0 ? stored : 0);
    symbolChosen();
}

void TTicksView::chooseSymbol(int entry)
{
    m_symbolList->setCurrentIndex(entry);
    symbolChosen();
}

void TTicksView::symbolChosen()
{
    TSource *source = chosenSource();
    if (!source || m_symbolList->currentIndex() < 0)
        return;
    TSymbolSource *symbol = source->GetSymbol(m_symbolList->currentData().toInt());
    if (!symbol)
        return;
    m_pkSymbol = symbol->PK_SymbolSource;
    WriteSetting(QLatin1String(SettingName::SourceSymbolTick), symbol->Name_many);
    // Before any reply the value axis spans ±1 % of value_1: 1.2000 gives 1.188 to 1.212. A value
    // of 0 or less leaves it as it was.
    if (!m_chart->hasPoints() && symbol->value_1 > 0)
        m_chart->setValueRange(symbol->value_1 * 0.99, symbol->value_1 * 1.01);
}

QString TTicksView::takeTimeSelection()
{
    // Without a stored date no query is allowed and the window values stay as they were.
    m_queryAllowed = false;
    if (!TimeSelection::hasStoredDate())
        return TimeSelection::buttonCaption();
    const TimeSelection selection = TimeSelection::stored(QDateTime::currentDateTimeUtc());
    m_queryAllowed = true;
    m_interval = selection.interval();
    m_timeStart = selection.timeStart();
    return TimeSelection::buttonCaption();
}

void TTicksView::showTimeCaption(const QString &caption)
{
    m_timeButton->setText(caption);
    // The style's hint leaves the caption's last digits clipped; the whole text always shows.
    const int textWidth = m_timeButton->fontMetrics().horizontalAdvance(caption);
    // The button is at least as wide as its text plus four average characters.
    m_timeButton->setMinimumWidth(textWidth + 4 * m_timeButton->fontMetrics().averageCharWidth());
}

void TTicksView::timeButtonClicked()
{
    // A cancelled dialog leaves the selection, the caption and the chart as they were.
    if (!m_timeDialog || !m_timeDialog(this))
        return;
    showTimeCaption(takeTimeSelection());
    query();
}

bool TTicksView::query()
{
    if (!TimeSelection::hasStoredDate())
        return false;
    // Disabled before sending, so a second click cannot start another request meanwhile.
    m_timeButton->setEnabled(false);
    m_queryAllowed = false;
    m_chart->setMarker(-1);
    // The settings are read again at each query, so the request uses the latest saved selection.
    const TimeSelection selection = TimeSelection::stored(QDateTime::currentDateTimeUtc());
    m_interval = selection.interval();
    m_timeStart = selection.timeStart();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    BridgeLinkSender linkSender(*m_session.link());
    // An installed m_sender takes the place of the session link.
    BridgeCommands commands(m_sender ? *m_sender : static_cast<LinkSender &>(linkSender));
    const TickRequestResult result = m_query.send(commands, m_linkState(), chosenSource(),
                                                  chosenSymbol(), m_timeStart, m_interval);
    QApplication::restoreOverrideCursor();
    m_queryAllowed = true;
    const bool sent = result == TickRequestResult::Sent;
    // While a request is under way the button waits for its reply; a request that was not sent
    // leaves nothing to wait for.
    if (!sent) {
        TSource *source = chosenSource();
        // With no request waiting, the button follows the chosen source's lamp.
        m_timeButton->setEnabled(source && source->GetStatus_JvLED());
    }
    return sent;
}

void TTicksView::queryWhenReady(int delayMs)
{
    // Each call restarts the count of tries when the delay ends.
    QTimer::singleShot(delayMs, this, [this] {
        m_autoQueryTries = AutoQueryTries;
        autoQueryStep();
    });
}

void TTicksView::autoQueryStep()
{
    // Stops at the first sent request or when the count runs out: 120 tries in all, the last about
    // 59.5 s after the first.
    if (query() || --m_autoQueryTries <= 0)
        return;
    QTimer::singleShot(AutoQueryRetryMs, this, &TTicksView::autoQueryStep);
}

void TTicksView::onReply(TSource *source, TSymbolSource *symbol)
{
    // Only the reply to the outstanding request is accepted.
    if (!source || !symbol || !m_query.acceptReply(*source, *symbol))
        return;
    const TickRequest &request = m_query.request();
    // The window comes from the request, not the settings, so a selection saved meanwhile does not
    // shift the reply.
    const TickChart::Window window{request.timeStart, int(request.interval)};
    const QList<TTickSaveRec> &kept = symbol->ListTick;
    // The records are passed by value, so the model keeps its own copy of ListTick and of the
    // symbol's price format.
    m_model->setTicks(kept, *symbol);
    const TickChartRange range = TickChartRangeOf(kept);
    m_chart->setPoints(TickChartPoints(kept, int(window.timeStart), window.interval), window,
                       range.minimum, range.maximum);
    {
        // setPoints already shows the whole window, so the slider is put back to 0 without sending
        // a zoom.
        const QSignalBlocker blocker(m_zoom);
        m_zoom->setValue(0);
    }
    m_timeButton->setEnabled(true);
}

void TTicksView::onReplyFailed(TSource *source)
{
    // A failure is acted on only when m_query accepts it.
    if (source && m_query.acceptFailure(*source))
        m_timeButton->setEnabled(true);
}

void TTicksView::onLampChanged(TSource *source)
{
    if (!source || source->PK_SOURCE != m_pkSource)
        return;
    // A lamp change of the chosen source alone enables or disables the Time button.
    m_queryAllowed = source->GetStatus_JvLED();
    m_timeButton->setEnabled(m_queryAllowed);
}

void TTicksView::onSourceAdded(TSource *source)
{
    // A source is added only once, by its key.
    if (source && m_sourceList->findData(source->PK_SOURCE) < 0)
        m_sourceList->addItem(source->NameSource, source->PK_SOURCE);
}

void TTicksView::onAboutToRemoveSource(TSource *source)
{
    if (!source)
        return;
    const int entry = m_sourceList->findData(source->PK_SOURCE);
    const bool chosen = source->PK_SOURCE == m_pkSource;
    // Removing the chosen source leaves no source, no symbol and no button to press.
    if (chosen) {
        m_pkSource = -1;
        m_pkSymbol = 0;
        m_symbolList->clear();
        m_timeButton->setEnabled(false);
    }
    // A request to the removed source is dropped, so no reply is accepted for it later.
    if (m_query.outstanding() && m_query.request().pkSource == source->PK_SOURCE)
        m_query.forget();
    if (entry >= 0) {
        // Signals are blocked while the entry goes, so removing it does not choose another source.
        const QSignalBlocker blocker(m_sourceList);
        m_sourceList->removeItem(entry);
        if (chosen)
            m_sourceList->setCurrentIndex(-1);
    }
}

void TTicksView::chartClicked(int index)
{
    // −1 when the click lies right of the last tick.
    const int row = TickChart::RowAtIndex(m_model->ticks(), m_chart->window(), index);
    if (row < 0)
        return;
    // selectRow triggers onRowChanged; the flag keeps it from moving the marker to the row's tick
    // time, because the marker belongs at the clicked index.
    m_selectingFromChart = true;
    m_grid->selectRow(row);
    m_grid->scrollTo(m_model->index(row, int(TicksModel::Column::Bid)));
    m_selectingFromChart = false;
    m_chart->setMarker(index);
}

void TTicksView::onRowChanged(int row)
{
    if (m_selectingFromChart || row < 0 || row >= m_model->ticks().size())
        return;
    // With timeStart 1000 and interval 60 the window starts at 940, so a tick at 1000 gives index
    // 60; a tick outside the window gives no marker.
    const qint64 index = m_chart->window().indexOfTime(m_model->ticks()[row].timeTick);
    m_chart->setMarker(index >= 0 && index < m_chart->window().pointCount() ? int(index) : -1);
}

void TTicksView::showPoint(int index)
{
    // Indexes outside the points are ignored.
    if (index < 0 || index >= m_chart->points().size())
        return;
    const TickChartPoint &point = m_chart->points()[index];
    m_timeLabel->setText(UnixToDateTimeText(m_chart->window().timeOfIndex(index)));
    m_bidLabel->setText(FloatText5(point.bid));
    m_askLabel->setText(FloatText5(point.ask));
}
