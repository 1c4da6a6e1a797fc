/*
 * Builds the Connect tab from a button row and a ConsoleGridView over a ConnectModel. It follows
 * session signals to add, remove or clear rows and to keep the caption current. A single-shot
 * timer, re-armed after every refresh, writes held-back Tick figures. Editing, confirmations and
 * messages go through the PricesDialogHost set later; without one those actions do nothing. Rights
 * default to the session's until setRights replaces them.
 */
#include "views/prices/connectview.h"

#include "model/managerrights.h"
#include "model/source.h"
#include "session/consolesession.h"
#include "session/actionrights.h"
#include "session/sourceactions.h"
#include "views/prices/connectmodel.h"
#include "views/grid/consolegrid.h"
#include "views/prices/pricesdialoghost.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

TConnectView::TConnectView(ConsoleSession &session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    m_rights = &session.rights();

    m_edit = new QPushButton(QStringLiteral("Edit"), this);
    m_edit->setObjectName(QStringLiteral("BitBtnEditSource"));
    // Edit starts disabled; applyRights enables it when the rights allow EditSource.
    m_edit->setEnabled(false);
    m_clear = new QPushButton(QStringLiteral("Clr Stat"), this);
    m_clear->setObjectName(QStringLiteral("BitBtnClearStat"));

    m_model = new ConnectModel(this);
    m_grid = new ConsoleGridView(QStringLiteral("AdvStringGridSource"), this);
    m_grid->setObjectName(QStringLiteral("AdvStringGridSource"));
    m_grid->setGridModel(m_model);

    auto *tools = new QHBoxLayout;
    tools->addWidget(m_edit);
    tools->addWidget(m_clear);
    tools->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(m_grid, 1);

    // One timer serves every row: on timeout the due rows are written, then it is re-armed for any
    // row still held.
    m_pending = new QTimer(this);
    m_pending->setSingleShot(true);
    connect(m_pending, &QTimer::timeout, this, [this] {
        m_model->takePending();
        schedulePending();
    });

    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F12), m_grid);
    // The shortcut fires only while the grid or one of its children has focus.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { clearHistoryOrders(); });

    connect(m_edit, &QPushButton::clicked, this, [this] { editRow(m_grid->currentIndex().row()); });
    connect(m_clear, &QPushButton::clicked, this, &TConnectView::clearStatistics);
    // The double click opens the editor whatever the state of "Edit".
    connect(m_grid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { editRow(index.row()); });

    // The row is dropped when the list announces the removal, so the model stops pointing at that
    // source before it leaves the list.
    connect(&session.sources(), &SourceList::aboutToRemoveSource, this,
            &TConnectView::onSourceAboutToGo);
    connect(&session, &ConsoleSession::sourceAdded, this, [this](TSource *source) {
        m_model->addSource(source);
        updateCaption();
    });
    connect(&session, &ConsoleSession::managerRightsChanged, this, &TConnectView::applyRights);
    // When the model is unloaded, every row goes and the caption falls to "Connect (0)".
    connect(&session, &ConsoleSession::modelUnloaded, this, [this] {
        m_model->setSources({});
        updateCaption();
    });
}

TConnectView::~TConnectView() = default;

void TConnectView::setDialogHost(PricesDialogHost *host)
{
    m_host = host;
}

void TConnectView::setRights(const ManagerRights *rights)
{
    m_rights = rights;
    applyRights();
}

void TConnectView::applyRights()
{
    // m_rights is dereferenced here, so a rights object must be set whenever this runs.
    m_edit->setEnabled(m_rights->GetParamEdit(SourceActions::EditSource));
}

void TConnectView::reloadSources()
{
    // The session list holds owning pointers; the model keeps only raw pointers, valid while the
    // session holds them.
    std::vector<TSource *> sources;
    for (const auto &source : m_session.ListSource())
        sources.push_back(source.get());
    m_model->setSources(sources);
    applyRights();
    updateCaption();
}

void TConnectView::activate()
{
    refreshAll();
}

void TConnectView::refreshSource(TSource *source, bool full)
{
    m_model->refreshSource(source, full);
    schedulePending();
}

void TConnectView::refreshAll()
{
    m_model->refreshAll();
    schedulePending();
}

// Example: the timer has 700 ms left and the new delay is 300, so it restarts at 300. With a delay
// of 800 it keeps running, and the earlier timeout reschedules. A delay of 0 fires on the next
// event loop pass.
void TConnectView::schedulePending()
{
    const std::int64_t delay = m_model->pendingDelay();
    if (delay < 0) {
        m_pending->stop();
        return;
    }
    // An earlier deadline replaces a later one; a running timer for the same second stays.
    if (!m_pending->isActive() || m_pending->remainingTime() > delay)
        m_pending->start(int(delay));
}

void TConnectView::clearStatistics()
{
    // Every source in the list is zeroed, aggregators too, although they have no row. The full
    // refreshAll then writes 0 into every Tick cell at once.
    for (const auto &source : m_session.ListSource()) {
        source->count_tick = 0;
        source->count_order = 0;
    }
    refreshAll();
}

void TConnectView::editRow(int row)
{
    // A row with no source, or no dialog host, does nothing. Only an accepted edit rewrites the
    // row, in full.
    TSource *source = m_model->sourceAt(row);
    if (!source || !m_host)
        return;
    if (m_host->editSource(*source))
        m_model->refreshSource(source, true);
}

int TConnectView::clearHistoryOrders()
{
    // Checks run in order: a source on the current row, the QOR clearing flag, a dialog host, the
    // rights, then the count. Each failure returns 0, and only the rights and count failures show
    // a message.
    TSource *source = m_model->sourceAt(m_grid->currentIndex().row());
    if (!source || !source->GetClearingFIX_QOR() || !m_host)
        return 0;
    if (auto refused = ActionRights::Refusal(*m_rights, SourceActions::EditSource)) {
        tell(refusalText(*refused));
        return 0;
    }
    // The key is kept because the pointer can go stale while the modal question is open; the
    // source is looked up again by it afterwards.
    const int pkSource = source->PK_SOURCE;
    DbSession *db = m_session.database();
    // No database counts as a failed count (-1).
    const int count = db ? SourceActions::CountHistoryOrders(*db, *source) : -1;
    if (count < 0) {
        tell(
            QStringLiteral("The closed orders of %1 could not be counted").arg(source->NameSource));
        return 0;
    }
    if (!m_host->confirm(QStringLiteral("Clear history orders? %1 closed orders of %2 will be "
                                        "deleted.")
                             .arg(count)
                             .arg(source->NameSource)))
        return 0;
    // The question is modal: a source blocked meanwhile is gone.
    source = m_session.GetSourcePK(pkSource);
    if (!source)
        return 0;
    int deleted = 0;
    // ClearHistoryOrders checks the rights again itself, so a refusal can still come back here.
    const ActionResult result = SourceActions::ClearHistoryOrders(*m_rights, db, *source, &deleted);
    if (isRefused(result)) {
        tell(refusalText(result));
        return 0;
    }
    if (!isSaved(result)) {
        tell(QStringLiteral("The closed orders of %1 were not deleted").arg(source->NameSource));
        return 0;
    }
    // The history the console loaded stays in its lists until the next load of the model.
    tell(QStringLiteral("%1 closed orders of %2 deleted. The console shows the history it has "
                        "loaded until it is started again or a manager logs in anew.")
             .arg(deleted)
             .arg(source->NameSource));
    return deleted;
}

void TConnectView::onSourceAboutToGo(TSource *source)
{
    m_model->removeSource(source);
    updateCaption();
}

QString TConnectView::caption() const
{
    return QStringLiteral("Connect (%1)").arg(m_model->objectCount());
}

void TConnectView::updateCaption()
{
    // captionChanged is emitted only when the text changes, so several refreshes at the same count
    // emit nothing.
    const QString text = caption();
    if (text == m_lastCaption)
        return;
    m_lastCaption = text;
    emit captionChanged(text);
}

void TConnectView::tell(const QString &message) const
{
    // Without a host, messages are dropped.
    if (m_host)
        m_host->tell(message);
}
