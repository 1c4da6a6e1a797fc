#pragma once

#include "views/exposure/exposureorders.h"
#include "views/exposure/exposurerows.h"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <optional>

class ConsoleGridView;
class ConsoleSession;
class ExposureModel;
class LinkSender;
class ManagerRights;
class OrderDialogHost;
class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class TSource;
class ViewFilter;
struct SourceChanges; // views/window/refreshdriver.h

// The "Exposure" tab: the net open position of one source's accounts per symbol and side, and
// "Send to clearing at Market" for the uncovered orders of the selected line.
class TExposureView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TExposureView)

public:
    TExposureView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent = nullptr);
    ~TExposureView() override;

    void setDialogHost(OrderDialogHost *host); // confirm / tell (views/trades/orderdialoghost.h)
    // The source list (sources with accounts) and the clearing filter ("Clearing", then every
    // clearing source) follow the session's sources; the choices are kept where they still
    // exist. Call after every (re)load.
    void reloadSources();
    TSource *source() const { return m_source; }
    // As a user's choice in the source list: a full rebuild, then sourceChosen.
    void setSource(TSource *source);
    // The tab is shown / full rebuild. Nothing is computed without the right to see the page.
    void rebuild();
    // One refresh tick of a changed source while the tab shows: the lines of the changed orders
    // and of the symbols that ticked, never a walk of the whole book.
    void refreshTick(TSource *source, const SourceChanges &changes);

    // The line the manager selected, found by symbol and side.
    std::optional<ExposureKey> selectedLine() const { return m_selected; }
    // Selects the line's row as a click on it would; false when no row shows it.
    bool selectLine(const ExposureKey &key);
    // "Send to clearing at Market" (and the menu's "Copier"): every counted, uncovered order
    // of the selected line that is not waiting for a cover, after the manager's confirmation.
    // Returns the number of orders the link took.
    int sendToClearing();
    // The tab caption for the lines shown: "Exposure (n)".
    QString caption() const;
    // The keys of the exposure orders window for the line of a row: none without a source or
    // for a row without a line.
    std::optional<ExposureOrdersRequest> ordersRequest(int row) const;
    // A double click on a row: exposureOrdersRequested for its line. When nothing is connected
    // to that signal the view opens the window itself. False when the row has no line.
    bool openOrders(int row);
    const ViewFilter &filter() const { return m_filter; }

    ExposureModel *model() const { return m_model; }
    // Where order commands go; by default the session's bridge link. Not owned.
    void setLinkSender(LinkSender *sender);
    // The rights asked; by default the logged-in manager's. Not owned.
    void setRights(const ManagerRights *rights);

signals:
    void sourceChosen(TSource *source);
    // The number of lines changed (caption()).
    void captionChanged(const QString &caption);
    // The manager asked for the orders of a line (TFormShowExposureOrder::Open opens them).
    void exposureOrdersRequested(const ExposureOrdersRequest &request);

private:
    ExposureRules currentRules() const;
    bool mayEdit() const;
    void chooseSource(int index);
    void chooseClearing(int index);
    void boxToggled();
    void onCurrentRowChanged();
    void onLinesChanged();
    void updateButton();
    void showMenu(const QPoint &position);
    void onSourceAboutToGo(TSource *source);
    void tell(const QString &message) const;

    const ManagerRights &rights() const { return *m_rights; }

    ConsoleSession &m_session;
    const ViewFilter &m_filter;
    const ManagerRights *m_rights = nullptr;
    OrderDialogHost *m_host = nullptr;
    LinkSender *m_sender = nullptr;
    std::unique_ptr<LinkSender> m_linkSender;
    TSource *m_source = nullptr;           // FormExposureSource
    TSource *m_clearing = nullptr;         // FormExposureSourceSrc
    std::optional<ExposureKey> m_selected; // Form_Exposure
    QString m_lastCaption;
    QElapsedTimer m_clock;

    QComboBox *m_sourceBox = nullptr;
    QComboBox *m_clearingBox = nullptr;
    QCheckBox *m_aBox = nullptr;
    QCheckBox *m_bBox = nullptr;
    QPushButton *m_sendButton = nullptr;
    ConsoleGridView *m_grid = nullptr;
    ExposureModel *m_model = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_copier = nullptr;
};
