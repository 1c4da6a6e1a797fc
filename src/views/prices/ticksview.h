#pragma once

#include "session/tickactions.h"

#include <QString>
#include <QWidget>

#include <functional>

class ConsoleGridView;
class ConsoleSession;
class LinkSender;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class TSource;
class TSymbolSource;
class TickChartView;
class TicksModel;

// The "Ticks" tab: the price history of one symbol of one source around a chosen moment, asked
// on the tick link, shown as a grid of the kept ticks beside a chart. The view holds the chosen
// source and symbol as keys and looks them up when it needs them, and the grid holds copies of
// the records, so nothing here points into a source that a removal or a new request frees.
class TTicksView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTicksView)

public:
    explicit TTicksView(ConsoleSession &session, QWidget *parent = nullptr);
    ~TTicksView() override;

    // After every (re)load of the model: the source list, the stored choices, the Time button.
    void reloadSources();
    // The tab became the active tab: the source choice runs again.
    void activate();
    // Sends the request for the stored time selection, the chosen source and symbol (the Time
    // button's action after the dialog); false when nothing was sent.
    bool query();
    // Runs query() after `delayMs`, then every half second until a request is sent (the links
    // come up after the load), for at most a minute. For a console started to show a chart.
    void queryWhenReady(int delayMs = 0);

    // The Time button: the dialog, then the query. The dialog is `timeDialog` (tests answer it
    // without a modal loop); by default TFormselectTime.
    void timeButtonClicked();
    void setTimeDialog(std::function<bool(QWidget *)> dialog) { m_timeDialog = std::move(dialog); }
    // Where requests go; by default the session's link. Tests record them. The link state the
    // request checks can be given too (tests without a bridge).
    void setLinkSender(LinkSender *sender) { m_sender = sender; }
    void setLinkStateForTests(std::function<TickLinkState()> state)
    {
        m_linkState = std::move(state);
    }

    // --- state and parts, for the window and tests
    TSource *chosenSource() const;
    TSymbolSource *chosenSymbol() const;
    bool queryAllowed() const { return m_queryAllowed; }
    const TickQuery &tickQuery() const { return m_query; }
    QComboBox *sourceList() const { return m_sourceList; }
    QComboBox *symbolList() const { return m_symbolList; }
    QPushButton *timeButton() const { return m_timeButton; }
    QPushButton *exportButton() const { return m_exportButton; }
    QSlider *zoomSlider() const { return m_zoom; }
    QLabel *timeReadout() const { return m_timeLabel; }
    QLabel *bidReadout() const { return m_bidLabel; }
    QLabel *askReadout() const { return m_askLabel; }
    ConsoleGridView *grid() const { return m_grid; }
    TicksModel *model() const { return m_model; }
    TickChartView *chart() const { return m_chart; }

    // The source (symbol) entry was chosen by the manager.
    void chooseSource(int entry);
    void chooseSymbol(int entry);
    // A chart click at point `index`: the first grid row at or after its second is selected and
    // the marker set there; nothing when no row qualifies.
    void chartClicked(int index);

signals:
    void captionChanged(const QString &caption);

private:
    void buildControls();
    // The source choice as the stored "SourceTick" and the list stand.
    void sourceChosen();
    void symbolChosen();
    // The stored time selection into the view's state; returns the Time button's caption.
    QString takeTimeSelection();
    void showTimeCaption(const QString &caption);
    void onReply(TSource *source, TSymbolSource *symbol);
    void onReplyFailed(TSource *source);
    void onLampChanged(TSource *source);
    void onSourceAdded(TSource *source);
    void onAboutToRemoveSource(TSource *source);
    void onRowChanged(int row);
    void showPoint(int index);
    void autoQueryStep();

    ConsoleSession &m_session;
    QComboBox *m_sourceList = nullptr;
    QComboBox *m_symbolList = nullptr;
    QPushButton *m_timeButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QSlider *m_zoom = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_bidLabel = nullptr;
    QLabel *m_askLabel = nullptr;
    ConsoleGridView *m_grid = nullptr;
    TicksModel *m_model = nullptr;
    TickChartView *m_chart = nullptr;

    int m_pkSource = -1; // FormSourceTick, -1 for none (the aggregator's key is 0)
    int m_pkSymbol = 0;  // Form_symbol_tick, 0 for none
    bool m_queryAllowed = false;
    qint64 m_timeStart = 0; // time_start_Tick
    int m_interval = 0;     // interval, seconds
    TickQuery m_query;
    bool m_selectingFromChart = false;
    int m_autoQueryTries = 0;
    LinkSender *m_sender = nullptr;
    std::function<bool(QWidget *)> m_timeDialog;
    std::function<TickLinkState()> m_linkState;
};
