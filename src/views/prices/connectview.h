#pragma once

#include <QWidget>

class ConnectModel;
class ConsoleGridView;
class ConsoleSession;
class ManagerRights;
class PricesDialogHost;
class QPushButton;
class QTimer;
class TSource;

// The "Connect" tab: the sources with their tick and order counters since start-up or the last
// "Clr Stat", "Edit" (the source editor) and, on a QOR FIX clearing source, Ctrl+Alt+F12 to
// delete its closed orders from the database.
class TConnectView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TConnectView)

public:
    explicit TConnectView(ConsoleSession &session, QWidget *parent = nullptr);
    ~TConnectView() override;

    void setDialogHost(PricesDialogHost *host);
    // The rights asked; by default the logged-in manager's. Not owned.
    void setRights(const ManagerRights *rights);

    // After every (re)load: one row per source in list order.
    void reloadSources();
    // The tab became the active tab: every row, full.
    void activate();
    // One source's counters: "Tick" at most once a second unless `full`, the held-back figure
    // written when the second has passed.
    void refreshSource(TSource *source, bool full);
    void refreshAll();

    // "Clr Stat": every source's counters to 0, every row rewritten.
    void clearStatistics();
    // "Edit" and the double click: the source editor for the row's source.
    void editRow(int row);
    // Ctrl+Alt+F12 on the current row: a QOR FIX clearing source's closed orders deleted after
    // the manager's confirmation. Returns the number of rows deleted.
    int clearHistoryOrders();

    ConnectModel *model() const { return m_model; }
    ConsoleGridView *grid() const { return m_grid; }
    QPushButton *editButton() const { return m_edit; }
    // "Connect (n)".
    QString caption() const;

signals:
    void captionChanged(const QString &caption);

private:
    void onSourceAboutToGo(TSource *source);
    void applyRights();
    void updateCaption();
    void schedulePending();
    void tell(const QString &message) const;

    ConsoleSession &m_session;
    const ManagerRights *m_rights = nullptr;
    PricesDialogHost *m_host = nullptr;
    QString m_lastCaption;

    QPushButton *m_edit = nullptr;
    QPushButton *m_clear = nullptr;
    ConsoleGridView *m_grid = nullptr;
    ConnectModel *m_model = nullptr;
    QTimer *m_pending = nullptr;
};
