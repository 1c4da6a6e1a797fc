/*
 * The accounts tab: a toolbar (source selector, search field, "New account", "Special settings")
 * over a grid fed by an AccountsModel, whose rows follow session and source-list signals. Sources
 * enter the selector through reloadSources or addSourceEntry; picking one goes through
 * chooseSource to the model's setSource. Menu entries and double-clicks end in act, which asks the
 * dialog host and calls an AccountActions function. While a question is open, m_acting holds the
 * account, so a removal in between is noticed. The chosen source name, the search text and the
 * sort column and direction are kept in settings.
 */
#include "views/accounts/accountsview.h"

#include "dialogs/filterpanel.h"
#include "database/dbsession.h"
#include "foundation/paramlist.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "link/bridgelink.h"
#include "link/outbound.h"
#include "model/groupbridge.h"
#include "model/shablon.h"
#include "model/source.h"
#include "model/user.h"
#include "session/accountactions.h"
#include "session/actionrights.h"
#include "session/consolesession.h"
#include "session/heldobjects.h"
#include "views/accounts/accountdialoghost.h"
#include "views/accounts/accountrows.h"
#include "views/accounts/accountsmodel.h"
#include "views/grid/consolegrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

namespace N = SettingName;

// Packs a colour into one int with red in the lowest byte, green in the second and blue in the
// third; e.g. red 1, green 2, blue 3 gives 1 + 512 + 196608 = 197121.
int windowsColorOf(const QColor &color)
{
    return color.red() + 256 * color.green() + 65536 * color.blue();
}

} // namespace

TAccountsView::TAccountsView(ConsoleSession &session, const ViewFilter &filter, QWidget *parent)
    : QWidget(parent), m_session(session), m_filter(filter)
{
    setObjectName(QStringLiteral("TabSheetUser"));
    AccountRowContext context;
    // The lambda holds the session by reference, so the model may use it only while the session
    // lives.
    context.dealingGroup = [&session](int pk) -> const TGroupBridge * {
        return session.GetGroupBridge(pk);
    };
    m_model = new AccountsModel(session.rights(), filter, std::move(context), this);
    // The sort is restored before the grid gets the model. -1 is the default when nothing is
    // stored.
    const int sortColumn = ReadSettingInt(QLatin1String(N::AdvStringGridUser_sort_index), -1);
    // Only columns 1 to count-1 are restored; a stored 0 or -1, or a column beyond the grid, keeps
    // the source's list order.
    if (sortColumn > 0 && sortColumn < m_model->gridColumnCount())
        m_model->sort(sortColumn,
                      ReadSettingInt(QLatin1String(N::AdvStringGridUser_sort_direct), 0) == 1
                          ? Qt::DescendingOrder
                          : Qt::AscendingOrder);
    // Settings store the direction as 1 for descending and 0 for ascending, matching the read
    // above.
    connect(m_model, &AccountsModel::sortChosen, this, [](int column, Qt::SortOrder order) {
        WriteSettingInt(QLatin1String(N::AdvStringGridUser_sort_index), column);
        WriteSettingInt(QLatin1String(N::AdvStringGridUser_sort_direct),
                        order == Qt::DescendingOrder ? 1 : 0);
    });

    m_sources = new QComboBox(this);
    m_sources->setObjectName(QStringLiteral("ComboBoxSourceUser"));
    m_sources->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes from the manager's pick, so the choice is remembered and announced. Each
    // item's data holds the TSource pointer as a void*.
    connect(m_sources, &QComboBox::activated, this, [this](int index) {
        auto *source = static_cast<TSource *>(m_sources->itemData(index).value<void *>());
        chooseSource(source, true);
    });
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("EditAccaunt_search"));
    // The remembered search text is only shown here; it is not searched until Enter is pressed.
    m_search->setText(ReadSetting(QLatin1String(N::EditAccaunt_search)));
    connect(m_search, &QLineEdit::returnPressed, this, [this] { search(m_search->text()); });
    m_newAccount = new QPushButton(QStringLiteral("New account"), this);
    m_newAccount->setObjectName(QStringLiteral("BitBtnNewAccount"));
    // Hidden until chooseSource picks a source whose GetMainQOR is set.
    m_newAccount->setVisible(false);
    connect(m_newAccount, &QPushButton::clicked, this, &TAccountsView::onNewAccount);
    m_specialSettings = new QPushButton(QStringLiteral("Special settings"), this);
    m_specialSettings->setObjectName(QStringLiteral("BitBtnSpecialSettings"));
    connect(m_specialSettings, &QPushButton::clicked, this, &TAccountsView::onSpecialSettings);

    auto *tools = new QHBoxLayout;
    m_tools = tools;
    tools->addWidget(m_sources);
    tools->addWidget(new QLabel(QStringLiteral("Search"), this));
    tools->addWidget(m_search);
    tools->addWidget(m_newAccount);
    tools->addWidget(m_specialSettings);
    tools->addStretch(1);

    m_grid = new ConsoleGridView(QStringLiteral("AdvStringGridUser"), this);
    m_grid->setGridModel(m_model);
    // The widths follow the window: content widths plus an equal share of what is left.
    m_grid->setFitColumns(false);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, &TAccountsView::openMenu);
    // A double-click on a row with an account runs Trades, checked like the menu entry. Rows
    // without an account do nothing.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (TUserBridge *user = m_model->account(index.row()))
            act(AccountAction::Trades, *user);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(m_grid, 1);

    // Only row count changes and resets affect the title, so cell updates do not touch it.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, &TAccountsView::updateTitle);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TAccountsView::updateTitle);

    // Rows follow the session by themselves: every announced account is applied at once, so no
    // change waits behind another.
    connect(&session, &ConsoleSession::accountRowChanged, this,
            [this](TSource *, TUserBridge *user) { m_model->accountChanged(user); });
    // The list outlives these connections, which use this as their context and end when the view
    // is destroyed.
    SourceList &list = session.sources();
    // Rows of a QOR_FIX page show their controlling accounts on another source: when one of
    // those goes, the rows are compared again once it is gone.
    const auto controlGoes = [this](const TSource *other) {
        // Only a page whose source has GetMainQOR, and only for a removal on another source, needs
        // rows compared again.
        TSource *shown = m_model->source();
        // Deferred with a zero timer because the signals below fire before the removal. The model
        // as context drops the call if the model is destroyed first.
        if (shown && other != shown && shown->GetMainQOR())
            QTimer::singleShot(0, m_model, &AccountsModel::refreshAll);
    };
    connect(&list, &SourceList::aboutToRemoveUser, this, [this, controlGoes](TUserBridge *user) {
        // Clearing m_acting lets act's gone() see that the account it waits on has gone.
        if (user == m_acting)
            m_acting = nullptr;
        // The row goes while the account still exists; afterwards the row's pointer would be
        // dangling.
        m_model->accountRemoved(user);
        controlGoes(user->Parent);
    });
    connect(&list, &SourceList::aboutToRemoveSource, this, [this, controlGoes](TSource *source) {
        // The model lets go of its source before the selector entry is removed.
        if (source == m_model->source())
            m_model->clear();
        removeSourceEntry(source);
        controlGoes(source);
    });
    connect(&session, &ConsoleSession::sourceAdded, this, &TAccountsView::addSourceEntry);
    // After unloading, no source, row or pending action remains; reloadSources fills the view
    // again.
    connect(&session, &ConsoleSession::modelUnloaded, this, [this] {
        m_acting = nullptr;
        m_model->clear();
        m_sources->clear();
        m_newAccount->setVisible(false);
    });
    connect(&session, &ConsoleSession::dealingGroupChanged, m_model, &AccountsModel::refreshAll);
    connect(&session, &ConsoleSession::managerRightsChanged, this, &TAccountsView::rebuild);
    // Sets the initial "Accounts (0)" and emits it, because m_title starts empty.
    updateTitle();
}

TAccountsView::~TAccountsView() = default;

void TAccountsView::setDialogHost(AccountDialogHost *host)
{
    m_host = host;
}

void TAccountsView::setClearingPanelSource(TSource *source)
{
    // Only the key is kept, so the setting outlives the TSource object.
    m_clearingPanelSource = source ? source->PK_SOURCE : -1;
}

void TAccountsView::setLinkSender(LinkSender *sender)
{
    m_commands.setSender(sender);
}

BridgeCommands *TAccountsView::commands()
{
    return m_commands.get();
}

void TAccountsView::addSourceEntry(TSource *source)
{
    // Null sources and sources AccountsPageSource rejects get no entry.
    if (!source || !AccountsPageSource(*source))
        return;
    m_sources->addItem(source->NameSource, QVariant::fromValue(static_cast<void *>(source)));
}

void TAccountsView::removeSourceEntry(TSource *source)
{
    // findData matches the stored pointer value; an unknown pointer finds -1 and nothing is
    // removed.
    const int index = m_sources->findData(QVariant::fromValue(static_cast<void *>(source)));
    if (index >= 0)
        m_sources->removeItem(index);
}

void TAccountsView::reloadSources()
{
    m_sources->clear();
    for (const auto &source : m_session.ListSource())
        addSourceEntry(source.get());
    // The source named in FormSourceUser is selected by exact name; otherwise the first entry, or
    // -1 when the selector is empty.
    const QString remembered = ReadSetting(QLatin1String(N::FormSourceUser));
    int index = m_sources->findText(remembered, Qt::MatchExactly);
    if (index < 0)
        index = m_sources->count() > 0 ? 0 : -1;
    m_sources->setCurrentIndex(index);
    TSource *chosen =
        index >= 0 ? static_cast<TSource *>(m_sources->itemData(index).value<void *>()) : nullptr;
    // remember is false, so a reload neither rewrites FormSourceUser nor emits sourceChosen. With
    // no entries the grid is left empty.
    chooseSource(chosen, false);
}

TSource *TAccountsView::source() const
{
    return m_model->source();
}

void TAccountsView::setSource(TSource *source)
{
    // Only sources present in the selector can be chosen; any other is ignored and the grid stays
    // as it was.
    const int index = m_sources->findData(QVariant::fromValue(static_cast<void *>(source)));
    if (index < 0)
        return;
    m_sources->setCurrentIndex(index);
    chooseSource(source, true);
}

void TAccountsView::chooseSource(TSource *source, bool remember)
{
    m_model->setSource(source);
    // The button is shown only for a source with GetMainQOR and hidden for none.
    m_newAccount->setVisible(source && source->GetMainQOR());
    if (!source)
        return;
    // Only a manager's choice writes the name and emits sourceChosen.
    if (remember) {
        WriteSetting(QLatin1String(N::FormSourceUser), source->NameSource);
        emit sourceChosen(source);
    }
}

void TAccountsView::setFilterPanel(TPanelFilter *panel)
{
    // Index 0 puts the panel before the source selector in the toolbar.
    m_tools->insertWidget(0, panel);
    // The panel asks for the shown source each time it needs it.
    panel->setSourceProvider([this] { return source(); });
    connect(panel, &TPanelFilter::filterChanged, this, &TAccountsView::rebuild);
}

void TAccountsView::rebuild()
{
    // A full reload covers any pending stale refresh.
    m_stale = false;
    m_model->reload();
}

void TAccountsView::refreshAccounts(TSource *source, const std::vector<TUserBridge *> &accounts)
{
    // Without a shown source there are no rows to compare.
    if (!m_model->source())
        return;
    // A hidden view defers the work: it is marked stale and showEvent runs one refreshAll instead.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    // The shown source's accounts get a row-by-row compare. For a QOR page, accounts of another
    // source may be the controlling accounts its rows show, so every row is compared. An empty
    // list causes no work.
    if (source == m_model->source())
        m_model->refreshAccounts(accounts);
    else if (m_model->source()->GetMainQOR() && !accounts.empty())
        m_model->refreshAll();
}

void TAccountsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up on refreshes skipped while the view was hidden.
    if (m_stale) {
        m_stale = false;
        m_model->refreshAll();
    }
}

QString TAccountsView::pageTitle() const
{
    return m_title;
}

void TAccountsView::updateTitle()
{
    const QString title = QStringLiteral("Accounts (%1)").arg(m_model->objectCount());
    // The signal is emitted only when the count text really changes.
    if (title == m_title)
        return;
    m_title = title;
    emit pageTitleChanged(title);
}

int TAccountsView::search(const QString &text)
{
    // The text is remembered even when it is not a number.
    WriteSetting(QLatin1String(N::EditAccaunt_search), text);
    bool isNumber = false;
    const QString wanted = text.trimmed();
    // Only an integer passes; e.g. " 1002 " is trimmed to "1002" and searched, while "abc" returns
    // -1 at once.
    wanted.toLongLong(&isNumber);
    if (!isNumber)
        return -1;
    const int loginColumn = int(AccountColumn::Login);
    for (int row = 0; row < m_model->objectCount(); ++row) {
        // Cell text is compared as a string, so "01002" does not find a row showing "1002". The
        // first match from the top wins.
        if (m_model->cell(row, loginColumn).text.trimmed() != wanted)
            continue;
        const QModelIndex index = m_model->index(row, loginColumn);
        m_grid->selectRow(row);
        m_grid->scrollTo(index, QAbstractItemView::PositionAtTop);
        return row;
    }
    return -1;
}

AccountMenuItems TAccountsView::menuItems(const TUserBridge &user) const
{
    const DbSession *db = m_session.database();
    const BridgeLink *link = m_session.link();
    // The offered items depend on the rights and on whether the database and the main link are
    // connected.
    return AccountMenuFor(user, m_session.rights(), db && db->isConnected(),
                          link && link->isMainConnected());
}

void TAccountsView::report(ActionResult result)
{
    // Results without text are not told.
    const QString text = resultText(result);
    if (m_host && !text.isEmpty())
        m_host->tell(text);
}

ActionResult TAccountsView::act(AccountAction action, TUserBridge &user, int argument)
{
    const ManagerRights &rights = m_session.rights();
    DbSession *db = m_session.database();
    BridgeCommands *bridge = commands();
    // ActingEnds resets m_acting on every return path below, including the early returns after a
    // refused question.
    m_acting = &user;
    struct ActingEnds
    {
        TUserBridge *&acting;
        ~ActingEnds() { acting = nullptr; }
    } actingEnds{m_acting};
    // After a question or dialog: the account may have been removed meanwhile.
    const auto gone = [this] {
        // A null m_acting after a dialog means aboutToRemoveUser or modelUnloaded cleared it while
        // the dialog was open.
        if (m_acting)
            return false;
        if (m_host)
            m_host->tell(QStringLiteral("The account was removed meanwhile"));
        return true;
    };
    // Questions are asked only where the item is offered and the manager may run it; otherwise
    // the action refuses without asking.
    const AccountMenuItems items = menuItems(user);
    const bool mayEdit = !ActionRights::Refusal(rights, EditRight::Account, &user);
    // Cases that break without a result, such as a missing database, report NotSaved.
    ActionResult result = ActionResult::NotSaved;
    switch (action) {
    case AccountAction::SwitchBook: {
        int startType = 0;
        // Not offered: no question, startType stays 0, and SwitchBook itself decides the refusal.
        if (!items.switchBook) {
            // asked nothing: the action refuses
        } else if (!items.switchQuestion.isEmpty()) {
            if (!m_host || !m_host->confirm(items.switchQuestion) || gone())
                return ActionResult::NotSaved;
        } else if (user.Parent && user.Parent->GetMainQOR()) {
            if (!m_host || !m_host->startType(user, startType) || gone())
                return ActionResult::NotSaved;
        }
        if (!db)
            break;
        result = AccountActions::SwitchBook(rights, *db, bridge, user, startType);
        break;
    }
    case AccountAction::ColorGlobal:
    case AccountAction::ColorLocal: {
        // The current colour is the default, so without the colorGlobal item the stored value is
        // passed on unchanged and the action checks the rights.
        int color = user.Color_Grid;
        if (items.colorGlobal) {
            // An empty context gives the account's own row colour as the dialog's starting value.
            const QColor initial = WindowsColor(AccountRowColor(user, AccountRowContext{}));
            const QColor chosen = m_host ? m_host->chooseColor(initial) : QColor();
            // An invalid colour means the dialog was cancelled or there was no host.
            if (!chosen.isValid() || gone())
                return ActionResult::NotSaved;
            color = windowsColorOf(chosen);
        }
        // The local colour needs no database; the global one is skipped, leaving NotSaved, when
        // none is open.
        if (action == AccountAction::ColorLocal)
            result = AccountActions::SaveColorLocal(rights, user, color);
        else if (db)
            result = AccountActions::SaveColorGlobal(rights, *db, bridge, user, color);
        break;
    }
    case AccountAction::DealingGroup: {
        if (!db)
            break;
        // Keys above 0 name a group; -1 (the "Empty" entry) finds none and clears the dealing
        // group with key -1.
        const TGroupBridge *group = argument > 0 ? m_session.GetGroupBridge(argument) : nullptr;
        const TShablonBridge *shablon = group ? m_session.GetShablon(group->PK_Shablon) : nullptr;
        // A template that sets the book moves the account: asked first, unless it is there.
        if (items.dealingGroup && mayEdit && shablon &&
            GetParamValue(shablon->ListParamShablon, QStringLiteral("SetRegim")) ==
                QLatin1String("on")) {
            const QString question = DealingGroupBookQuestion(
                user, GetParamIntDef(shablon->ListParamShablon, QStringLiteral("SetGroupRegim"), 0));
            if (!question.isEmpty() && (!m_host || !m_host->confirm(question) || gone()))
                return ActionResult::NotSaved;
            // The group and its template are found again by key after the question.
            group = m_session.GetGroupBridge(argument);
            shablon = group ? m_session.GetShablon(group->PK_Shablon) : nullptr;
            if (!group)
                return ActionResult::NotSaved;
        }
        result = AccountActions::SetDealingGroup(rights, *db, bridge, user,
                                                 group ? group->PK_GROUP : -1, shablon);
        break;
    }
    case AccountAction::ClearingCopy: {
        if (!db)
            break;
        // -1 means "Do not copy" with no target. A key whose source is missing or not a clearing
        // source leaves NotSaved.
        const TSource *target = argument >= 0 ? m_session.GetSourcePK(argument) : nullptr;
        if (argument >= 0 && (!target || !target->GetClearing()))
            break;
        if (items.clearingCopy && mayEdit &&
            (!m_host ||
             !m_host->confirm(ClearingCopyQuestion(user, target ? target->NameSource : QString())) ||
             gone()))
            return ActionResult::NotSaved;
        const QList<std::pair<QString, QString>> values =
            ClearingCopyValues(user, clearingSourceKeys(), argument);
        // When the manager may not edit, an empty list still reaches UpdateUserParam, which
        // refuses it.
        if (values.isEmpty() && mayEdit) {
            result = ActionResult::Saved; // already so: nothing to store or tell
            break;
        }
        // The bridge reads the settings of the clearing panel's source; without one, of the
        // source the change concerns.
        int pkPanel = m_clearingPanelSource;
        if (pkPanel < 0)
            pkPanel = argument >= 0 ? argument : user.Get_SOURCE_COPY();
        result = AccountActions::UpdateUserParam(rights, *db, bridge, pkPanel, user, values);
        // The stored copy key follows the value just saved.
        if (isSaved(result))
            user.PK_SOURCE_COPY = user.Get_SOURCE_COPY();
        break;
    }
    case AccountAction::EditCopy: {
        // The dialog edits these copies of the current settings in place; without the editCopy
        // item they are saved as they are.
        int delay = user.GetDelayB();
        double scaling = user.Getscaling();
        if (items.editCopy && (!m_host || !m_host->copySettings(user, delay, scaling) || gone()))
            return ActionResult::NotSaved;
        if (db)
            result = AccountActions::SetCopySettings(rights, *db, bridge, user, delay, scaling);
        break;
    }
    case AccountAction::Trades:
    case AccountAction::EditUser: {
        // Visibility is checked before the menu items, so an unseen account gets RefusedNotVisible
        // rather than Refused.
        if (!ActionRights::SeesAccount(rights, &user)) {
            result = ActionResult::RefusedNotVisible;
            break;
        }
        if (!items.trades || (action == AccountAction::EditUser && !items.editUser)) {
            result = ActionResult::Refused;
            break;
        }
        const bool changed =
            m_host && (action == AccountAction::Trades ? m_host->accountTrades(user)
                                                       : m_host->editAccount(user));
        // Saved is returned even when nothing changed; the grid is refilled only after a change.
        // Neither path calls report or accountChanged.
        if (changed)
            rebuild();
        return ActionResult::Saved;
    }
    case AccountAction::DeleteUser: {
        if (items.deleteUser && mayEdit &&
            (!m_host ||
             !m_host->confirm(QStringLiteral("Delete user FIX ") + user.name_user +
                              QStringLiteral("?")) ||
             gone()))
            return ActionResult::NotSaved;
        if (db)
            result = AccountActions::DeleteUser(rights, *db, bridge, user);
        // A saved delete freed the account; its row went when it was announced.
        report(result);
        return result;
    }
    case AccountAction::UnblockStopOut: {
        if (items.unblockStopOut && mayEdit &&
            (!m_host || !m_host->confirm(QStringLiteral("Unblock  user?")) || gone()))
            return ActionResult::NotSaved;
        // Unblocking needs no database session.
        result = AccountActions::UnblockStopOut(rights, bridge, user);
        break;
    }
    }
    report(result);
    // A saved change rewrites, adds or drops the account's row at once.
    if (isSaved(result))
        m_model->accountChanged(&user);
    return result;
}

void TAccountsView::onNewAccount()
{
    TSource *source = m_model->source();
    // New accounts are offered only on a source with GetMainQOR and with a dialog host.
    if (!source || !source->GetMainQOR() || !m_host)
        return;
    // Without the edit right for "Account", the refusal is reported and no dialog opens.
    if (!m_session.rights().GetParamEdit(QStringLiteral("Account"))) {
        report(ActionResult::Refused);
        return;
    }
    if (m_host->newAccount(*source))
        rebuild();
}

void TAccountsView::onSpecialSettings()
{
    // Only a confirmed dialog leads to every row being compared.
    if (m_host && m_host->specialSettings())
        m_model->refreshAll();
}

QMenu *TAccountsView::buildMenu(TUserBridge &user)
{
    const AccountMenuItems items = menuItems(user);
    // No menu opens when AccountMenuItems offers nothing.
    if (!items.opens())
        return nullptr;
    auto *menu = new QMenu(this);
    // Qt frees the menu when it closes; its actions capture only the keys in held.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Each entry finds its account again by its keys: the menu may outlive the account, and a
    // freed account's address may be another account's by then.
    const HeldAccount held = HeldAccount::of(user);
    const auto run = [this, held](AccountAction action, int argument = 0) {
        TUserBridge *account = held.find(m_session.sources());
        // The account must also still have a row in this model; e.g. after a source switch its
        // entries tell that it was removed.
        if (!account || m_model->rowOf(account) < 0) {
            if (m_host)
                m_host->tell(QStringLiteral("The account was removed meanwhile"));
            return;
        }
        act(action, *account, argument);
    };
    if (items.switchBook)
        menu->addAction(items.switchCaption, this, [run] { run(AccountAction::SwitchBook); });
    menu->addAction(QStringLiteral("Color global"), this,
                    [run] { run(AccountAction::ColorGlobal); });
    menu->addAction(QStringLiteral("Color local"), this, [run] { run(AccountAction::ColorLocal); });
    if (items.dealingGroup) {
        QMenu *groups = menu->addMenu(QStringLiteral("Group bridge"));
        // "Empty" is offered only when the account has a dealing group. The current group is left
        // out of the list below.
        if (user.PK_GROUP_BRIDGE_Dealing > 0)
            groups->addAction(QStringLiteral("Empty"), this,
                              [run] { run(AccountAction::DealingGroup, -1); });
        for (const auto &group : m_session.ListGroupBridge()) {
            if (group->PK_GROUP == user.PK_GROUP_BRIDGE_Dealing)
                continue;
            const int pk = group->PK_GROUP;
            groups->addAction(group->name_group, this,
                              [run, pk] { run(AccountAction::DealingGroup, pk); });
        }
    }
    if (items.clearingCopy) {
        QMenu *clearing = menu->addMenu(QStringLiteral("Clearing copy"));
        const int current = user.Get_SOURCE_COPY();
        QAction *none = clearing->addAction(QStringLiteral("Do not copy"), this,
                                            [run] { run(AccountAction::ClearingCopy, -1); });
        none->setCheckable(true);
        // A negative copy key checks "Do not copy"; otherwise the entry with the matching key is
        // checked.
        none->setChecked(current < 0);
        for (const int pk : clearingSourceKeys()) {
            // The keys were just collected from the loaded sources, so each one is looked up among
            // them.
            const TSource *target = m_session.GetSourcePK(pk);
            QAction *entry = clearing->addAction(target->NameSource, this,
                                                 [run, pk] { run(AccountAction::ClearingCopy, pk); });
            entry->setCheckable(true);
            entry->setChecked(current == pk);
        }
    }
    if (items.editCopy)
        menu->addAction(QStringLiteral("Edit copy"), this, [run] { run(AccountAction::EditCopy); });
    if (items.trades)
        menu->addAction(QStringLiteral("Trades"), this, [run] { run(AccountAction::Trades); });
    if (items.editUser)
        menu->addAction(QStringLiteral("Edit user"), this, [run] { run(AccountAction::EditUser); });
    if (items.deleteUser)
        menu->addAction(QStringLiteral("Delete user"), this,
                        [run] { run(AccountAction::DeleteUser); });
    if (items.unblockStopOut) {
        QAction *unblock = menu->addAction(QStringLiteral("Unblock Stop Out"), this,
                                           [run] { run(AccountAction::UnblockStopOut); });
        unblock->setEnabled(items.unblockStopOutEnabled);
    }
    return menu;
}

void TAccountsView::openMenu(const QPoint &at)
{
    // A click outside any cell opens nothing. Otherwise the row is selected before its menu is
    // built.
    const QModelIndex index = m_grid->indexAt(at);
    if (!index.isValid())
        return;
    m_grid->selectRow(index.row());
    TUserBridge *user = m_model->account(index.row());
    if (!user)
        return;
    if (QMenu *menu = buildMenu(*user))
        menu->popup(m_grid->viewport()->mapToGlobal(at));
}

std::vector<int> TAccountsView::clearingSourceKeys() const
{
    std::vector<int> keys;
    // The keys follow ListSource order and contain only sources with GetClearing set.
    for (const auto &source : m_session.ListSource()) {
        if (source->GetClearing())
            keys.push_back(source->PK_SOURCE);
    }
    return keys;
}
