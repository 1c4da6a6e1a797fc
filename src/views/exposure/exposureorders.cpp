/*
 * Lists the open orders behind one exposure line in a non-modal window. ExposureOrderRows walks
 * the source's accounts and orders under the exposure rules and turns each match into texts.
 * ExposureOrdersModel shows those rows in a read-only table. TFormShowExposureOrder keeps only the
 * source key and the line key, builds the rules from its A/B boxes, its rights and the view's
 * filter, and reads the source again on each refresh. The A/B box states are written to the
 * settings and read back when the next window opens.
 */
#include "views/exposure/exposureorders.h"

#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "model/order.h"
#include "model/source.h"
#include "model/user.h"
#include "session/consolesession.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

ExposureOrderList ExposureOrderRows(const TSource &source, const ExposureKey &key,
                                    const ExposureRules &rules)
{
    ExposureOrderList list;
    for (const auto &account : source.ListUser()) {
        // An account the rules do not walk is skipped whole; inside an account, an order must
        // match the line's side number and symbol text and be counted by the rules.
        if (!ExposureWalksAccount(rules, *account))
            continue;
        for (const auto &order : account->ListOrderUser()) {
            if (int(order->TypeOrder) != key.side || order->InfoMany != key.symbol ||
                !ExposureCountsOrder(rules, *order))
                continue;
            const double contract = order->ContractSize();
            // Lots are units over the contract size: 150000 units on a 100000 contract give 1.5
            // lots; a zero or negative contract size counts as 0 lots rather than being divided
            // by.
            const double lots = contract > 0 ? order->ValueOrder / contract : 0;
            ExposureOrderRow row;
            row.login = QString::number(order->IdentUser);
            // Any book other than A is shown as B Copy.
            row.regim = order->AB_COPYER == A_TYPE ? QStringLiteral("A Copy")
                                                   : QStringLiteral("B Copy");
            row.ticket = QString::number(order->IdentOrder);
            row.time = UnixToDateTimeText(order->TimeOrderCreate);
            row.size = FloatText2(lots);
            row.open = order->GetPrice(order->PriceOpen);
            list.rows.push_back(std::move(row));
            // The total adds the unrounded lots, so it can differ from the sum of the two-decimal
            // Size texts.
            list.lots += lots;
        }
    }
    return list;
}

QString ExposureOrdersCaption(const ExposureKey &key)
{
    QString caption = QStringLiteral("Exposure orders ") + key.symbol;
    // Side 0 reads SELL and 1 BYE; any other side adds nothing to the caption.
    if (key.side == 0)
        caption += QStringLiteral("  SELL");
    else if (key.side == 1)
        caption += QStringLiteral("  BYE");
    return caption;
}

QString ExposureOrdersLotText(double lots)
{
    return QStringLiteral("Lot ") + FloatText2(lots);
}

// ---- ExposureOrdersModel --------------------------------------------------------------------

QStringList ExposureOrdersModel::headers()
{
    // Column 0 has no title, and data leaves it empty.
    return {QString(),           QStringLiteral("User"), QStringLiteral("Regim"),
            QStringLiteral("Order"), QStringLiteral("Time"), QStringLiteral("Size"),
            QStringLiteral("Open")};
}

void ExposureOrdersModel::setRows(std::vector<ExposureOrderRow> rows)
{
    // A refresh is asked for (a box, "Refresh"), never per tick: a reset is the honest signal.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ExposureOrdersModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no rows or columns under it.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ExposureOrdersModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(headers().size());
}

QVariant ExposureOrdersModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects an index of another model, out of range or with a parent, so the row
    // access below stays inside m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ExposureOrderRow &row = m_rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 1: return row.login;
        case 2: return row.regim;
        case 3: return row.ticket;
        case 4: return row.time;
        case 5: return row.size;
        case 6: return row.open;
        default: return QString();
        }
    }
    // Size and Open, columns 5 and 6, are right-aligned so their numbers line up.
    if (role == Qt::TextAlignmentRole && index.column() >= 5)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ExposureOrdersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display titles come from headers(); every other request goes to the base
    // class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    return headers().at(section);
}

// ---- TFormShowExposureOrder -----------------------------------------------------------------

namespace N = SettingName;

// The window keeps references to the session and the filter, so both must outlive it; the rights
// start as the session's.
TFormShowExposureOrder::TFormShowExposureOrder(ConsoleSession &session, const ViewFilter &filter,
                                               const ExposureOrdersRequest &request,
                                               QWidget *parent)
    : QDialog(parent), m_session(session), m_filter(filter), m_rights(&session.rights()),
      m_request(request)
{
    setObjectName(QStringLiteral("FormShowExposureOrder"));
    setWindowTitle(ExposureOrdersCaption(request.key));

    m_aBox = new QCheckBox(QStringLiteral("A copy"), this);
    m_aBox->setObjectName(QStringLiteral("CheckBoxACopyOrder"));
    m_aBox->setChecked(ReadSettingOnOff(QLatin1String(N::ATypeOrder), true));
    m_bBox = new QCheckBox(QStringLiteral("B copy"), this);
    m_bBox->setObjectName(QStringLiteral("CheckBoxBCopyOrder"));
    m_bBox->setChecked(ReadSettingOnOff(QLatin1String(N::BTypeOrder), true));
    // Connected after the stored states were set: only a click stores and refreshes.
    connect(m_aBox, &QCheckBox::toggled, this, &TFormShowExposureOrder::boxToggled);
    connect(m_bBox, &QCheckBox::toggled, this, &TFormShowExposureOrder::boxToggled);
    m_lots = new QLabel(this);
    m_lots->setObjectName(QStringLiteral("LabelSumLot"));
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    connect(refreshButton, &QPushButton::clicked, this, &TFormShowExposureOrder::refresh);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("BitBtnClose"));
    // Close only closes the dialog; because Open sets WA_DeleteOnClose, closing also frees a
    // window it opened.
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    m_model = new ExposureOrdersModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("AdvStringGridOrderExp"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->setStyleSheet(
        QStringLiteral("QTableView { selection-color: white; }"));

    auto *tools = new QHBoxLayout;
    tools->addWidget(m_aBox);
    tools->addWidget(m_bBox);
    tools->addStretch(1);
    tools->addWidget(m_lots);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(refreshButton);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(560, 360);

    // The window holds keys: when the source goes, its rows go with it.
    connect(&session.sources(), &SourceList::aboutToRemoveSource, this, [this](TSource *source) {
        // Rows and total are cleared at once; a later refresh finds no source and leaves the grid
        // empty.
        if (source && source->PK_SOURCE == m_request.pkSource) {
            m_model->setRows({});
            m_lots->setText(ExposureOrdersLotText(0));
        }
    });
    // The first read happens during construction with the session's rights; Open reads again if it
    // sets other rights.
    refresh();
}

void TFormShowExposureOrder::boxToggled()
{
    // Both states are written on either toggle, so the stored pair always matches the boxes.
    WriteSettingOnOff(QLatin1String(N::ATypeOrder), m_aBox->isChecked());
    WriteSettingOnOff(QLatin1String(N::BTypeOrder), m_bBox->isChecked());
    refresh();
}

void TFormShowExposureOrder::setRights(const ManagerRights *rights)
{
    // Null falls back to the session's rights, and the grid is read again at once under the new
    // rights.
    m_rights = rights ? rights : &m_session.rights();
    refresh();
}

void TFormShowExposureOrder::refresh()
{
    // The source is looked up by key on each refresh, so a removed source gives no rows and Lot
    // 0.00.
    const TSource *source = m_session.GetSourcePK(m_request.pkSource);
    ExposureOrderList list;
    if (source) {
        ExposureRules rules;
        // The rules point at the window's own rights and filter and live only for this call.
        rules.rights = m_rights;
        rules.filter = &m_filter;
        rules.aCopy = m_aBox->isChecked();
        rules.bCopy = m_bBox->isChecked();
        rules.clearing =
            m_request.pkClearing >= 0 ? m_session.GetSourcePK(m_request.pkClearing) : nullptr;
        list = ExposureOrderRows(*source, m_request.key, rules);
    }
    m_model->setRows(std::move(list.rows));
    m_lots->setText(ExposureOrdersLotText(list.lots));
    // Columns are fitted after each refresh so the new texts show in full.
    m_grid->resizeColumnsToContents();
}

TFormShowExposureOrder *TFormShowExposureOrder::Open(ConsoleSession &session,
                                                     const ViewFilter &filter,
                                                     const ExposureOrdersRequest &request,
                                                     QWidget *parent,
                                                     const ManagerRights *rights)
{
    // No window is made when the source is not loaded; the caller gets null.
    if (!session.GetSourcePK(request.pkSource))
        return nullptr;
    auto *window = new TFormShowExposureOrder(session, filter, request, parent);
    // Rights are applied after construction, so with custom rights the grid is read twice.
    if (rights)
        window->setRights(rights);
    // The window frees itself once closed, so the returned pointer must not be kept past that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}
