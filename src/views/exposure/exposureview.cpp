/*
 * Hosts the Exposure grid as a widget: a source box, a clearing box, A and B copy boxes and a send
 * button above a grid whose ExposureModel does the counting. Choosing a source, a clearing source
 * or a box builds ExposureRules from the widgets and the manager's rights and rebuilds the model,
 * while ticks go straight to the model through refreshTick(). The selected line is remembered as
 * an ExposureKey, not a row, since rows come and go; linesChanged, row changes and source removals
 * update it, the send button and the caption. Sending takes the selected line's uncovered orders,
 * asks the dialog host to confirm, then sends a copy of each through the bridge commands and marks
 * them sent.
 */
#include "views/exposure/exposureview.h"

#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/order.h"
#include "model/source.h"
#include "session/actionrights.h"
#include "session/consolesession.h"
#include "session/orderactions.h"
#include "views/grid/consolegrid.h"
#include "views/exposure/exposuremodel.h"
#include "views/trades/orderdialoghost.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

TExposureView::TExposureView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent)
    : QWidget(parent), m_session(session), m_filter(filter)
{
    // The clock gives the millisecond times the sent-order wait compares; only differences between
    // them matter.
    m_clock.start();
    m_rights = &session.rights();
    // The view owns a sender over the session's link and uses it unless setLinkSender() puts
    // another in its place.
    m_linkSender = std::make_unique<BridgeLinkSender>(*session.link());
    m_sender = m_linkSender.get();

    m_sourceBox = new QComboBox(this);
    m_sourceBox->setObjectName(QStringLiteral("ComboBoxExposure"));
    m_clearingBox = new QComboBox(this);
    m_clearingBox->setObjectName(QStringLiteral("ComboBoxExposureSrc"));
    m_aBox = new QCheckBox(QStringLiteral("A copy"), this);
    m_aBox->setObjectName(QStringLiteral("CheckBoxATypeExp"));
    m_bBox = new QCheckBox(QStringLiteral("B copy"), this);
    m_bBox->setObjectName(QStringLiteral("CheckBoxBTypeExp"));
    // Both boxes start checked when no setting was saved.
    m_aBox->setChecked(ReadSettingOnOff(QLatin1String(SettingName::ATypeExp), true));
    m_bBox->setChecked(ReadSettingOnOff(QLatin1String(SettingName::BTypeExp), true));
    m_sendButton = new QPushButton(QStringLiteral("Send to clearing at Market"), this);
    m_sendButton->setObjectName(QStringLiteral("BitBtnCopyerExposure"));
    // Only updateButton() enables the button.
    m_sendButton->setEnabled(false);

    m_model = new ExposureModel(session.sources(), this);
    m_grid = new ConsoleGridView(QStringLiteral("AdvStringGridExposure"), this);
    m_grid->setObjectName(QStringLiteral("AdvStringGridExposure"));
    m_grid->setGridModel(m_model);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenuExposure"));
    m_copier = m_menu->addAction(QStringLiteral("Copier"));
    m_copier->setObjectName(QStringLiteral("PopupCopierExposure"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_sourceBox);
    controls->addWidget(m_clearingBox);
    controls->addWidget(m_aBox);
    controls->addWidget(m_bBox);
    controls->addStretch(1);
    controls->addWidget(m_sendButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(controls);
    layout->addWidget(m_grid, 1);

    // activated and clicked fire on user action only, not on setCurrentIndex() or setChecked(), so
    // reloadSources() and setSource() do not run these handlers again.
    connect(m_sourceBox, &QComboBox::activated, this, &TExposureView::chooseSource);
    connect(m_clearingBox, &QComboBox::activated, this, &TExposureView::chooseClearing);
    connect(m_aBox, &QCheckBox::clicked, this, &TExposureView::boxToggled);
    connect(m_bBox, &QCheckBox::clicked, this, &TExposureView::boxToggled);
    connect(m_sendButton, &QPushButton::clicked, this, [this] { sendToClearing(); });
    connect(m_copier, &QAction::triggered, this, [this] { sendToClearing(); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, &TExposureView::showMenu);
    connect(m_grid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { openOrders(index.row()); });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TExposureView::onCurrentRowChanged);
    connect(m_model, &ExposureModel::linesChanged, this, &TExposureView::onLinesChanged);
    connect(&session.sources(), &SourceList::aboutToRemoveSource, this,
            &TExposureView::onSourceAboutToGo);
    connect(&session, &ConsoleSession::sourceAdded, this, [this] { reloadSources(); });
}

TExposureView::~TExposureView() = default;

void TExposureView::setDialogHost(OrderDialogHost *host)
{
    m_host = host;
}

void TExposureView::setLinkSender(LinkSender *sender)
{
    // A null sender brings back the owned one.
    m_sender = sender ? sender : m_linkSender.get();
}

void TExposureView::setRights(const ManagerRights *rights)
{
    // Null rights fall back to the session's.
    m_rights = rights ? rights : &m_session.rights();
    updateButton();
}

void TExposureView::reloadSources()
{
    // Choices are kept by PK_SOURCE because both boxes are refilled; a choice no longer listed
    // falls back to index 0, which in the clearing box is the "Clearing" entry with data -1,
    // meaning none.
    const int keptSource = m_source ? m_source->PK_SOURCE : -1;
    const int keptClearing = m_clearing ? m_clearing->PK_SOURCE : -1;
    m_sourceBox->clear();
    m_clearingBox->clear();
    m_clearingBox->addItem(QStringLiteral("Clearing"), -1);
    for (const auto &source : m_session.ListSource()) {
        // Only sources with accounts can be the exposure source, and only sources that report a
        // clearing can be chosen as clearing.
        if (!source->ListUser().empty())
            m_sourceBox->addItem(source->NameSource, source->PK_SOURCE);
        if (source->GetClearing())
            m_clearingBox->addItem(source->NameSource, source->PK_SOURCE);
    }
    const int sourceAt = m_sourceBox->findData(keptSource);
    m_sourceBox->setCurrentIndex(sourceAt >= 0 ? sourceAt : 0);
    const int clearingAt = m_clearingBox->findData(keptClearing);
    m_clearingBox->setCurrentIndex(clearingAt >= 0 ? clearingAt : 0);
    m_source = m_session.GetSourcePK(m_sourceBox->currentData().toInt());
    // With no entries the source is null, whatever GetSourcePK returned for the empty data.
    if (m_sourceBox->count() == 0)
        m_source = nullptr;
    m_clearing = m_clearingBox->currentIndex() > 0
                     ? m_session.GetSourcePK(m_clearingBox->currentData().toInt())
                     : nullptr;
    m_aBox->setEnabled(!m_clearing);
    m_bBox->setEnabled(!m_clearing);
    // A model on another source is only emptied here; the next rebuild() fills it.
    if (m_model->source() != m_source)
        m_model->setSource(nullptr);
    updateButton();
}

ExposureRules TExposureView::currentRules() const
{
    ExposureRules rules;
    rules.rights = m_rights;
    rules.filter = &m_filter;
    rules.aCopy = m_aBox->isChecked();
    rules.bCopy = m_bBox->isChecked();
    rules.clearing = m_clearing;
    return rules;
}

bool TExposureView::mayEdit() const
{
    // Editing needs a login and the Exposure edit right; rebuild() needs the view right instead.
    return rights().isLoggedIn() && rights().GetParamEdit(QString(EditRight::Exposure));
}

void TExposureView::rebuild()
{
    // Without the view right the model keeps what it holds.
    if (!rights().isLoggedIn() || !rights().GetParamView(QString(EditRight::Exposure)))
        return;
    m_model->setRules(currentRules());
    m_model->setSource(m_source);
    m_model->rebuild();
}

void TExposureView::refreshTick(TSource *source, const SourceChanges &changes)
{
    if (!source || !m_model->source())
        return;
    m_model->refreshTick(source, changes);
}

void TExposureView::chooseSource(int index)
{
    // An index of -1 means no entry was chosen.
    if (index >= 0)
        setSource(m_session.GetSourcePK(m_sourceBox->itemData(index).toInt()));
}

void TExposureView::setSource(TSource *source)
{
    // A source the box does not list is ignored; otherwise the selected key is forgotten before
    // the rebuild.
    const int index = source ? m_sourceBox->findData(source->PK_SOURCE) : -1;
    if (index < 0)
        return;
    m_sourceBox->setCurrentIndex(index);
    m_source = source;
    m_selected.reset();
    rebuild();
    emit sourceChosen(source);
}

void TExposureView::chooseClearing(int index)
{
    // Index 0 is the "Clearing" entry, meaning none; with a clearing source the A and B boxes are
    // disabled, as the rules ignore them then.
    m_clearing =
        index > 0 ? m_session.GetSourcePK(m_clearingBox->itemData(index).toInt()) : nullptr;
    m_aBox->setEnabled(!m_clearing);
    m_bBox->setEnabled(!m_clearing);
    rebuild();
}

void TExposureView::boxToggled()
{
    WriteSettingOnOff(QLatin1String(SettingName::ATypeExp), m_aBox->isChecked());
    WriteSettingOnOff(QLatin1String(SettingName::BTypeExp), m_bBox->isChecked());
    rebuild();
}

bool TExposureView::selectLine(const ExposureKey &key)
{
    const int row = m_model->rowOf(key);
    if (row < 0)
        return false;
    // Moving the current cell may also run onCurrentRowChanged(); the key and button are set here
    // either way.
    m_grid->setCurrentIndex(m_model->index(row, int(ExposureModel::Column::Symbol)));
    m_selected = key;
    updateButton();
    return true;
}

void TExposureView::onCurrentRowChanged()
{
    // A current row without a line clears the selection.
    const ExposureLine *line = m_model->lineAt(m_grid->currentIndex().row());
    if (line)
        m_selected = line->key();
    else
        m_selected.reset();
    updateButton();
}

void TExposureView::onLinesChanged()
{
    updateButton();
    const QString text = caption();
    // The caption is announced only when its text differs from the last one announced.
    if (text != m_lastCaption) {
        m_lastCaption = text;
        emit captionChanged(text);
    }
}

QString TExposureView::caption() const
{
    return ExposureCaption(m_model->rowCount());
}

void TExposureView::updateButton()
{
    // The row is found again from the key, since rows may have moved; the button needs the edit
    // right, a source, no clearing source chosen and an uncovered order.
    const ExposureLine *line = m_selected ? m_model->lineAt(m_model->rowOf(*m_selected)) : nullptr;
    m_sendButton->setEnabled(mayEdit() && m_source && !m_clearing && line &&
                             line->uncoveredCount() > 0);
}

void TExposureView::showMenu(const QPoint &position)
{
    const ExposureLine *line = m_selected ? m_model->lineAt(m_model->rowOf(*m_selected)) : nullptr;
    // The menu opens under the button's conditions, and its Copier entry is also disabled while
    // the main bridge link is down.
    if (!mayEdit() || !m_source || m_clearing || !line || line->uncoveredCount() == 0)
        return;
    m_copier->setEnabled(m_session.link()->isMainConnected());
    m_menu->popup(m_grid->viewport()->mapToGlobal(position));
}

void TExposureView::onSourceAboutToGo(TSource *source)
{
    const int sourceAt = m_sourceBox->findData(source->PK_SOURCE);
    if (sourceAt >= 0)
        m_sourceBox->removeItem(sourceAt);
    const int clearingAt = m_clearingBox->findData(source->PK_SOURCE);
    // Index 0 of the clearing box is the "Clearing" entry, so only later entries are removed.
    if (clearingAt > 0)
        m_clearingBox->removeItem(clearingAt);
    if (m_clearing == source) {
        m_clearing = nullptr;
        m_clearingBox->setCurrentIndex(0);
        m_aBox->setEnabled(true);
        m_bBox->setEnabled(true);
    }
    if (m_source == source) {
        // The model let go of the source already; the first remaining entry takes its place.
        m_source = m_sourceBox->count() > 0
                       ? m_session.GetSourcePK(m_sourceBox->itemData(0).toInt())
                       : nullptr;
        m_selected.reset();
    }
    updateButton();
}

void TExposureView::tell(const QString &message) const
{
    // Without a dialog host the message is dropped.
    if (m_host)
        m_host->tell(message);
}

int TExposureView::sendToClearing()
{
    // Returns how many orders were sent; nothing is sent without a source or selection, or with a
    // clearing source chosen.
    if (!m_source || !m_selected || m_clearing)
        return 0;
    const ExposureKey key = *m_selected;
    const QString lineName = key.symbol + QLatin1Char(' ') + ExposureSideText(key.side);
    // Rights are checked before the line is looked up, and a refusal is told to the manager.
    if (auto refused = ActionRights::Refusal(rights(), EditRight::Exposure)) {
        tell(refusalText(*refused));
        return 0;
    }
    const ExposureLine *line = m_model->lineAt(m_model->rowOf(key));
    if (!line) {
        tell(QStringLiteral("No exposure line for %1 any more.").arg(lineName));
        return 0;
    }
    std::vector<TOrderMainNew *> orders =
        ExposureOrdersToSend(*line, m_model->sentOrders(), m_clock.elapsed());
    // Nothing to send: either every uncovered order is still waiting within the wait, or no order
    // is uncovered.
    if (orders.empty()) {
        tell(line->uncoveredCount() > 0
                 ? QStringLiteral("The uncovered orders of %1 were sent to clearing already "
                                  "and wait for their cover.")
                       .arg(lineName)
                 : QStringLiteral("Every order of %1 is covered.").arg(lineName));
        return 0;
    }
    // IdentOrder values record which orders the question counted.
    QSet<int> confirmed;
    for (const TOrderMainNew *order : orders)
        confirmed.insert(order->IdentOrder);
    // Without a host there is no confirmation, so nothing is sent.
    if (!m_host ||
        !m_host->confirm(ExposureSendQuestion(key, int(orders.size()), ExposureLots(orders))))
        return 0;

    // The question may have let refresh ticks run: take the line's orders again, and of them
    // only those the manager agreed to.
    line = m_model->lineAt(m_model->rowOf(key));
    if (!line || !m_source)
        return 0;
    orders = ExposureOrdersToSend(*line, m_model->sentOrders(), m_clock.elapsed());
    std::erase_if(
        orders, [&](const TOrderMainNew *order) { return !confirmed.contains(order->IdentOrder); });

    BridgeCommands commands(*m_sender);
    int sent = 0;
    for (TOrderMainNew *order : orders) {
        // The command carries ORDER_CREATE; the live order keeps what the bridge last said.
        const std::unique_ptr<TOrderMainNew> command = TOrderMainNew::CreateCopy(*order);
        command->typeOperation = ORDER_CREATE;
        const ActionResult result = OrderActions::SendOrder(
            rights(), &commands, *m_source, *command, OrderMove::Copy, EditRight::Exposure);
        // A saved send marks the live order, so later presses skip it until it is covered or the
        // wait runs out.
        if (result == ActionResult::Saved) {
            m_model->sentOrders().markSent(order, m_clock.elapsed());
            ++sent;
            continue;
        }
        // Any other result stops the loop and the orders after it are not tried. Example: with 3
        // orders and a failure on the second, a non-refusal reads "1 of 3 orders".
        if (isRefused(result))
            tell(refusalText(result));
        else
            tell(QStringLiteral("The bridge link is down: %1 of %2 orders of %3 were sent to "
                                "clearing.")
                     .arg(sent)
                     .arg(orders.size())
                     .arg(lineName));
        break;
    }
    updateButton();
    return sent;
}

std::optional<ExposureOrdersRequest> TExposureView::ordersRequest(int row) const
{
    const ExposureLine *line = m_model->lineAt(row);
    if (!m_source || !line)
        return std::nullopt;
    ExposureOrdersRequest request;
    request.pkSource = m_source->PK_SOURCE;
    request.key = line->key();
    // -1 stands for no clearing source, as in the clearing box data.
    request.pkClearing = m_clearing ? m_clearing->PK_SOURCE : -1;
    return request;
}

bool TExposureView::openOrders(int row)
{
    const std::optional<ExposureOrdersRequest> request = ordersRequest(row);
    if (!request)
        return false;
    // A connected listener handles the request; otherwise the view opens the orders form itself.
    if (isSignalConnected(QMetaMethod::fromSignal(&TExposureView::exposureOrdersRequested)))
        emit exposureOrdersRequested(*request);
    else
        TFormShowExposureOrder::Open(m_session, m_filter, *request, this, m_rights);
    return true;
}
