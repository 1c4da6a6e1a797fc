/*
 * A details dialog for one account, opened for an existing account by its source and user keys or
 * for a new one whose unsaved object it owns. It never keeps a pointer to the account: source()
 * and account() look both up again on each call, and goneNow closes the window when the account,
 * its source or the loaded accounts are removed. SetUserOrder splits the account's order lists
 * among the positions, pending and history models. refreshFromFeed reacts to each refresh batch,
 * rebuilding the rows when one of the account's orders changed or re-pricing them when only the
 * figures moved. The optional setup page collects an AccountSetup and saves it through
 * AccountActions. The deposits and chart pages read the database when shown. The position, size
 * and current page are stored in settings when the dialog closes.
 */
#include "views/accounts/accounttradeswindow.h"

#include "database/depositstore.h"
#include "database/orderstore.h"
#include "foundation/paramlist.h"
#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "model/changefeed.h"
#include "model/groupbridge.h"
#include "model/groupserver.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/user.h"
#include "reports/core/profitchart.h"
#include "reports/gui/profitchartview.h"
#include "session/accountsetup.h"
#include "session/actionrights.h"
#include "session/consolesession.h"
#include "session/mt4groupactions.h"
#include "views/accounts/accounttradesmodels.h"
#include "views/accounts/depositchange.h"
#include "views/grid/consolegrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

namespace N = SettingName;

// The control account label shows this prefix followed by the login or list text, or the not-found
// text when nothing is chosen.
const QString ControlFound = QStringLiteral("Control user login - ");
const QString ControlNotFound = QStringLiteral("Control user not found");

// The local current time passed through DateTimeToUnix, the same scale HistoryShown compares close
// times against.
std::int64_t nowUnix()
{
    return DateTimeToUnix(QDateTime::currentDateTime());
}

// Sets the text only when it differs from what the label already shows.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// Each grid is bound to its model with column fitting turned off.
ConsoleGridView *makeGrid(const QString &name, ConsoleGridModel *model, QWidget *parent)
{
    auto *grid = new ConsoleGridView(name, parent);
    grid->setGridModel(model);
    grid->setFitColumns(false);
    return grid;
}

} // namespace

// An existing account: the source key comes from the parent source when there is one, else from
// the user's own PK_SOURCE. No object is owned, so account() finds the user by its key each time.
TFormTradesAcc::TFormTradesAcc(ConsoleSession &session, const TUserBridge &user, QWidget *parent)
    : TFormTradesAcc(session, user.Parent ? user.Parent->PK_SOURCE : user.PK_SOURCE, user.PK_USER,
                     std::unique_ptr<TUserBridge>(), parent)
{
}

// A new account: the window owns the unsaved object. The user key stays -1 until a save lists the
// account. Without an object or its parent, the source key is -1.
TFormTradesAcc::TFormTradesAcc(ConsoleSession &session, std::unique_ptr<TUserBridge> fresh,
                               QWidget *parent)
    : TFormTradesAcc(session, fresh && fresh->Parent ? fresh->Parent->PK_SOURCE : -1, -1,
                     std::move(fresh), parent)
{
}

// Both public constructors end here, so the keys and ownership are settled before build reads
// them.
TFormTradesAcc::TFormTradesAcc(ConsoleSession &session, int pkSource, int pkUser,
                               std::unique_ptr<TUserBridge> &&fresh, QWidget *parent)
    : QDialog(parent), m_session(session), m_commands(session), m_pkSource(pkSource),
      m_pkUser(pkUser), m_fresh(std::move(fresh))
{
    setObjectName(QStringLiteral("FormTradesAcc"));
    setMinimumSize(MinimumWidth, MinimumHeight);
    const TUserBridge *user = account();
    const TSource *own = source();
    // Whether the setup page exists depends on the own source's GetMainQOR(). It is decided before
    // build(), which creates the page only when it is set.
    m_setupShown = own && own->GetMainQOR();
    // Read-only when there is no account, when the manager lacks the "Account" edit parameter, or,
    // for an existing account only, when ActionRights::SeesAccount denies it.
    m_readOnly = !user || !m_session.rights().GetParamEdit(QStringLiteral("Account")) ||
                 (!m_fresh && !ActionRights::SeesAccount(m_session.rights(), user));
    build();

    SourceList &list = session.sources();
    // Only an existing account is looked up in the source's list, so only its removal closes the
    // window; m_gone keeps a second announcement from closing it twice.
    connect(&list, &SourceList::aboutToRemoveUser, this, [this](TUserBridge *gone) {
        if (!m_gone && !m_fresh && gone == account())
            goneNow(QStringLiteral("Account %1 was deleted: its window closes").arg(gone->Login));
    });
    // The source's removal closes the window for both existing and new accounts.
    connect(&list, &SourceList::aboutToRemoveSource, this, [this](TSource *gone) {
        if (!m_gone && gone == source())
            goneNow(QStringLiteral("The source %1 was removed: the account's window closes")
                        .arg(gone->NameSource));
    });
    // An order about to be removed loses its row in all three models at once, so no row keeps its
    // pointer until the next refresh.
    connect(&list, &SourceList::aboutToRemoveOrder, this, [this](TOrderMainNew *order) {
        m_positions->orderRemoved(order);
        m_pending->orderRemoved(order);
        m_history->orderRemoved(order);
    });
    // Reloaded accounts close the window, since the keys it holds may now find different objects.
    connect(&session, &ConsoleSession::modelUnloaded, this, [this] {
        if (!m_gone)
            goneNow(QStringLiteral("The accounts were loaded again: the account's window closes"));
    });
    connect(&session.refreshCycle(), &RefreshCycle::refreshed, this,
            &TFormTradesAcc::refreshFromFeed);

    // Without an account the window gets no title and the setup page stays empty.
    if (user) {
        setWindowTitle(AccountWindowCaption(*user));
        if (m_setupShown)
            fillSetupPage(*user);
    }
    // The header and the order rows are filled before the first page is shown.
    RefreshHead();
    SetUserOrder();

    move(ReadSettingInt(QLatin1String(N::LeftTradesManager), 300),
         ReadSettingInt(QLatin1String(N::TopTradesManager), 200));
    resize(std::max(MinimumWidth, ReadSettingInt(QLatin1String(N::WidthTradesManager), 800)),
           std::max(MinimumHeight, ReadSettingInt(QLatin1String(N::HeightTradesManager), 600)));
    // The stored page is checked: a value out of range, or a page with no widget such as a Setup
    // page that was not built, falls back to Positions.
    int stored = ReadSettingInt(QLatin1String(N::ControlTradesAcc), 0);
    if (stored < 0 || stored >= int(AccountPage::Count) || !m_pageWidgets[std::size_t(stored)])
        stored = int(AccountPage::Positions);
    // pageChanged is called directly because the tab signal was connected after the tabs were
    // added and does not fire when the chosen page is already current.
    showPage(AccountPage(stored));
    pageChanged(m_pages->currentIndex());
}

TFormTradesAcc::~TFormTradesAcc() = default;

void TFormTradesAcc::setLinkSender(LinkSender *sender)
{
    m_commands.setSender(sender);
}

void TFormTradesAcc::setTeller(std::function<void(const QString &)> tell)
{
    // Without a teller, messages appear in an information box.
    m_tell = std::move(tell);
}

void TFormTradesAcc::setDepositChanger(std::function<ActionResult(int, int)> changer)
{
    // Without a changer, the Change button opens the built-in deposit dialog when a database is
    // connected.
    m_changeDeposit = std::move(changer);
}

TSource *TFormTradesAcc::source() const
{
    // Once the window has been told the account is gone, every lookup returns null, so later
    // handlers find nothing.
    if (m_gone)
        return nullptr;
    TSource *found = m_session.sources().GetSourcePK(m_pkSource);
    // A new account names its source by address too: a source listed again under the same key
    // is another object.
    if (m_fresh && found != m_fresh->Parent)
        return nullptr;
    return found;
}

TUserBridge *TFormTradesAcc::account() const
{
    TSource *own = source();
    if (!own)
        return nullptr;
    // A new account is always the owned object, whatever the user key holds.
    if (m_fresh)
        return m_fresh.get();
    // A user key of -1 means no account.
    return m_pkUser == -1 ? nullptr : own->GetUserPK(m_pkUser);
}

void TFormTradesAcc::tell(const QString &message)
{
    // Empty messages are dropped, so callers can pass a result text that may be empty.
    if (message.isEmpty())
        return;
    if (m_tell)
        m_tell(message);
    else
        QMessageBox::information(this, QStringLiteral("Information"), message);
}

// The dialog is not shown when the account cannot be found. The result tells whether anything was
// saved while it was open.
bool TFormTradesAcc::Execute()
{
    if (!account())
        return false;
    exec();
    return m_changed;
}

// --- layout --------------------------------------------------------------------------------

void TFormTradesAcc::build()
{
    auto *head = new QGridLayout;
    static const char *const headNames[] = {
        "LabelDeposit", "LabelWithdrawal", "LabelBalance", "LabelEquity",  "LabelPLClose",
        "LabelLeverage", "LabelGroupMT4",  "LabelGroupBridge", "LabelShablon"};
    // The nine head labels fill a grid five columns wide: label i goes to row i / 5, column i % 5,
    // so LabelGroupMT4 at i = 6 sits at row 1, column 1. headNames has nine entries, and m_head
    // must not be larger.
    for (int i = 0; i < int(m_head.size()); ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(headNames[i]));
        m_head[std::size_t(i)] = label;
        head->addWidget(label, i / 5, i % 5);
    }

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControlTrades"));
    m_positions = new AccountPositionsModel(this);
    m_pending = new AccountPendingModel(this);
    m_history = new AccountHistoryModel(this);
    m_deposits = new AccountDepositsModel(this);
    // The history's remembered sort is set before any rows exist, so each setOrders that adds rows
    // re-sorts them newest close first.
    m_history->sort(int(AccountHistoryColumn::CloseTime), Qt::DescendingOrder);
    m_positionsGrid = makeGrid(QStringLiteral("AdvStringGridTradesAcc"), m_positions, this);
    m_pendingGrid = makeGrid(QStringLiteral("AdvStringGridOrdersAcc"), m_pending, this);
    m_historyGrid = makeGrid(QStringLiteral("AdvStringGridHistAcc"), m_history, this);
    m_depositsGrid = makeGrid(QStringLiteral("AdvStringGridDepositeAcc"), m_deposits, this);
    m_chart = new ProfitChartView(this);

    // A Setup slot left null is skipped in the tab loop, so tab indexes can differ from
    // AccountPage values; pageOf maps them back through the widgets.
    m_pageWidgets[std::size_t(AccountPage::Setup)] = m_setupShown ? buildSetupPage() : nullptr;
    m_pageWidgets[std::size_t(AccountPage::Positions)] = m_positionsGrid;
    m_pageWidgets[std::size_t(AccountPage::Orders)] = m_pendingGrid;
    m_pageWidgets[std::size_t(AccountPage::History)] = m_historyGrid;
    m_pageWidgets[std::size_t(AccountPage::Deposits)] = m_depositsGrid;
    m_pageWidgets[std::size_t(AccountPage::Performance)] = m_chart;
    for (int page = 0; page < int(AccountPage::Count); ++page) {
        if (QWidget *widget = m_pageWidgets[std::size_t(page)])
            m_pages->addTab(widget, AccountPageTitle(AccountPage(page)));
    }
    // Connected after the tabs exist, so the current change made while adding the first tab does
    // not reach pageChanged during build.
    connect(m_pages, &QTabWidget::currentChanged, this, &TFormTradesAcc::pageChanged);

    // Bottom strip: history controls, chart period controls, "Close".
    m_historyControls = new QWidget(this);
    auto *history = new QHBoxLayout(m_historyControls);
    history->setContentsMargins(0, 0, 0, 0);
    m_days = new QSpinBox(m_historyControls);
    m_days->setObjectName(QStringLiteral("JvSpinEditHistoryDay"));
    m_days->setRange(1, 9999);
    // The stored day count is clamped to the spin box range: a stored 0 shows as 1.
    m_days->setValue(std::clamp(ReadSettingInt(QLatin1String(N::HistoryDay), 3), 1, 9999));
    m_allHistory = new QCheckBox(QStringLiteral("All history"), m_historyControls);
    m_allHistory->setObjectName(QStringLiteral("CheckBoxAllHistory"));
    m_allHistory->setChecked(ReadSettingOnOff(QLatin1String(N::AllHistory), false));
    // The day count is ignored with "All history", so it is disabled then.
    m_days->setEnabled(!m_allHistory->isChecked());
    history->addWidget(new QLabel(QStringLiteral("History "), m_historyControls));
    history->addWidget(m_days);
    history->addWidget(new QLabel(QStringLiteral("days"), m_historyControls));
    history->addWidget(m_allHistory);
    // The history is reread once per finished edit, not on every step of the spin box.
    connect(m_days, &QSpinBox::editingFinished, this, [this] { setHistoryDays(m_days->value()); });
    // clicked fires only on a user click, so setAllHistory's own setChecked does not call it
    // again.
    connect(m_allHistory, &QCheckBox::clicked, this, &TFormTradesAcc::setAllHistory);

    m_periodControls = new QWidget(this);
    auto *period = new QHBoxLayout(m_periodControls);
    period->setContentsMargins(0, 0, 0, 0);
    period->setSpacing(3);
    m_period = new QComboBox(m_periodControls);
    m_period->setObjectName(QStringLiteral("ComboBoxPeriod"));
    m_period->addItems(ProfitChartPeriods());
    m_from = new QDateEdit(QDate::currentDate(), m_periodControls);
    m_from->setObjectName(QStringLiteral("DateTimePickerFrom"));
    m_from->setCalendarPopup(true);
    m_to = new QDateEdit(QDate::currentDate(), m_periodControls);
    m_to->setObjectName(QStringLiteral("DateTimePickerTo"));
    m_to->setCalendarPopup(true);
    period->addWidget(m_period);
    period->addWidget(new QLabel(QStringLiteral("From"), m_periodControls));
    period->addWidget(m_from);
    period->addWidget(new QLabel(QStringLiteral("To"), m_periodControls));
    period->addWidget(m_to);
    connect(m_period, &QComboBox::activated, this, &TFormTradesAcc::setChartPeriod);
    // Each date change redraws the chart; setChartDates blocks these signals so that setting both
    // dates redraws only once.
    connect(m_from, &QDateEdit::dateChanged, this, [this] { RefreshReport(); });
    connect(m_to, &QDateEdit::dateChanged, this, [this] { RefreshReport(); });

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("BitBtnClose"));
    // Close rejects the dialog, and done() then stores its geometry.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_historyControls);
    bottom->addWidget(m_periodControls);
    bottom->addStretch(1);
    bottom->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bottom);
}

QWidget *TFormTradesAcc::buildSetupPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheetSetupUser"));
    m_login = new QLineEdit(page);
    m_login->setObjectName(QStringLiteral("EditLogin"));
    m_password = new QLineEdit(page);
    m_password->setObjectName(QStringLiteral("EditPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_showPassword = new QToolButton(page);
    m_showPassword->setText(QStringLiteral("Show"));
    // The text shows only while the button is held down.
    connect(m_showPassword, &QToolButton::pressed, this,
            [this] { m_password->setEchoMode(QLineEdit::Normal); });
    connect(m_showPassword, &QToolButton::released, this,
            [this] { m_password->setEchoMode(QLineEdit::Password); });
    m_sender = new QLineEdit(page);
    m_sender->setObjectName(QStringLiteral("EditSenderCompID"));
    m_target = new QLineEdit(page);
    m_target->setObjectName(QStringLiteral("EditTargetCompID"));
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_showPassword);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Login"), m_login);
    form->addRow(QStringLiteral("Password"), passwordRow);
    form->addRow(QStringLiteral("SenderCompID"), m_sender);
    form->addRow(QStringLiteral("TargetCompID"), m_target);
    // Any edit to these fields re-evaluates whether Save is enabled.
    for (QLineEdit *edit : {m_login, m_password, m_sender, m_target})
        connect(edit, &QLineEdit::textChanged, this, &TFormTradesAcc::updateSaveState);

    m_managersLabel = new QLabel(QStringLiteral("For manager"), page);
    m_managers = new QListWidget(page);
    m_managers->setObjectName(QStringLiteral("CheckListBoxManager"));
    connect(m_managers, &QListWidget::itemClicked, this, &TFormTradesAcc::updateSaveState);

    m_internalBox = new QGroupBox(QStringLiteral("Internal control"), page);
    m_depositField = new QLineEdit(m_internalBox);
    m_depositField->setObjectName(QStringLiteral("EditDeposite"));
    // The deposit cannot be typed in; it changes only through the Change button and its dialog.
    m_depositField->setReadOnly(true);
    m_commission = new QLineEdit(m_internalBox);
    m_commission->setObjectName(QStringLiteral("EditComission"));
    m_leverage = new QComboBox(m_internalBox);
    m_leverage->setObjectName(QStringLiteral("ComboBoxLeverage"));
    m_leverage->addItems(LeverageEntries());
    m_currency = new QComboBox(m_internalBox);
    m_currency->setObjectName(QStringLiteral("ComboBoxValuta"));
    m_currency->addItems(CurrencyEntries());
    m_change = new QPushButton(QStringLiteral("Change"), m_internalBox);
    m_change->setObjectName(QStringLiteral("BitBtnChangeDeposite"));
    // The ActionResult of the click is dropped; changeClicked has already updated the field and
    // the header.
    connect(m_change, &QPushButton::clicked, this, [this] { changeClicked(); });
    auto *depositRow = new QHBoxLayout;
    depositRow->addWidget(m_depositField, 1);
    depositRow->addWidget(m_change);
    auto *internal = new QFormLayout(m_internalBox);
    internal->addRow(QStringLiteral("Deposite"), depositRow);
    internal->addRow(QStringLiteral("Comission"), m_commission);
    internal->addRow(QStringLiteral("Leverage"), m_leverage);
    internal->addRow(QStringLiteral("Deposit currency"), m_currency);

    m_controlBox = new QGroupBox(QStringLiteral("MT4 control"), page);
    m_servers = new QComboBox(m_controlBox);
    m_servers->setObjectName(QStringLiteral("ComboBoxServer"));
    m_groups = new QComboBox(m_controlBox);
    m_groups->setObjectName(QStringLiteral("ComboBoxGroupMT4"));
    m_controls = new QListWidget(m_controlBox);
    m_controls->setObjectName(QStringLiteral("ListBoxUserMT4"));
    m_controlLabel = new QLabel(m_controlBox);
    m_controlLabel->setObjectName(QStringLiteral("LabelControlUser"));
    m_clearLink = new QPushButton(QStringLiteral("Clr link"), m_controlBox);
    m_clearLink->setObjectName(QStringLiteral("BitBtnClearLink"));
    // activated fires only on a user choice. Code that sets the index itself calls serverChosen or
    // groupChosen directly.
    connect(m_servers, &QComboBox::activated, this, &TFormTradesAcc::serverChosen);
    connect(m_groups, &QComboBox::activated, this, &TFormTradesAcc::groupChosen);
    connect(m_controls, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { chooseControlEntry(m_controls->row(item)); });
    connect(m_clearLink, &QPushButton::clicked, this, [this] { clearLinkClicked(); });
    auto *control = new QFormLayout(m_controlBox);
    control->addRow(QStringLiteral("Server"), m_servers);
    control->addRow(QStringLiteral("Group"), m_groups);
    control->addRow(m_controls);
    control->addRow(m_controlLabel);
    control->addRow(m_clearLink);

    m_save = new QPushButton(QStringLiteral("Save"), page);
    m_save->setObjectName(QStringLiteral("BitBtnSave"));
    connect(m_save, &QPushButton::clicked, this, [this] { saveClicked(); });

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(m_managersLabel);
    left->addWidget(m_managers, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(m_internalBox);
    right->addWidget(m_controlBox, 1);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(columns, 1);
    layout->addWidget(m_save, 0, Qt::AlignRight);
    return page;
}

void TFormTradesAcc::fillSetupPage(const TUserBridge &user)
{
    const ManagerRights &rights = m_session.rights();
    // The parameters as loaded are kept and handed to the save together with the edited setup.
    // clearLinkClicked updates them after clearing the link.
    m_loadedParams = user.Listparam;
    m_login->setText(user.name_user);
    // The password is for those who may change it; it is never shown to anyone else.
    m_password->setText(m_readOnly ? QString()
                                   : GetParamValue(user.Listparam, QStringLiteral("password")));
    m_showPassword->setVisible(!m_readOnly);
    m_sender->setText(GetParamValue(user.Listparam, QStringLiteral("SenderCompID")));
    m_target->setText(GetParamValue(user.Listparam, QStringLiteral("TargetCompID")));

    QStringList managers;
    // Only the main admin with a database connection gets the manager list. Otherwise it stays
    // empty, the list and its label are hidden, and setupValues sends no manager views.
    if (rights.isMainAdmin() && m_session.database())
        managers = Mt4GroupActions::GroupManagers(*m_session.database());
    for (const QString &name : managers) {
        auto *item = new QListWidgetItem(name, m_managers);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A manager is checked when the account's "manager_view_" + name parameter equals "on".
        item->setCheckState(GetParamValue(user.Listparam, QStringLiteral("manager_view_") + name) ==
                                    QLatin1String("on")
                                ? Qt::Checked
                                : Qt::Unchecked);
    }
    m_managers->setVisible(!managers.isEmpty());
    m_managersLabel->setVisible(!managers.isEmpty());

    const TSource *own = source();
    const QString control =
        own ? GetParamValue(own->ListParamSource, QStringLiteral("control_margin")) : QString();
    // The source's control_margin parameter picks the mode: "Internal control" shows the internal
    // box; any other non-empty value except "Without control" shows the control box; empty or
    // "Without control" shows neither.
    m_internalControl = control == QLatin1String("Internal control");
    m_mt4Control = !m_internalControl && !control.isEmpty() &&
                   control != QLatin1String("Without control");
    m_internalBox->setVisible(m_internalControl);
    m_controlBox->setVisible(m_mt4Control);
    m_depositField->setText(FloatText2(user.deposite));
    const QString commission = GetParamValue(user.Listparam, QStringLiteral("Comission"));
    // A missing commission parameter shows as "0.0".
    m_commission->setText(commission.isEmpty() ? QStringLiteral("0.0") : commission);
    m_leverage->setCurrentText(LeverageEntry(user.leverage));
    m_currency->setCurrentText(CurrencyEntry(user.Valuta));
    // Changing the deposit needs write access and a stored account, so it stays disabled for a new
    // account, whose key is not positive.
    m_change->setEnabled(!m_readOnly && user.PK_USER > 0);
    if (m_mt4Control)
        fillControlServers(user);

    // Read-only disables every field. Otherwise `&& isEnabled()` keeps disabled any field that was
    // already disabled.
    for (QWidget *edit : std::initializer_list<QWidget *>{m_login, m_password, m_sender, m_target,
                                                          m_managers, m_commission, m_leverage,
                                                          m_currency, m_servers, m_groups,
                                                          m_controls})
        edit->setEnabled(!m_readOnly && edit->isEnabled());
    m_clearLink->setEnabled(!m_readOnly);
    updateSaveState();
}

void TFormTradesAcc::fillControlServers(const TUserBridge &user)
{
    const TSource *own = source();
    m_servers->clear();
    // The candidate servers are the sources for which the own source's getControlMarga returns
    // true; the source key is stored as item data.
    for (const auto &candidate : m_session.ListSource()) {
        if (own && own->getControlMarga(*candidate))
            m_servers->addItem(candidate->NameSource, candidate->PK_SOURCE);
    }
    // With no candidate the box is disabled and the label stays at "not found".
    m_controlBox->setEnabled(m_servers->count() > 0);
    m_controlLabel->setText(ControlNotFound);
    if (m_servers->count() == 0)
        return;
    m_servers->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the groups and accounts are loaded by calling
    // serverChosen directly.
    serverChosen(0);
    // The stored control account, selected with its group.
    const int login = GetParamIntDef(user.Listparam, QStringLiteral("Control_login"), -1);
    const TSource *server = m_session.GetSourcePK(m_servers->currentData().toInt());
    const TUserBridge *stored = server && login != -1 ? server->GetUserLogin(login) : nullptr;
    if (!stored)
        return;
    // The stored account's group must be among the groups listed; otherwise nothing is
    // preselected.
    const int group = m_groups->findText(stored->group_mt4);
    if (group < 0)
        return;
    m_groups->setCurrentIndex(group);
    // groupChosen rebuilds the account list, and the loop then selects the row whose stored login
    // matches.
    groupChosen(group);
    for (int row = 0; row < m_controls->count(); ++row) {
        if (m_controls->item(row)->data(Qt::UserRole).toInt() == login) {
            m_controls->setCurrentRow(row);
            // The accepted row is remembered so that a later refused pick can return to it.
            m_controlRowAccepted = row;
            m_controlLabel->setText(ControlFound + QString::number(login));
        }
    }
}

void TFormTradesAcc::serverChosen(int index)
{
    m_groups->clear();
    const TSource *server = m_session.GetSourcePK(m_servers->itemData(index).toInt());
    if (server) {
        QStringList names;
        for (const auto &group : server->ListGroupMT4().items()) {
            // Only groups whose getShow is set are offered.
            if (group->getShow)
                names.append(group->name_group);
        }
        m_groups->addItems(names);
    }
    // -1 when the server has no groups, which leaves the account list empty.
    groupChosen(m_groups->count() > 0 ? 0 : -1);
}

void TFormTradesAcc::groupChosen(int index)
{
    m_controls->clear();
    // A new list loses any earlier choice until a row is accepted again.
    m_controlRowAccepted = -1;
    const TSource *server = m_session.GetSourcePK(m_servers->currentData().toInt());
    if (!server || index < 0)
        return;
    const QString group = m_groups->itemText(index);
    const ManagerRights &rights = m_session.rights();
    // The manager's name and admin flag decide, through GetUserInManagerControl, which accounts of
    // the group this manager may pick.
    const ViewingManager viewer{rights.managerName(), rights.isMainAdmin()};
    const TUserBridge *user = account();
    for (const auto &candidate : server->ListUser()) {
        if (candidate->group_mt4 != group || !candidate->GetUserInManagerControl(viewer))
            continue;
        auto *item = new QListWidgetItem(candidate->GetTextLinkQOR(), m_controls);
        // The login is stored on the item; chooseControlEntry and setupValues read it back.
        item->setData(Qt::UserRole, candidate->Login);
        // An account already linked to this one is preselected and counts as accepted.
        if (user && candidate->UserBridgeQOR() == user) {
            m_controls->setCurrentItem(item);
            m_controlRowAccepted = m_controls->row(item);
        }
    }
}

bool TFormTradesAcc::chooseControlEntry(int row)
{
    const TSource *server = m_session.GetSourcePK(m_servers->currentData().toInt());
    QListWidgetItem *item = m_controls->item(row);
    const TUserBridge *user = account();
    const TUserBridge *control =
        server && item ? server->GetUserLogin(item->data(Qt::UserRole).toInt()) : nullptr;
    // Reverting runs under a signal blocker, so restoring the last accepted row, or none, does not
    // trigger the list's handlers again.
    const auto revert = [this] {
        const QSignalBlocker blocker(m_controls);
        if (m_controlRowAccepted >= 0)
            m_controls->setCurrentRow(m_controlRowAccepted);
        else
            m_controls->setCurrentRow(-1);
    };
    if (!user || !control) {
        revert();
        tell(ControlNotFound);
        return false;
    }
    const TUserBridge *linked = control->UserBridgeQOR();
    // The pick is refused when the control account is linked to another account, unless it is the
    // account this one already links to. Example: this is A, the pick is linked to B, and A links
    // elsewhere, so the pick is refused.
    if (linked && linked != user && control != user->UserBridgeQOR()) {
        QApplication::beep();
        revert();
        tell(QStringLiteral("Account %1 is already linked to account %2")
                 .arg(control->Login)
                 .arg(linked->Login));
        return false;
    }
    // From here this row counts as accepted, and setupValues sends its login.
    m_controlRowAccepted = row;
    m_controls->setCurrentRow(row);
    m_controlLabel->setText(ControlFound + item->text());
    updateSaveState();
    return true;
}

void TFormTradesAcc::updateSaveState()
{
    // There is no Save button when the setup page was not built.
    if (m_save)
        m_save->setEnabled(!m_readOnly && !m_gone && AccountSetupComplete(setupValues()));
}

AccountSetup TFormTradesAcc::setupValues() const
{
    AccountSetup setup;
    // Without a setup page a default setup is returned, and AccountSetupComplete judges that.
    if (!m_setupShown)
        return setup;
    setup.login = m_login->text();
    setup.password = m_password->text();
    setup.senderCompId = m_sender->text();
    setup.targetCompId = m_target->text();
    // Manager views are sent only when fillSetupPage left the list visible, which needs at least
    // one manager.
    if (!m_managers->isHidden()) {
        for (int row = 0; row < m_managers->count(); ++row) {
            const QListWidgetItem *item = m_managers->item(row);
            setup.managerViews.append({item->text(), item->checkState() == Qt::Checked});
        }
    }
    setup.internalControl = m_internalControl;
    setup.commission = m_commission->text();
    setup.leverage = LeverageFromText(m_leverage->currentText());
    setup.currency = m_currency->currentText();
    // Control is sent only in that mode and only when at least one server is listed.
    setup.mt4Control = m_mt4Control && m_servers->count() > 0;
    if (setup.mt4Control) {
        setup.controlSource = m_servers->currentData().toInt();
        const QListWidgetItem *item =
            m_controlRowAccepted >= 0 ? m_controls->item(m_controlRowAccepted) : nullptr;
        setup.controlLogin = item ? item->data(Qt::UserRole).toInt() : -1;
    }
    return setup;
}

// --- pages -----------------------------------------------------------------------------------

AccountPage TFormTradesAcc::pageOf(int index) const
{
    // The page is found by widget identity, since tab indexes shift when Setup is absent; an
    // unknown index gives Count.
    QWidget *widget = m_pages->widget(index);
    for (int page = 0; page < int(AccountPage::Count); ++page) {
        if (widget && m_pageWidgets[std::size_t(page)] == widget)
            return AccountPage(page);
    }
    return AccountPage::Count;
}

void TFormTradesAcc::showPage(AccountPage page)
{
    if (QWidget *widget = m_pageWidgets[std::size_t(page)])
        m_pages->setCurrentWidget(widget);
}

QString TFormTradesAcc::pageCaption(AccountPage page) const
{
    QWidget *widget = m_pageWidgets[std::size_t(page)];
    // The tab's current text, which SetUserOrder may have replaced with a count; a page with no
    // widget gives an empty string.
    return widget ? m_pages->tabText(m_pages->indexOf(widget)) : QString();
}

void TFormTradesAcc::pageChanged(int index)
{
    const AccountPage page = pageOf(index);
    // The history controls appear only on History, and the period controls only on Performance.
    m_historyControls->setVisible(page == AccountPage::History);
    m_periodControls->setVisible(page == AccountPage::Performance);
    switch (page) {
    case AccountPage::History:
        // Each visit to History reloads the day count from settings, which drops a value that was
        // typed but never finished.
        m_days->setValue(std::clamp(ReadSettingInt(QLatin1String(N::HistoryDay), 3), 1, 9999));
        SetUserOrder();
        break;
    case AccountPage::Positions:
    case AccountPage::Orders:
        SetUserOrder();
        break;
    case AccountPage::Performance:
        // The chart period comes from settings, with entry 2 by default, and the chart is drawn
        // again.
        setChartPeriod(ReadSettingInt(QLatin1String(N::SelectMainReportHistProfitAcc), 2));
        break;
    case AccountPage::Deposits:
        // Deposits are read from the database each time the page is shown.
        UpdateUserDeposite();
        break;
    case AccountPage::Setup:
    case AccountPage::Count:
        break;
    }
}

void TFormTradesAcc::RefreshHead()
{
    const TUserBridge *user = account();
    if (!user)
        return;
    // The dealing group is looked up by the account's key, and the shablon only through that
    // group.
    const TGroupBridge *group = m_session.GetGroupBridge(user->PK_GROUP_BRIDGE_Dealing);
    const TShablonBridge *shablon = group ? m_session.GetShablon(group->PK_Shablon) : nullptr;
    const AccountHeadTexts head = AccountHead(*user, group, shablon);
    // The order must match headNames in build(): label i shows texts[i].
    const QString texts[] = {head.deposit,  head.withdrawal, head.balance,
                             head.equity,   head.closedPL,   head.leverage,
                             head.groupMT4, head.dealingGroup, head.shablon};
    for (std::size_t i = 0; i < m_head.size(); ++i)
        setTextIfChanged(m_head[i], texts[i]);
}

void TFormTradesAcc::SetUserOrder()
{
    const TUserBridge *user = account();
    if (!user) {
        m_positions->clear();
        m_pending->clear();
        m_history->clear();
        return;
    }
    std::vector<TOrderMainNew *> market;
    std::vector<TOrderMainNew *> pending;
    // Pending orders are checked first. Any other order of a market type is a position, and all
    // remaining types are skipped.
    for (const auto &order : user->ListOrderUser()) {
        if (order->IsPending())
            pending.push_back(order.get());
        else if (IsMarketType(order->TypeOrder))
            market.push_back(order.get());
    }
    // One `now` is used for every closed order, so the whole list shares the same cutoff.
    const std::int64_t now = nowUnix();
    const int days = m_days->value();
    const bool all = m_allHistory->isChecked();
    std::vector<TOrderMainNew *> closed;
    for (const auto &order : user->ListOrderHyst()) {
        if (HistoryShown(*order, days, all, now))
            closed.push_back(order.get());
    }
    // Newest close first, with ties kept in list order. This is the order new history rows take
    // before the model's remembered sort applies.
    std::stable_sort(closed.begin(), closed.end(), [](const auto *a, const auto *b) {
        return a->TimeOrderClose > b->TimeOrderClose;
    });
    // setOrders keeps the existing rows and adds or removes only the difference.
    m_positions->setOrders(market);
    m_pending->setOrders(pending);
    m_history->setOrders(closed);
    // Skips a page that has no tab and leaves a tab alone when its text is already right.
    const auto caption = [this](AccountPage page, const QString &text) {
        QWidget *widget = m_pageWidgets[std::size_t(page)];
        const int index = m_pages->indexOf(widget);
        if (index >= 0 && m_pages->tabText(index) != text)
            m_pages->setTabText(index, text);
    };
    // Three positions give "Trade (3)", which replaces the "Position" title from the table.
    caption(AccountPage::Positions, QStringLiteral("Trade (%1)").arg(market.size()));
    caption(AccountPage::Orders, QStringLiteral("Orders (%1)").arg(pending.size()));
    caption(AccountPage::History, QStringLiteral("History (%1)").arg(closed.size()));
}

void TFormTradesAcc::refreshFromFeed(const ChangeBatch &batch)
{
    const TUserBridge *user = account();
    // Without an account, or with an empty batch, nothing is done.
    if (!user || batch.isEmpty())
        return;
    // `figures` is set when the account itself is in the batch; `orders` is set when any changed
    // order belongs to it.
    const bool figures =
        std::find(batch.accounts.cbegin(), batch.accounts.cend(), user) != batch.accounts.cend();
    const bool orders = std::any_of(batch.orders.cbegin(), batch.orders.cend(),
                                    [user](const TOrderMainNew *o) { return o->user_order == user; });
    // A changed order rebuilds all three lists, which also picks up new prices, so the cheaper
    // re-pricing runs only when no order changed.
    if (orders) {
        SetUserOrder();
    } else if (figures) {
        // Prices moved: the rows in sight (and one below) are re-priced, the sums over all.
        int first = 0;
        int last = -1;
        // Only the rows in sight are compared. rowAt(0) is the top row, and rowAt of the last
        // pixel row is the bottom one, or -1 when the rows end before the viewport does. With rows
        // 10 to 24 in sight out of 100, first is 10 and last is 25. With rows ending early, last
        // is the final row. A hidden grid keeps 0 and -1, which refreshes every row.
        if (m_positionsGrid->isVisible()) {
            first = std::max(0, m_positionsGrid->rowAt(0));
            const int bottom = m_positionsGrid->rowAt(m_positionsGrid->viewport()->height() - 1);
            last = bottom < 0 ? m_positions->rowCount() - 1
                              : std::min(bottom + 1, m_positions->rowCount() - 1);
        }
        m_positions->refreshPrices(first, last);
        // The pending rows show current prices, so all of them are compared.
        m_pending->refreshRows();
    }
    // The header figures follow either kind of change.
    if (figures || orders)
        RefreshHead();
}

void TFormTradesAcc::setHistoryDays(int days)
{
    // Brings the spin box in line when the call does not come from its own edit.
    if (m_days->value() != days)
        m_days->setValue(days);
    // A day count equal to the stored one leaves the history as it is: with 3 stored, finishing an
    // edit at 3 rereads nothing.
    if (days == ReadSettingInt(QLatin1String(N::HistoryDay), 3))
        return;
    historyChanged();
}

void TFormTradesAcc::setAllHistory(bool all)
{
    if (m_allHistory->isChecked() != all)
        m_allHistory->setChecked(all);
    // The All history setting is written on every call, then the history is reread.
    WriteSettingOnOff(QLatin1String(N::AllHistory), all);
    historyChanged();
}

void TFormTradesAcc::historyChanged()
{
    // The day count is disabled while the history is read, then enabled again only when "All
    // history" is off.
    m_days->setEnabled(false);
    // The setting is written before the read.
    WriteSettingInt(QLatin1String(N::HistoryDay), m_days->value());
    fillHistory();
    m_days->setEnabled(!m_allHistory->isChecked());
}

void TFormTradesAcc::fillHistory()
{
    TUserBridge *user = account();
    if (!user)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool read =
        user->PK_USER < 0 ||
        m_session.RestoreHistList(m_allHistory->isChecked() ? -1 : m_days->value(), *user);
    QApplication::restoreOverrideCursor();
    if (!read)
        tell(QStringLiteral("The history could not be read"));
    // The rows are rebuilt even when the read failed, from whatever the account's history list now
    // holds.
    SetUserOrder();
}

void TFormTradesAcc::UpdateUserDeposite()
{
    const TUserBridge *user = account();
    const TSource *own = source();
    DbSession *db = m_session.database();
    std::vector<DepositEntry> shown;
    // Deposits are read only with an account, its source, a database and a non-negative key;
    // otherwise the page is emptied.
    if (user && own && db && user->PK_USER >= 0) {
        std::vector<DepositEntry> entries;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool read = ReadDepositEntries(*db, user->PK_USER, entries);
        QApplication::restoreOverrideCursor();
        if (!read)
            tell(QStringLiteral("The deposits could not be read"));
        for (DepositEntry &entry : entries) {
            // Only entries that DepositEntryCounts accepts for this source and order number are
            // kept.
            if (DepositEntryCounts(*own, entry.identOrder))
                shown.push_back(std::move(entry));
        }
    }
    // An empty list is set too, which clears rows left from an earlier read.
    m_deposits->setEntries(std::move(shown));
}

void TFormTradesAcc::setChartPeriod(int entry)
{
    if (entry < 0 || entry >= m_period->count())
        entry = 2; // "Last week"
    WriteSettingInt(QLatin1String(N::SelectMainReportHistProfitAcc), entry);
    const QDate today = QDate::currentDate();
    // The chart spans from the start of the chosen period up to today.
    setChartDates(ProfitChartPeriodStart(entry, today), today);
    // A programmatic index change does not emit activated, so setting the combo box here does not
    // call this method again.
    m_period->setCurrentIndex(entry);
}

void TFormTradesAcc::setChartDates(const QDate &from, const QDate &to)
{
    {
        // Both date signals are blocked, so setting the two dates does not redraw the chart twice
        // before the single redraw below.
        const QSignalBlocker fromBlocker(m_from);
        const QSignalBlocker toBlocker(m_to);
        m_from->setDate(from);
        m_to->setDate(to);
    }
    RefreshReport();
}

void TFormTradesAcc::RefreshReport()
{
    const TUserBridge *user = account();
    DbSession *db = m_session.database();
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    std::vector<ProfitTrade> trades;
    if (user && db && user->PK_USER >= 0) {
        // ProfitChartSpan turns the two dates into the start and end the query takes.
        const auto [start, end] = ProfitChartSpan(from, to);
        std::vector<ClosedProfitRow> rows;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool read = ReadClosedProfits(*db, user->PK_USER, start, end, rows);
        QApplication::restoreOverrideCursor();
        if (!read)
            tell(QStringLiteral("The closed trades could not be read"));
        trades.reserve(rows.size());
        for (const ClosedProfitRow &row : rows)
            trades.push_back({row.timeClose, row.profit});
    }
    // The chart is drawn even with no trades, when there is no account, no database or a failed
    // read.
    m_chart->showChart(BuildProfitChart(trades, from, to));
}

// --- actions ---------------------------------------------------------------------------------

ActionResult TFormTradesAcc::saveClicked()
{
    TUserBridge *user = account();
    TSource *own = source();
    // This also stops a save when the setup page was never built.
    if (!user || !own || !m_setupShown) {
        tell(QStringLiteral("The account is no longer there"));
        return ActionResult::NotSaved;
    }
    // Rights first: a manager who may not store the account learns that, not what is missing.
    const std::optional<ActionResult> refused =
        m_fresh ? ActionRights::Refusal(m_session.rights(), EditRight::Account)
                : ActionRights::Refusal(m_session.rights(), EditRight::Account, user);
    if (refused) {
        tell(resultText(*refused));
        return *refused;
    }
    const AccountSetup setup = setupValues();
    const QString problem = AccountSetupProblem(*own, *user, setup);
    if (!problem.isEmpty()) {
        tell(problem);
        // The "options are repeated" problem moves the focus to the SenderCompID field.
        if (problem == QLatin1String("options are repeated"))
            m_sender->setFocus();
        return ActionResult::NotSaved;
    }
    DbSession *db = m_session.database();
    if (!db) {
        tell(QStringLiteral("The database is not connected"));
        return ActionResult::NotSaved;
    }
    const bool fresh = m_fresh != nullptr;
    // For a new account the window's own pointer to it is passed as well; for an existing one,
    // null is passed.
    const ActionResult result = AccountActions::SaveAccountSetup(
        m_session.rights(), *db, m_commands.get(), *own, *user, m_loadedParams, setup,
        fresh ? &m_fresh : nullptr);
    if (!isSaved(result)) {
        const QString text = resultText(result);
        // An empty text, or plain NotSaved, is shown as the generic "not saved" message.
        tell(text.isEmpty() || result == ActionResult::NotSaved
                 ? QStringLiteral("The account was not saved")
                 : text);
        return result;
    }
    // A new account is listed now: from here on it is found by its keys.
    m_pkUser = user->PK_USER;
    // A successful save makes Execute return true.
    m_changed = true;
    tell(resultText(result));
    // accept() ends the dialog, and done() stores its geometry.
    accept();
    return result;
}

ActionResult TFormTradesAcc::changeClicked()
{
    const TUserBridge *user = account();
    // Nothing happens for a missing or unsaved account, or when the window is read-only.
    if (!user || user->PK_USER <= 0 || m_readOnly)
        return ActionResult::NotSaved;
    ActionResult result = ActionResult::NotSaved;
    if (m_changeDeposit) {
        // An injected changer gets the two keys rather than the account, since the account may
        // change while it runs.
        result = m_changeDeposit(m_pkSource, m_pkUser);
    } else if (DbSession *db = m_session.database()) {
        result = TFormDepositeChange::Execute(m_session.rights(), *db, m_commands.get(),
                                              m_session.sources(), m_pkSource, m_pkUser, this);
    }
    // Only a saved result marks the window as changed.
    if (isSaved(result))
        m_changed = true;
    // The dialog ran the event loop: the account is found again.
    if (const TUserBridge *after = account()) {
        // The deposit field exists only when the setup page was built.
        if (m_depositField)
            m_depositField->setText(FloatText2(after->deposite));
        RefreshHead();
    }
    return result;
}

ActionResult TFormTradesAcc::clearLinkClicked()
{
    TUserBridge *user = account();
    DbSession *db = m_session.database();
    if (!user || !db)
        return ActionResult::NotSaved;
    const ActionResult result =
        AccountActions::ClearControlLink(m_session.rights(), *db, m_commands.get(), *user);
    if (!isSaved(result)) {
        const QString text = resultText(result);
        tell(text.isEmpty() ? QStringLiteral("The link was not cleared") : text);
        return result;
    }
    m_changed = true;
    // What the page remembers of the account's list follows the stored one.
    SetParamValue(m_loadedParams, QStringLiteral("Control_login"), QString());
    SetParamValue(m_loadedParams, QStringLiteral("Control_source"), QString());
    // The list is rebuilt for the current group, and the selection and accepted row are then
    // cleared, even if groupChosen preselected a row.
    groupChosen(m_groups->currentIndex());
    m_controls->setCurrentRow(-1);
    m_controlRowAccepted = -1;
    m_controlLabel->setText(ControlNotFound);
    tell(resultText(result));
    return result;
}

// --- lifetime --------------------------------------------------------------------------------

void TFormTradesAcc::goneNow(const QString &why)
{
    // Set first, so source() and account() return null from here on and the removal handlers stop.
    m_gone = true;
    // Inside the announcement: the account (and a new one's source) is still there, but nothing
    // reads it any more; a new account is freed before its source goes.
    m_fresh.reset();
    // The rows point to orders that are about to be freed, so all three models are emptied at
    // once.
    m_positions->clear();
    m_pending->clear();
    m_history->clear();
    if (m_save)
        m_save->setEnabled(false);
    // Change and Clr link may be null when the setup page was not built.
    for (QPushButton *button : {m_change, m_clearLink}) {
        if (button)
            button->setEnabled(false);
    }
    // The signal goes out at once, inside the announcement.
    emit accountGone();
    // No message box inside the announcement: it is shown once the removal is over.
    QTimer::singleShot(0, this, [this, why] {
        // Runs from the event loop once the removal is over; the message comes first, then the
        // dialog closes.
        tell(why);
        reject();
    });
}

void TFormTradesAcc::rememberGeometry() const
{
    // The position and size go to settings, and are read back in the constructor.
    WriteSettingInt(QLatin1String(N::LeftTradesManager), x());
    WriteSettingInt(QLatin1String(N::TopTradesManager), y());
    WriteSettingInt(QLatin1String(N::WidthTradesManager), width());
    WriteSettingInt(QLatin1String(N::HeightTradesManager), height());
    // An unknown current page leaves the stored page unchanged.
    const AccountPage page = pageOf(m_pages->currentIndex());
    if (page != AccountPage::Count)
        WriteSettingInt(QLatin1String(N::ControlTradesAcc), int(page));
}

void TFormTradesAcc::closeEvent(QCloseEvent *event)
{
    // Covers closing through the window frame.
    rememberGeometry();
    QDialog::closeEvent(event);
}

void TFormTradesAcc::done(int result)
{
    // Covers accept and reject, including the Close button, the save path and goneNow's reject.
    rememberGeometry();
    QDialog::done(result);
}
