#pragma once

#include "views/exposure/exposurerows.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class ConsoleSession;
class ManagerRights;
class QCheckBox;
class QLabel;
class QTableView;
class TSource;
class ViewFilter;

// One row of the exposure orders window, as texts: nothing in it points into the model.
struct ExposureOrderRow
{
    QString login;  // "User": the order's account login
    QString regim;  // "Regim": "A Copy" for an A-book order, "B Copy" for any other book
    QString ticket; // "Order"
    QString time;   // "Time": open time
    QString size;   // "Size": lots (units over the contract size), two decimals
    QString open;   // "Open": the open price in the symbol's decimals
    friend bool operator==(const ExposureOrderRow &, const ExposureOrderRow &) = default;
};

struct ExposureOrderList
{
    std::vector<ExposureOrderRow> rows;
    double lots = 0; // the rows' total
};

// The open market orders of the line `key` on `source`, in account and order order: the
// accounts the exposure walks (the manager's sight, shown MT4 groups, the view's filter) and the
// orders the line counts under `rules` (its A/B boxes or its clearing source); side and symbol
// name must match exactly.
ExposureOrderList ExposureOrderRows(const TSource &source, const ExposureKey &key,
                                    const ExposureRules &rules);
// "Exposure orders EURUSD  SELL" / "...  BYE".
QString ExposureOrdersCaption(const ExposureKey &key);
// "Lot 1.50"
QString ExposureOrdersLotText(double lots);

// The rows of the window's grid: "", "User", "Regim", "Order", "Time", "Size", "Open".
class ExposureOrdersModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExposureOrdersModel)

public:
    explicit ExposureOrdersModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    static QStringList headers();
    void setRows(std::vector<ExposureOrderRow> rows);
    const std::vector<ExposureOrderRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<ExposureOrderRow> m_rows;
};

// What the exposure view hands over when a line is double-clicked: keys, never the line.
struct ExposureOrdersRequest
{
    int pkSource = -1;   // the exposure source
    ExposureKey key;     // symbol and side of the line
    int pkClearing = -1; // the view's chosen clearing source, -1 for "Clearing"
};

// "Exposure orders " + symbol + side. The window keeps the line's keys and reads the source
// again on every refresh (the boxes, "Refresh"), so a rebuild of the Exposure tab or a removed
// order never leaves it holding a freed object; when the source goes it empties.
class TFormShowExposureOrder final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormShowExposureOrder)

public:
    TFormShowExposureOrder(ConsoleSession &session, const ViewFilter &filter,
                           const ExposureOrdersRequest &request, QWidget *parent = nullptr);

    // Reads the line's orders again.
    void refresh();
    // The rights asked; by default the logged-in manager's. Not owned.
    void setRights(const ManagerRights *rights);

    const ExposureOrdersRequest &request() const { return m_request; }
    ExposureOrdersModel *model() const { return m_model; }
    QCheckBox *aBox() const { return m_aBox; }
    QCheckBox *bBox() const { return m_bBox; }
    QLabel *lotLabel() const { return m_lots; }

    // Opens a window for the request (not modal; it frees itself when closed). None when the
    // source is not loaded.
    static TFormShowExposureOrder *Open(ConsoleSession &session, const ViewFilter &filter,
                                        const ExposureOrdersRequest &request,
                                        QWidget *parent = nullptr,
                                        const ManagerRights *rights = nullptr);

private:
    void boxToggled();

    ConsoleSession &m_session;
    const ViewFilter &m_filter;
    const ManagerRights *m_rights = nullptr;
    ExposureOrdersRequest m_request;
    ExposureOrdersModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QCheckBox *m_aBox = nullptr;
    QCheckBox *m_bBox = nullptr;
    QLabel *m_lots = nullptr;
};
