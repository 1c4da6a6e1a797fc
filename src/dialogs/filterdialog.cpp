/*
 * Builds and runs the dialog that edits one saved filter: a name, optional login and user-name
 * fields, one member-specific panel and up to three tab pages of checklists. The constructor
 * builds the widgets once, in two passes. MoveFilterForm then fills them from the filter's
 * parameter list and the caller's lists, and Execute runs the dialog while holding the filter
 * pointer that save writes into. The m_checks and m_combos pairs tie parameter keys to controls
 * for loading and saving, and m_byCaption lets control() find a widget by its caption. Typing in
 * the search field is handled by eventFilter as a prefix search over the left account list.
 */
#include "dialogs/filterdialog.h"

#include "foundation/paramlist.h"
#include "session/filterstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Each account item stores its login as an int under this role, so trySave reads the number
// without parsing the item's text.
constexpr int LoginRole = Qt::UserRole;

// The item is owned by the list it is constructed into. It can be ticked, and starts ticked or not
// as asked.
QListWidgetItem *checkItem(QListWidget *list, const QString &text, bool ticked)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// These are the two texts written for every group key of the checklists.
QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// Lines of a list that are no "name=value" are dropped when the dialog writes the list: saving
// mends a list that could not be read.
void dropUnreadableLines(QStringList &params)
{
    // A non-blank line is dropped unless it has an '=' after at least one character. "a=b" and
    // blank lines stay; "abc" and "=x" go.
    params.erase(std::remove_if(params.begin(), params.end(),
                                [](const QString &line) {
                                    return !line.trimmed().isEmpty() && line.indexOf(u'=') <= 0;
                                }),
                 params.end());
}

} // namespace

// The scan starts at `from`, clamped to 0, and returns the first row that begins with `prefix`, or
// -1. For example, with {"1001", "1020", "2001"}, prefix "10" and from 1, it returns 1. An empty
// prefix matches the first row scanned.
int FilterPrefixSearch(const QStringList &entries, const QString &prefix, int from)
{
    for (int row = qMax(0, from); row < entries.size(); ++row) {
        if (entries[row].startsWith(prefix))
            return row;
    }
    return -1;
}

// buildCommon reads m_parts, and buildMember fills m_memberBox, which buildCommon creates. So the
// two calls must keep this order.
TFormFilterUser::TFormFilterUser(FilterMember member, QWidget *parent)
    : QDialog(parent), m_member(member), m_parts(FilterPartsOf(member))
{
    setObjectName(QStringLiteral("TFormFilterUser") + FilterRegisterName(member));
    setWindowTitle(FilterDialogCaption(member));
    // Every message trySave shows to the user goes through m_tell.
    m_tell = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };
    buildCommon();
    buildMember();
}

TFormFilterUser::~TFormFilterUser() = default;

void TFormFilterUser::buildCommon()
{
    auto *layout = new QVBoxLayout(this);
    auto *head = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("EditNameFilter"));
    head->addRow(QStringLiteral("Name"), m_name);
    m_login = new QSpinBox(this);
    m_login->setObjectName(QStringLiteral("EditLoginUser"));
    // Logins range from 0 to 99999999. MoveFilterForm clamps the stored login to the same bounds.
    m_login->setRange(0, 99999999);
    m_userName = new QLineEdit(this);
    m_userName->setObjectName(QStringLiteral("EditNameUser"));
    // Both fields are created even when hidden, so the rest of the dialog can use them
    // unconditionally. trySave writes them only when loginAndName is set.
    if (m_parts.loginAndName) {
        head->addRow(QStringLiteral("User login "), m_login);
        head->addRow(QStringLiteral("User name "), m_userName);
    } else {
        m_login->hide();
        m_userName->hide();
    }
    layout->addLayout(head);

    m_memberBox = new QWidget(this);
    m_memberBox->setObjectName(QStringLiteral("PanelMemberFilter"));
    layout->addWidget(m_memberBox);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControlFilter"));
    // "MT4"
    m_mt4Page = new QWidget(m_pages);
    auto *mt4Layout = new QVBoxLayout(m_mt4Page);
    m_mt4 = new QListWidget(m_mt4Page);
    m_mt4->setObjectName(QStringLiteral("CheckListBoxGroupMT4"));
    mt4Layout->addWidget(m_mt4);
    // "User"
    auto *userPage = new QWidget(m_pages);
    auto *userLayout = new QVBoxLayout(userPage);
    m_search = new QLineEdit(userPage);
    m_search->setObjectName(QStringLiteral("EditSearchUser"));
    m_search->setPlaceholderText(QStringLiteral("Search user"));
    // Key presses in the search field reach eventFilter before the line edit sees them.
    m_search->installEventFilter(this);
    userLayout->addWidget(m_search);
    auto *lists = new QHBoxLayout;
    m_left = new QListWidget(userPage);
    m_left->setObjectName(QStringLiteral("ListBoxUserAll"));
    m_right = new QListWidget(userPage);
    m_right->setObjectName(QStringLiteral("ListBoxUserSelect"));
    auto *moves = new QVBoxLayout;
    m_add = new QPushButton(QStringLiteral(">"), userPage);
    m_add->setObjectName(QStringLiteral("BitBtnAddUser"));
    m_remove = new QPushButton(QStringLiteral("<"), userPage);
    m_remove->setObjectName(QStringLiteral("BitBtnDeleteUser"));
    moves->addStretch(1);
    moves->addWidget(m_add);
    moves->addWidget(m_remove);
    moves->addStretch(1);
    lists->addWidget(m_left, 1);
    lists->addLayout(moves);
    lists->addWidget(m_right, 1);
    userLayout->addLayout(lists);
    m_filterOn = new QCheckBox(QStringLiteral("Filter on"), userPage);
    m_filterOn->setObjectName(QStringLiteral("CheckBoxFilterOn"));
    userLayout->addWidget(m_filterOn);
    connect(m_add, &QPushButton::clicked, this, &TFormFilterUser::addUser);
    connect(m_remove, &QPushButton::clicked, this, &TFormFilterUser::removeUser);
    // "Group"
    m_groupPage = new QWidget(m_pages);
    auto *groupLayout = new QVBoxLayout(m_groupPage);
    m_groups = new QListWidget(m_groupPage);
    m_groups->setObjectName(QStringLiteral("CheckListBoxGroupBridge"));
    groupLayout->addWidget(m_groups);

    if (m_parts.mt4Page)
        m_pages->addTab(m_mt4Page, QStringLiteral("MT4"));
    else
        m_mt4Page->hide();
    if (m_parts.userPage)
        m_pages->addTab(userPage, QStringLiteral("User"));
    else
        userPage->hide();
    if (m_parts.groupPage)
        m_pages->addTab(m_groupPage, QStringLiteral("Group"));
    else
        m_groupPage->hide();
    layout->addWidget(m_pages, 1);
    // With no pages enabled, the tab widget is hidden, and the dialog gets the shorter height
    // below.
    m_pages->setVisible(m_pages->count() > 0);

    auto *buttons = new QHBoxLayout;
    // On all and Off all only act on a checklist page, so they are offered only when such a page
    // exists.
    if (m_parts.mt4Page || m_parts.groupPage) {
        auto *onAll = new QPushButton(QStringLiteral("On all"), this);
        onAll->setObjectName(QStringLiteral("BitBtnOnAll"));
        auto *offAll = new QPushButton(QStringLiteral("Off all"), this);
        offAll->setObjectName(QStringLiteral("BitBtnOffAll"));
        connect(onAll, &QPushButton::clicked, this, [this] { tickAll(true); });
        connect(offAll, &QPushButton::clicked, this, [this] { tickAll(false); });
        buttons->addWidget(onAll);
        buttons->addWidget(offAll);
    }
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("BitBtnSave"));
    m_save->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtnCancel"));
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // accept() runs only when save() succeeds. A refused save leaves the dialog open with focus on
    // the field to correct.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    resize(420, m_pages->count() > 0 ? 460 : 200);
}

// Each check box is registered twice: by key, so MoveFilterForm and trySave load and store it, and
// by caption, so control() can find it.
QCheckBox *TFormFilterUser::addCheck(QWidget *parent, const QString &caption, const QString &key)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QStringLiteral("CheckBox") + key);
    m_checks.push_back({key, box});
    m_byCaption.push_back({caption, box});
    return box;
}

QComboBox *TFormFilterUser::addCombo(QWidget *parent, const QString &caption,
                                     const QStringList &entries, const QString &key)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("ComboBox") + key);
    combo->addItems(entries);
    m_combos.push_back({key, combo});
    m_byCaption.push_back({caption, combo});
    return combo;
}

void TFormFilterUser::buildMember()
{
    auto *form = new QFormLayout(m_memberBox);
    form->setContentsMargins(0, 0, 0, 0);
    // Pointer members such as m_maxPosition, m_userServer, m_suff, m_valuePL and m_symbolGroups
    // are set only in their own case. MoveFilterForm and trySave test them for null.
    switch (m_member) {
    case FilterMember::Trades: {
        form->addRow(QStringLiteral("Clearing"),
                     addCombo(m_memberBox, QStringLiteral("Clearing"),
                              {QStringLiteral("Show all"), QStringLiteral("Show only cleared"),
                               QStringLiteral("Show only not cleared")},
                              QStringLiteral("TypeShowClearing")));
        m_maxPosition = new QDoubleSpinBox(m_memberBox);
        m_maxPosition->setObjectName(QStringLiteral("SpinEditMaxPosition"));
        m_maxPosition->setRange(0, 99999);
        m_maxPosition->setDecimals(2);
        m_maxPosition->setSuffix(QStringLiteral(" lot"));
        // This spin box is registered by caption only. Its value is loaded and saved explicitly
        // under maxPositionTrade, not through m_checks or m_combos.
        m_byCaption.push_back({QStringLiteral("Show position >"), m_maxPosition});
        form->addRow(QStringLiteral("Values: Show position >"), m_maxPosition);
        form->addRow(QStringLiteral("Error orders"),
                     addCombo(m_memberBox, QStringLiteral("Error orders"),
                              {QStringLiteral("Show all"), QStringLiteral("Show only true"),
                               QStringLiteral("Show only error")},
                              QStringLiteral("TypeShowErrorOrders")));
        form->addRow(addCheck(m_memberBox, QStringLiteral("Show hidden order"),
                              QStringLiteral("ShowHiddenOrderMain")));
        break;
    }
    case FilterMember::Accounts: {
        auto *exclude = new QGroupBox(QStringLiteral("Exclude"), m_memberBox);
        auto *boxes = new QGridLayout(exclude);
        const std::pair<const char *, const char *> keys[] = {
            {"Read Only", "ShowReadOnly"},
            {"Never Traded", "ShowNeverTraded"},
            {"Negative Balance", "ShowNegativeBalance"},
            {"Credit Issued ", "ShowCreditIssued"},
            {"Zero Balance", "ShowZeroBalance"},
            {"Disabled", "ShowDisabled"},
            {"No open trades", "ShowNoOpenTrades"}};
        // The boxes fill two columns: `at` from 0 to 6 gives rows 0 to 3. The note below takes row
        // 4 across both columns.
        int at = 0;
        for (const auto &[caption, key] : keys) {
            QCheckBox *box = addCheck(exclude, QLatin1String(caption), QLatin1String(key));
            boxes->addWidget(box, at / 2, at % 2);
            ++at;
        }
        // The console holds no disabled state for the accounts it loads from the database: the
        // box is kept with the filter but decides nothing.
        if (QWidget *disabled = control(QStringLiteral("Disabled"))) {
            disabled->setEnabled(false);
            disabled->setToolTip(QStringLiteral("Kept with the filter; not applied"));
        }
        auto *note = new QLabel(QStringLiteral("Never Traded and No open trades count the orders "
                                               "loaded: the open ones and the history of the "
                                               "loaded days."),
                                exclude);
        note->setObjectName(QStringLiteral("LabelLoadedDays"));
        note->setWordWrap(true);
        boxes->addWidget(note, 4, 0, 1, 2);
        form->addRow(exclude);
        break;
    }
    case FilterMember::Clearing:
        m_userServer = new QLineEdit(m_memberBox);
        m_userServer->setObjectName(QStringLiteral("EditUserServer"));
        m_byCaption.push_back({QStringLiteral("User server"), m_userServer});
        form->addRow(QStringLiteral("User server"), m_userServer);
        form->addRow(addCheck(m_memberBox, QStringLiteral("successfully"),
                              QStringLiteral("Cl_successfully")));
        form->addRow(
            addCheck(m_memberBox, QStringLiteral(" incorrect"), QStringLiteral("Cl_incorrect")));
        form->addRow(addCheck(m_memberBox, QStringLiteral("without close"),
                              QStringLiteral("Cl_WithoutHyst")));
        break;
    case FilterMember::Prices:
        m_suff = new QLineEdit(m_memberBox);
        m_suff->setObjectName(QStringLiteral("EditSuff"));
        m_byCaption.push_back({QStringLiteral("suff"), m_suff});
        form->addRow(QStringLiteral("suff"), m_suff);
        form->addRow(addCheck(m_memberBox, QStringLiteral("Show currency pairs"),
                              QStringLiteral("CurrencyPairs")));
        form->addRow(
            addCheck(m_memberBox, QStringLiteral("Show rest"), QStringLiteral("ShowRest")));
        form->addRow(addCheck(m_memberBox, QStringLiteral("Only real Symbol"),
                              QStringLiteral("OnlyRealSymbol")));
        break;
    case FilterMember::Monitoring:
        form->addRow(
            QStringLiteral("Settings"),
            addCombo(m_memberBox, QStringLiteral("Settings"),
                     {QStringLiteral("All"), QStringLiteral("A-book"), QStringLiteral("B-bool")},
                     QStringLiteral("SettingCopyer_Monitoring")));
        m_symbolGroups = new QListWidget(m_memberBox);
        m_symbolGroups->setObjectName(QStringLiteral("CheckListBoxGroupSymbol"));
        m_byCaption.push_back({QStringLiteral("Symbol groups"), m_symbolGroups});
        form->addRow(QStringLiteral("Symbol groups"), m_symbolGroups);
        break;
    case FilterMember::FixOrders:
        form->addRow(addCheck(m_memberBox, QStringLiteral("Show hidden orders"),
                              QStringLiteral("ShowHiddenFIXClearing")));
        form->addRow(QStringLiteral("Type show"),
                     addCombo(m_memberBox, QStringLiteral("Type show"),
                              {QStringLiteral("joint"), QStringLiteral("all")},
                              QStringLiteral("TypeShowFIXClearing")));
        break;
    case FilterMember::Export:
        m_valuePL = new QSpinBox(m_memberBox);
        m_valuePL->setObjectName(QStringLiteral("SpinEditValuePL"));
        m_valuePL->setRange(0, 100);
        m_valuePL->setSuffix(QStringLiteral("%"));
        m_byCaption.push_back({QStringLiteral("Result P/L "), m_valuePL});
        form->addRow(QStringLiteral("Result P/L "), m_valuePL);
        form->addRow(
            QStringLiteral("Type"),
            addCombo(m_memberBox, QStringLiteral("Type"),
                     {QStringLiteral("Hystory"), QStringLiteral("Open"), QStringLiteral("All")},
                     QStringLiteral("ExportTypeOrder")));
        form->addRow(
            QStringLiteral("Regim"),
            addCombo(m_memberBox, QStringLiteral("Regim"),
                     {QStringLiteral("A-Regim"), QStringLiteral("B-Regim"), QStringLiteral("All")},
                     QStringLiteral("ExportRegimCopy")));
        break;
    default:
        break;
    }
    // A member with no controls, such as the default case, leaves the panel empty and hidden.
    m_memberBox->setVisible(form->rowCount() > 0);
}

// The first widget with an exactly equal caption is returned, including trailing spaces such as
// "Credit Issued ". nullptr is returned when none matches.
QWidget *TFormFilterUser::control(const QString &caption) const
{
    for (const auto &[text, widget] : m_byCaption) {
        if (text == caption)
            return widget;
    }
    return nullptr;
}

void TFormFilterUser::MoveFilterForm(const TFilter &filter, const FilterDialogLists &lists)
{
    // A copy of the lists is kept, because trySave reads its sourceKey and dropSource clears parts
    // of it.
    m_lists = lists;
    const QStringList &params = filter.ListParam;
    const FilterValue value = ParseFilter(m_member, params);
    m_name->setText(filter.name_Filter);
    m_login->setValue(qBound(0, value.login, 99999999));
    m_userName->setText(value.nameUser);

    // Member controls: a box reads as its key's rule does (see FilterValue).
    for (const auto &[key, box] : m_checks) {
        // The two hidden-order keys go through GetParamOnOff with a false default. Every other box
        // goes through GetParamNotOff.
        const bool onlyWhenOn = key == QLatin1String("ShowHiddenOrderMain") ||
                                key == QLatin1String("ShowHiddenFIXClearing");
        box->setChecked(onlyWhenOn ? GetParamOnOff(params, key, false)
                                   : GetParamNotOff(params, key));
    }
    for (const auto &[key, combo] : m_combos) {
        // ExportRegimCopy falls back to 2 ("All"), every other combo to 0. A stored index outside
        // the entries also takes the fallback, so 5 on a three-entry combo shows its fallback.
        const int fallback = key == QLatin1String("ExportRegimCopy") ? 2 : 0;
        const int index = GetParamIntDef(params, key, fallback);
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : fallback);
    }
    if (m_maxPosition)
        m_maxPosition->setValue(value.maxPositionTrade);
    if (m_userServer)
        m_userServer->setText(GetParamValue(params, QStringLiteral("UserServer")));
    if (m_suff)
        m_suff->setText(value.suff);
    if (m_valuePL)
        m_valuePL->setValue(qBound(0, value.valuePL, 100));
    if (m_symbolGroups) {
        m_symbolGroups->clear();
        for (const QString &group : lists.symbolGroups)
            checkItem(m_symbolGroups, group, value.symbolGroupShown(group));
    }

    // "MT4": the source's shown groups, ticked unless their key is "off".
    m_mt4->clear();
    for (const QString &group : lists.mt4Groups)
        checkItem(m_mt4, group, value.mt4GroupShown(group));

    // "User": the picked accounts of this source move to the right list.
    m_left->clear();
    m_right->clear();
    m_search->clear();
    // Every login first goes to the left list. Picked ones are then moved right in the order of
    // value.picked.
    for (const int login : lists.logins) {
        auto *item = new QListWidgetItem(QString::number(login), m_left);
        item->setData(LoginRole, login);
    }
    for (const PickedAccount &picked : value.picked) {
        // A picked entry with a negative source applies to any source. Entries of another source,
        // or logins this source no longer lists, are not shown.
        if (picked.source >= 0 && picked.source != lists.sourceKey)
            continue;
        const QList<QListWidgetItem *> found =
            m_left->findItems(QString::number(picked.login), Qt::MatchExactly);
        if (found.isEmpty())
            continue;
        // moveUser works on the current row, so the found item is made current first.
        m_left->setCurrentItem(found.first());
        moveUser(m_left, m_right);
    }
    selectLeft(0);
    m_filterOn->setChecked(value.filterOn);
    updateUserButtons();

    // "Group": "Group no", then every dealing group.
    m_groups->clear();
    // "Group no" is always row 0. trySave maps that row to GroupBridgeNull and every later row to
    // a named group key.
    checkItem(m_groups, QStringLiteral("Group no"), value.groupBridgeNull);
    for (const QString &group : lists.dealingGroups)
        checkItem(m_groups, group, value.bridgeGroupShown(group));
    if (m_pages->count() > 0)
        m_pages->setCurrentIndex(0);
    m_name->setFocus();
}

bool TFormFilterUser::Execute(TFilter *filter, const FilterDialogLists &lists)
{
    // A null filter returns false without showing the dialog.
    if (!filter)
        return false;
    MoveFilterForm(*filter, lists);
    // m_current is set only while the dialog runs, so a save() outside Execute returns false.
    m_current = filter;
    // When the m_run hook is set, it replaces the modal exec and its result is the confirmation.
    const bool confirmed = m_run ? m_run(*this) : exec() == QDialog::Accepted;
    m_current = nullptr;
    return confirmed;
}

bool TFormFilterUser::save()
{
    return m_current && trySave(*m_current);
}

bool TFormFilterUser::trySave(TFilter &filter)
{
    // An empty name refuses the save and leaves the filter untouched.
    if (m_name->text().isEmpty()) {
        m_tell(QStringLiteral("Name  is  empty"));
        m_name->setFocus();
        return false;
    }
    // Work starts from the stored list, so keys this dialog does not edit are written back
    // unchanged.
    QStringList params = filter.ListParam;
    dropUnreadableLines(params);
    if (m_parts.loginAndName) {
        SetParamInt(params, QStringLiteral("login"), m_login->value());
        SetParamValue(params, QStringLiteral("name_user"), m_userName->text());
    }
    // The filter's name is changed before the remaining keys are set, but only after the name
    // check passed.
    filter.name_Filter = CleanParamValue(m_name->text());

    // Every registered box and combo is written, including the disabled "Disabled" box, so its
    // stored value is kept.
    for (const auto &[key, box] : m_checks)
        SetParamOnOff(params, key, box->isChecked());
    for (const auto &[key, combo] : m_combos)
        SetParamInt(params, key, combo->currentIndex());
    if (m_maxPosition)
        SetParamFloat(params, QStringLiteral("maxPositionTrade"), m_maxPosition->value());
    if (m_userServer)
        SetParamValue(params, QStringLiteral("UserServer"), m_userServer->text().trimmed());
    if (m_suff)
        SetParamValue(params, QStringLiteral("Suff"), m_suff->text());
    if (m_valuePL)
        SetParamInt(params, QStringLiteral("ValuePL"), m_valuePL->value());
    // Each symbol group gets its own key, built by FilterGroupKey, with "on" or "off".
    if (m_symbolGroups) {
        for (int row = 0; row < m_symbolGroups->count(); ++row) {
            const QListWidgetItem *item = m_symbolGroups->item(row);
            SetParamValue(params, FilterGroupKey(QStringLiteral("groupSymbol"), item->text()),
                          onOff(item->checkState() == Qt::Checked));
        }
    }

    // Group keys are written only when their page is part of this member, so another member's
    // filter keeps its stored group keys.
    if (m_parts.mt4Page) {
        for (int row = 0; row < m_mt4->count(); ++row) {
            const QListWidgetItem *item = m_mt4->item(row);
            SetParamValue(params, FilterGroupKey(QStringLiteral("GroupMT4"), item->text()),
                          onOff(item->checkState() == Qt::Checked));
        }
    }
    if (m_parts.groupPage) {
        for (int row = 0; row < m_groups->count(); ++row) {
            const QListWidgetItem *item = m_groups->item(row);
            const QString key = row == 0
                                    ? QStringLiteral("GroupBridgeNull")
                                    : FilterGroupKey(QStringLiteral("GroupBridge"), item->text());
            SetParamValue(params, key, onOff(item->checkState() == Qt::Checked));
        }
    }
    // Every picked login is stored with the current source key. An item whose data is not a number
    // is stored as login -1. After dropSource, that source key is -1.
    if (m_parts.userPage) {
        QList<PickedAccount> picked;
        for (int row = 0; row < m_right->count(); ++row) {
            bool number = false;
            const int login = m_right->item(row)->data(LoginRole).toInt(&number);
            picked.push_back({m_lists.sourceKey, number ? login : -1});
        }
        WritePickedAccounts(params, picked);
        SetParamOnOff(params, QStringLiteral("FilterOn"), m_filterOn->isChecked());
    }
    filter.ListParam = params;
    return true;
}

void TFormFilterUser::dropSource(int sourceKey)
{
    // Only the source the dialog was filled for, with a key of 0 or more, is dropped; other calls
    // do nothing.
    if (sourceKey != m_lists.sourceKey || sourceKey < 0)
        return;
    // Only source-dependent data is cleared. The name, the member controls and the group page stay
    // as they are.
    m_lists.mt4Groups.clear();
    m_lists.logins.clear();
    m_lists.sourceKey = -1;
    m_mt4->clear();
    m_left->clear();
    m_right->clear();
    updateUserButtons();
}

void TFormFilterUser::tickAll(bool on)
{
    QWidget *page = m_pages->currentWidget();
    // The target is chosen by the current tab. On the User tab, or with no tab, nothing changes.
    QListWidget *list = page == m_mt4Page ? m_mt4 : page == m_groupPage ? m_groups : nullptr;
    if (!list)
        return;
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TFormFilterUser::moveUser(QListWidget *from, QListWidget *to)
{
    // With no current row nothing moves.
    const int row = from->currentRow();
    if (row < 0)
        return;
    QListWidgetItem *item = from->takeItem(row);
    to->addItem(item);
    to->setCurrentItem(item);
    // The selection stays at the same index, or the last row when the list became shorter. Moving
    // row 2 of 3 leaves row 1 current.
    if (from->count() > 0)
        from->setCurrentRow(qMin(row, from->count() - 1));
    updateUserButtons();
}

void TFormFilterUser::addUser()
{
    moveUser(m_left, m_right);
}

void TFormFilterUser::removeUser()
{
    moveUser(m_right, m_left);
}

void TFormFilterUser::updateUserButtons()
{
    // Each button is enabled only while its source list has an item to move.
    m_add->setEnabled(m_left->count() > 0);
    m_remove->setEnabled(m_right->count() > 0);
}

QStringList TFormFilterUser::leftTexts() const
{
    QStringList texts;
    for (int row = 0; row < m_left->count(); ++row)
        texts << m_left->item(row)->text();
    return texts;
}

void TFormFilterUser::selectLeft(int row)
{
    if (row >= 0 && row < m_left->count())
        m_left->setCurrentRow(row);
}

// Only key presses on the search field are handled here; everything else gets the default
// handling.
bool TFormFilterUser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_search || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Backspace removes the last character and searches again from row 0, so shortening the text
    // can select an earlier row.
    if (key->key() == Qt::Key_Backspace) {
        QString text = m_search->text();
        text.chop(1);
        m_search->setText(text);
        selectLeft(FilterPrefixSearch(leftTexts(), text, 0));
        return true;
    }
    const QString typed = key->text();
    // Keys without printable text, such as arrows or Enter, pass through to the field and the
    // dialog.
    if (typed.isEmpty() || !typed.at(0).isPrint())
        return QDialog::eventFilter(watched, event);
    // A printable key is taken only when some entry begins with the longer text.
    const QString text = m_search->text() + typed;
    // The search starts at the current row, so a longer prefix keeps the selection or moves it
    // forward. With "10" on row 1 of {"1001", "1020", "2001"}, typing "0" selects nothing, because
    // "1001" lies before row 1.
    const int row = FilterPrefixSearch(leftTexts(), text, qMax(0, m_left->currentRow()));
    if (row >= 0) {
        m_search->setText(text);
        selectLeft(row);
    }
    // A printable key is consumed even without a match, so the field never shows text that no
    // entry begins with.
    return true;
}
