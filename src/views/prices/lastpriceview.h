#pragma once

#include "model/feedalarm.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>

class ConsoleGridView;
class ConsoleSession;
class FeedAlarmSound;
class LastPriceFilter;
class LastPriceModel;
class PricesDialogHost;
class QComboBox;
class QHBoxLayout;
class TPanelFilter;
class QMenu;
class QTimer;
class TSource;
class TSymbolSource;
struct SourceChanges; // views/window/refreshdriver.h

// The "Last  price" tab: the symbols of one source with bid, ask, the age of the last price and
// the feed-delay alarm setting. Its one-second timer ages the "Delay" cells while the tab shows
// and evaluates the feed-delay alarm of every source's symbols whether it shows or not: a stale
// symbol's row takes its alarm colour and its sound plays once per episode.
class TLastPriceView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLastPriceView)

public:
    explicit TLastPriceView(ConsoleSession &session, QWidget *parent = nullptr);
    ~TLastPriceView() override;

    void setDialogHost(PricesDialogHost *host);
    // Where alarm sounds go; none plays nothing. Not owned.
    void setSound(FeedAlarmSound *sound) { m_sound = sound; }
    // The symbol filter (the filter panel); none shows every symbol. Not owned.
    void setFilter(const LastPriceFilter *filter);
    // The price filter panel goes to the left of the source list and becomes the symbol filter.
    void setFilterPanel(TPanelFilter *panel);
    // The console's local clock; tests set a fixed one.
    void setClock(std::function<QDateTime()> clock);

    // After every (re)load: the source list again (the choice kept where it still exists) and
    // the grid for it.
    void reloadSources();
    // The tab became the active tab: the grid is filled again.
    void activate();
    // The filter panel's choice changed: the grid is filled again.
    void filterChanged();
    // Incremental refresh of a changed source's symbols; only while the tab shows and for the
    // chosen source.
    void refreshSource(TSource *source, const SourceChanges &changes);
    // One step of the one-second timer: the alarms of every source, then (while the tab shows)
    // the ages and colours of the rows.
    void timerStep();

    TSource *source() const { return m_source; }
    void setSource(TSource *source);
    LastPriceModel *model() const { return m_model; }
    ConsoleGridView *grid() const { return m_grid; }
    QComboBox *sourceBox() const { return m_sourceBox; }
    const FeedAlarmEpisodes &alarms() const { return m_alarms; }
    // "Last price (n)".
    QString caption() const;

    // The row's actions: "Setup" (and a double click) and "History ".
    void setupRow(int row);
    void historyRow(int row);

signals:
    void captionChanged(const QString &caption);

private:
    bool shows() const;
    void fillSourceBox();
    void chooseSource(int index);
    void fillGrid();
    void evaluateAlarms(const QDateTime &now);
    void onSourceAboutToGo(TSource *source);
    void onSymbolRowChanged(TSource *source, TSymbolSource *symbol);
    void showMenu(const QPoint &position);
    void updateCaption();

    ConsoleSession &m_session;
    PricesDialogHost *m_host = nullptr;
    FeedAlarmSound *m_sound = nullptr;
    const LastPriceFilter *m_filter = nullptr;
    std::unique_ptr<LastPriceFilter> m_panelFilter;
    QHBoxLayout *m_controls = nullptr;
    std::function<QDateTime()> m_clock;
    TSource *m_source = nullptr; // FormSourceLastPrice
    int m_chosenPk = -1;         // kept across reloads of the model
    FeedAlarmEpisodes m_alarms;
    QString m_lastCaption;
    int m_priceChars = 0; // the longest bid or ask text shown since the last fill

    QComboBox *m_sourceBox = nullptr;
    ConsoleGridView *m_grid = nullptr;
    LastPriceModel *m_model = nullptr;
    QMenu *m_menu = nullptr;
    QTimer *m_timer = nullptr;
};
