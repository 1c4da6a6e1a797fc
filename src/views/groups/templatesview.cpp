/*
 * Runs the template tab: a list of the session's stored templates plus new, not yet stored ones, a
 * name field, add/delete/save buttons, and a "Dealing" page whose widgets are made from the
 * TemplateParams table. Changes never touch a template directly. Names and parameter lists are
 * edited in copies held in m_edits, new templates are owned by m_unsaved, and deletions are only
 * marked and collected in m_deletions. Save applies the copies, calls
 * TemplateActions::SaveTemplates and puts back the stored values of whatever was not stored. A
 * null m_current doubles as the guard that stops control signals from recording edits while the
 * page is being filled.
 */
#include "views/groups/templatesview.h"

#include "link/outbound.h"
#include "model/shablon.h"
#include "session/actionrights.h"
#include "session/consolesession.h"
#include "session/templateactions.h"
#include "views/groups/templatesdialoghost.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using TemplateParams::Control;
using TemplateParams::Kind;

namespace {

// Keys that decide which parts of the page are enabled. They are compared with == against the
// table key a control captured, so their spelling must match the table exactly.
const QString SetRegimKey = QStringLiteral("SetRegim");
const QString GroupRegimKey = QStringLiteral("SetGroupRegim");
const QString BPriceKey = QStringLiteral("ActoiveBPrice");
const QString SymbolKey = QStringLiteral("TemplateCCYValue");

// Meant only for keys of the table, which is all buildControls passes.
const Control &controlOf(const QString &key)
{
    const Control *control = TemplateParams::FindControl(key);
    Q_ASSERT(control);
    return *control;
}

} // namespace

// m_form starts from an empty list, so it already holds one value per control before any template
// is chosen.
TTemplatesView::TTemplatesView(ConsoleSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_form(TemplateParams::Form::read({})),
      m_list(new QListWidget(this)), m_nameEdit(new QLineEdit(this)),
      m_addButton(new QPushButton(QStringLiteral("Add template"), this)),
      m_deleteButton(new QPushButton(QStringLiteral("Delete template"), this)),
      m_saveButton(new QPushButton(QStringLiteral("Save"), this)), m_pages(new QTabWidget(this)),
      m_dealingPage(new QWidget(m_pages))
{
    setObjectName(QStringLiteral("TabSheetShablon"));
    m_list->setObjectName(QStringLiteral("ListBoxShablon"));
    m_nameEdit->setObjectName(QStringLiteral("EditNameShablon"));
    m_addButton->setObjectName(QStringLiteral("BitBtnAddShablon"));
    m_deleteButton->setObjectName(QStringLiteral("BitBtnDeleteshablon"));
    m_saveButton->setObjectName(QStringLiteral("BitBtnSaveShablon"));
    m_pages->setObjectName(QStringLiteral("PageControlShablon"));
    m_dealingPage->setObjectName(QStringLiteral("TabSheetDealing"));

    auto *left = new QVBoxLayout;
    left->addWidget(m_list, 1);
    left->addWidget(new QLabel(QStringLiteral("Name"), this));
    left->addWidget(m_nameEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_deleteButton);
    left->addLayout(buttons);
    left->addWidget(m_saveButton);

    // Fills m_controls and m_radioGroups, which every later lookup by key depends on (showControl
    // and the enabling rules).
    buildControls(m_dealingPage);
    // Only the dealing settings are edited here; the copier and symbol pages are not shown. The
    // form scrolls rather than making the whole tab area as wide as itself (which would squeeze
    // the window's side panel).
    auto *scroll = new QScrollArea(m_pages);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_dealingPage);
    m_pages->addTab(scroll, QStringLiteral("Dealing"));

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(m_pages, 1);

    // Code that moves the row itself blocks this signal and calls the handler directly (see
    // selectRow), so each move loads the controls once.
    connect(m_list, &QListWidget::currentRowChanged, this, &TTemplatesView::ListBoxShablonClick);
    // The result is dropped here; a refused name keeps the focus in the field.
    connect(m_nameEdit, &QLineEdit::editingFinished, this, [this] { EditNameShablonExit(); });
    connect(m_addButton, &QPushButton::clicked, this, &TTemplatesView::BitBtnAddShablonClick);
    connect(m_deleteButton, &QPushButton::clicked, this, &TTemplatesView::BitBtnDeleteshablonClick);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { BitBtnSaveShablonClick(); });

    // Changes from outside the tab: a stored template changed, a template is about to be removed,
    // the model was unloaded, or the rights changed.
    connect(&m_session, &ConsoleSession::shablonChanged, this, &TTemplatesView::onShablonChanged);
    connect(&m_session, &ConsoleSession::aboutToRemoveShablon, this,
            [this](TShablonBridge *shablon) { forget(shablon); });
    connect(&m_session, &ConsoleSession::modelUnloaded, this,
            &TTemplatesView::dropSessionTemplates);
    connect(&m_session, &ConsoleSession::managerRightsChanged, this,
            &TTemplatesView::updateEnabled);
    // Nothing is selected yet, so the page and the name field start disabled.
    updateEnabled();
}

TTemplatesView::~TTemplatesView() = default;

// Makes the widget for one control and routes its change signal to controlChanged with the table
// key. The widget is registered under that key so showControl can find it and cast it back to the
// type made here.
QWidget *TTemplatesView::makeControl(const Control &control, const QString &caption)
{
    const QString key = control.key;
    QWidget *widget = nullptr;
    switch (control.kind) {
    case Kind::Flag: {
        auto *box = new QCheckBox(caption, m_dealingPage);
        connect(box, &QCheckBox::toggled, this,
                [this, key](bool checked) { controlChanged(key, checked); });
        widget = box;
        break;
    }
    case Kind::Index: {
        auto *box = new QGroupBox(caption, m_dealingPage);
        auto *group = new QButtonGroup(box);
        auto *column = new QVBoxLayout(box);
        for (int i = 0; i < control.items.size(); ++i) {
            auto *radio = new QRadioButton(control.items[i], box);
            // Button ids are the item indexes, so checkedId and button(value) use the same numbers
            // as the stored index. idClicked fires only on a click, not on setChecked.
            group->addButton(radio, i);
            column->addWidget(radio);
        }
        connect(group, &QButtonGroup::idClicked, this,
                [this, key](int id) { controlChanged(key, id); });
        m_radioGroups.insert(key, group);
        widget = box;
        break;
    }
    case Kind::Integer: {
        auto *spin = new QSpinBox(m_dealingPage);
        // Setting a value from code emits valueChanged too; controlChanged drops it while
        // m_current is null.
        spin->setRange(int(control.minimum), int(control.maximum));
        connect(spin, &QSpinBox::valueChanged, this,
                [this, key](int value) { controlChanged(key, value); });
        widget = spin;
        break;
    }
    case Kind::Number: {
        auto *spin = new QDoubleSpinBox(m_dealingPage);
        spin->setDecimals(control.decimals);
        spin->setRange(control.minimum, control.maximum);
        spin->setSingleStep(control.step);
        connect(spin, &QDoubleSpinBox::valueChanged, this,
                [this, key](double value) { controlChanged(key, value); });
        widget = spin;
        break;
    }
    case Kind::Combo: {
        auto *combo = new QComboBox(m_dealingPage);
        combo->addItems(control.items);
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, key](int index) { controlChanged(key, index); });
        widget = combo;
        break;
    }
    case Kind::Text: {
        auto *edit = new QLineEdit(m_dealingPage);
        connect(edit, &QLineEdit::textChanged, this,
                [this, key](const QString &text) { controlChanged(key, text); });
        widget = edit;
        break;
    }
    case Kind::SymbolList: {
        // The symbol list has no editor on the page. The button opens the host's dialog, and the
        // symbols are shown in m_symbolLabel.
        auto *button = new QPushButton(caption, m_dealingPage);
        connect(button, &QPushButton::clicked, this, &TTemplatesView::ButtonSymbolClick);
        widget = button;
        break;
    }
    }
    widget->setObjectName(control.object);
    m_controls.insert(key, widget);
    return widget;
}

// Lays out the page. Each make call creates its control through makeControl, and controlOf asserts
// that the key is in the table.
void TTemplatesView::buildControls(QWidget *page)
{
    auto make = [this](const char *key, const QString &caption = {}) {
        return makeControl(controlOf(QLatin1String(key)), caption);
    };
    auto label = [page](const char *text) { return new QLabel(QLatin1String(text), page); };
    auto row = [](std::initializer_list<QWidget *> widgets) {
        auto *line = new QHBoxLayout;
        for (QWidget *widget : widgets)
            line->addWidget(widget);
        line->addStretch();
        return line;
    };

    auto *copy = new QGroupBox(QStringLiteral("Copy settings"), page);
    auto *copyLayout = new QVBoxLayout(copy);
    copyLayout->addWidget(make("SetRegim", QStringLiteral("Activate template")));
    auto *radios = new QHBoxLayout;
    radios->addWidget(make("SetGroupRegim"));
    radios->addWidget(make("SetDeltaRegim"));
    copyLayout->addLayout(radios);

    // Kept as members because RadioGroupRegimClick enables them only while B-book is chosen.
    m_deltaProfitBox = new QGroupBox(QStringLiteral("From replacement"), page);
    m_deltaProfitBox->setObjectName(QStringLiteral("GroupBoxDeltaprofit"));
    m_deltaProfitBox->setLayout(row(
        {make("SetDeltaprofit", QStringLiteral("Set")), make("ValueDeltaprofit"), label("Ticks")}));
    m_valuesCopyerBox = new QGroupBox(QStringLiteral("Auto clear from"), page);
    m_valuesCopyerBox->setObjectName(QStringLiteral("GroupBoxValuesCopyer"));
    m_valuesCopyerBox->setLayout(
        row({make("SetValuesCopyer", QStringLiteral("Set")), make("ValueCopyer"), label("Lots")}));

    // Builds the same box for book A and book B from the keys passed in; the box's object name
    // ends in the book letter.
    auto priceFeed = [&](const char *book, const char *title, const char *active,
                         const char *clearing, const char *pending, const char *random,
                         const char *createSell, const char *closeSell, const char *createBuy,
                         const char *closeBuy) {
        auto *box = new QGroupBox(QLatin1String(title), page);
        box->setObjectName(QStringLiteral("GroupBoxPrice") + QLatin1String(book));
        auto *grid = new QGridLayout(box);
        grid->addWidget(make(active, QStringLiteral("Activate template")), 0, 0, 1, 3);
        grid->addWidget(make(clearing, QStringLiteral("Use clearing home prices")), 1, 0, 1, 3);
        grid->addWidget(make(pending, QStringLiteral("Use clearing home prices for pending")), 2, 0,
                        1, 3);
        grid->addWidget(make(random, QStringLiteral("Random correct")), 3, 0, 1, 3);
        auto *sell = new QGroupBox(QStringLiteral("Correct price Sell"), box);
        sell->setLayout(
            row({label("Open"), make(createSell), label("Close"), make(closeSell), label("pips")}));
        auto *buy = new QGroupBox(QStringLiteral("Correct price Buy"), box);
        buy->setLayout(
            row({label("Open"), make(createBuy), label("Close"), make(closeBuy), label("pips")}));
        grid->addWidget(sell, 4, 0, 1, 3);
        grid->addWidget(buy, 5, 0, 1, 3);
        return box;
    };
    QGroupBox *priceA = priceFeed("A", "Price feed for A book", "ActoiveAPrice", "UsePriceCliringA",
                                  "UsePendingPriceCliringA", "RandomCorrectA", "CorrectCreateASell",
                                  "CorrectCloseASell", "CorrectCreateABuy", "CorrectCloseABuy");
    QGroupBox *priceB = priceFeed("B", "Price feed for B book", "ActoiveBPrice", "UsePriceCliringB",
                                  "UsePendingPriceCliringB", "RandomCorrectB", "CorrectCreateBSell",
                                  "CorrectCloseBSell", "CorrectCreateBBuy", "CorrectCloseBBuy");

    auto *delay = new QGroupBox(QStringLiteral("Delay B-copy"), page);
    delay->setLayout(row({make("ActivateDelayB", QStringLiteral("Activate template")),
                          label("Delay "), make("ValueDelayB"), label("msec")}));

    auto *algo = new QGroupBox(QStringLiteral("Algo Clearing"), page);
    auto *algoLayout = new QVBoxLayout(algo);
    algoLayout->addWidget(make("ConditionA", QStringLiteral("Activate template")));
    algoLayout->addLayout(row({make("TemplateSize"), label("Size "), make("TemplateSizeValue")}));
    algoLayout->addLayout(row({make("ComboBoxCondition1")}));
    m_symbolLabel = new QLabel(page);
    m_symbolLabel->setObjectName(QStringLiteral("LabelSymbol"));
    algoLayout->addLayout(row(
        {make("TemplateCCY"), make("TemplateCCYValue", QStringLiteral("Symbol")), m_symbolLabel}));
    algoLayout->addLayout(row({make("ComboBoxCondition2")}));
    algoLayout->addLayout(row({make("TemplateComment")}));
    // The comment text gets a line of its own: beside its combo it had no room.
    QWidget *commentValue = make("TemplateCommentValue");
    commentValue->setMinimumWidth(160);
    algoLayout->addLayout(row({label("Comment"), commentValue}));
    algoLayout->addStretch(1);

    // The algo box spans rows 0 to 3 in the third column, and row 4 takes the spare height so the
    // boxes stay at the top.
    auto *grid = new QGridLayout(page);
    grid->addWidget(copy, 0, 0, 1, 2);
    grid->addWidget(m_deltaProfitBox, 1, 0);
    grid->addWidget(m_valuesCopyerBox, 1, 1);
    grid->addWidget(priceA, 2, 0);
    grid->addWidget(priceB, 2, 1);
    grid->addWidget(delay, 3, 0, 1, 2);
    grid->addWidget(algo, 0, 2, 4, 1);
    grid->setRowStretch(4, 1);
}

// Stored templates are listed first, then the view's own unsaved ones. The selection is cleared
// before the list is rebuilt so no old row stays current, and then the first row, if any, is
// loaded.
void TTemplatesView::reloadSources()
{
    // The model was read again: every stored template is a new object.
    dropSessionTemplates();
    std::vector<TShablonBridge *> entries;
    for (const auto &shablon : m_session.ListShablonBridge())
        entries.push_back(shablon.get());
    for (const auto &shablon : m_unsaved)
        entries.push_back(shablon.get());
    m_entries = std::move(entries);
    m_current = nullptr;
    rebuildList();
    selectRow(m_entries.empty() ? -1 : 0);
    emit captionChanged(QStringLiteral("Template"));
}

// Picks up stored templates made meanwhile, and selects the first row only if nothing is selected.
void TTemplatesView::activate()
{
    rebuildList();
    if (!m_current && !m_entries.empty())
        selectRow(0);
}

// Only what the view owns survives: the entries and edits of unsaved templates. Edits, pending
// deletions and the current template that belong to stored templates are dropped without being
// saved. rebuildList then lists whatever stored templates the session now holds.
void TTemplatesView::dropSessionTemplates()
{
    std::erase_if(m_entries, [this](TShablonBridge *shablon) { return !isUnsaved(shablon); });
    for (auto it = m_edits.begin(); it != m_edits.end();) {
        if (isUnsaved(it.key()))
            ++it;
        else
            it = m_edits.erase(it);
    }
    m_deletions.clear();
    if (m_current && !isUnsaved(m_current))
        m_current = nullptr;
    rebuildList();
    updateEnabled();
}

bool TTemplatesView::isUnsaved(const TShablonBridge *shablon) const
{
    return std::any_of(m_unsaved.cbegin(), m_unsaved.cend(),
                       [shablon](const auto &held) { return held.get() == shablon; });
}

// Null or an unlisted template gives -1, which setCurrentRow takes as no selection.
int TTemplatesView::rowOf(const TShablonBridge *shablon) const
{
    const auto it = std::find(m_entries.cbegin(), m_entries.cend(), shablon);
    return it == m_entries.cend() ? -1 : int(it - m_entries.cbegin());
}

bool TTemplatesView::hasUnsavedEdits() const
{
    return !m_edits.isEmpty() || !m_deletions.isEmpty();
}

// True when the tab may be left. With unsaved edits and no host to ask, the answer is no. Cancel,
// or a Yes whose save leaves anything unstored, keeps the manager here.
bool TTemplatesView::mayLeave()
{
    if (!hasUnsavedEdits())
        return true;
    if (!m_host)
        return false;
    switch (m_host->ask(QStringLiteral("Template changes are not saved. Save them?\n\nYes: save. "
                                       "No: discard the changes. Cancel: stay."))) {
    case TemplatesDialogHost::Answer::Yes:
        // A change that could not be stored stays: the manager sees it and decides again.
        return BitBtnSaveShablonClick() && !hasUnsavedEdits();
    case TemplatesDialogHost::Answer::No:
        discardEdits();
        return true;
    case TemplatesDialogHost::Answer::Cancel:
        break;
    }
    return false;
}

// Pending deletions lose their mark so rebuildList lists those templates again. Unsaved templates
// leave m_entries and m_current before m_unsaved is cleared, because clearing it destroys them. A
// surviving current template is reloaded from its stored settings; otherwise the first row is
// shown.
void TTemplatesView::discardEdits()
{
    m_edits.clear();
    for (const TShablonBridge *shablon : std::as_const(m_deletions))
        const_cast<TShablonBridge *>(shablon)->Key_modif = TemplateActions::Unchanged;
    m_deletions.clear();
    std::erase_if(m_entries, [this](TShablonBridge *shablon) { return isUnsaved(shablon); });
    if (m_current && isUnsaved(m_current))
        m_current = nullptr;
    m_unsaved.clear();
    const TShablonBridge *current = m_current;
    rebuildList();
    selectRow(current ? rowOf(current) : (m_entries.empty() ? -1 : 0));
}

void TTemplatesView::rebuildList()
{
    // Stored templates the list does not show yet (made by another console, or a deletion the
    // save refused) join at the end.
    for (const auto &shablon : m_session.ListShablonBridge()) {
        // A template is left out if the view holds it for deletion or if it carries the deletion
        // mark.
        if (rowOf(shablon.get()) < 0 && !m_deletions.contains(shablon.get()) &&
            shablon->Key_modif != TemplateActions::MarkedForDeletion)
            m_entries.push_back(shablon.get());
    }
    // Blocked so that clearing and refilling the list does not fire currentRowChanged and reload
    // the controls. The current row is restored by pointer, or cleared when m_current is null or
    // no longer listed.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const TShablonBridge *shablon : m_entries)
        m_list->addItem(shownName(shablon));
    m_list->setCurrentRow(rowOf(m_current));
}

// The signal is blocked and the handler called directly, so the controls are reloaded even when
// the row stays the same, which currentRowChanged would not report.
void TTemplatesView::selectRow(int row)
{
    {
        const QSignalBlocker blocker(m_list);
        m_list->setCurrentRow(row);
    }
    ListBoxShablonClick(row);
}

void TTemplatesView::updateEnabled()
{
    // The buttons follow the edit right; the actions behind them ask it again.
    const bool mayEdit = !ActionRights::Refusal(m_session.rights(), EditRight::Shablon);
    const bool selected = m_current != nullptr;
    m_addButton->setEnabled(mayEdit);
    m_deleteButton->setEnabled(mayEdit && selected);
    // Without a selection the name field and the page are disabled, and the name is emptied below.
    m_nameEdit->setEnabled(selected);
    m_dealingPage->setEnabled(selected);
    // A deletion waiting to be stored keeps "Save" usable with an empty list.
    m_saveButton->setEnabled(mayEdit && (!m_entries.empty() || !m_deletions.isEmpty()));
    if (!selected)
        m_nameEdit->clear();
}

// Row -1, or any row outside the list, clears the selection.
void TTemplatesView::ListBoxShablonClick(int row)
{
    if (row < 0 || row >= int(m_entries.size())) {
        m_current = nullptr;
        updateEnabled();
        return;
    }
    m_current = m_entries[size_t(row)];
    m_nameEdit->setText(shownName(m_current));
    GetParamShablon(m_current);
    updateEnabled();
}

// Nulls m_current while the controls are filled, so their change signals record nothing. The form
// is read from the edit copy when there is one, so pending edits reappear. Controls show clamped
// values, but m_form keeps the values as read. The enabling rules run last, once every control
// holds the new template's values.
void TTemplatesView::GetParamShablon(TShablonBridge *shablon)
{
    // The controls' change handlers write nothing while FormShablon is empty.
    TShablonBridge *editing = m_current;
    m_current = nullptr;
    m_form = TemplateParams::Form::read(shownParams(shablon));
    for (const Control &control : TemplateParams::Controls())
        showControl(control, m_form.shown(control.key));
    CheckBoxsetRegimClick();
    RadioGroupRegimClick();
    m_current = editing;
}

// The static casts rely on makeControl having made the widget type that belongs to the control's
// kind.
void TTemplatesView::showControl(const Control &control, const QVariant &value)
{
    QWidget *widget = m_controls.value(control.key);
    switch (control.kind) {
    case Kind::Flag:
        static_cast<QCheckBox *>(widget)->setChecked(value.toBool());
        return;
    case Kind::Index:
        // If no button has that id, the radios stay as they were; ShownValue already maps an
        // out-of-range index to 0.
        if (QAbstractButton *button = m_radioGroups.value(control.key)->button(value.toInt()))
            button->setChecked(true);
        return;
    case Kind::Integer:
        static_cast<QSpinBox *>(widget)->setValue(value.toInt());
        return;
    case Kind::Number:
        static_cast<QDoubleSpinBox *>(widget)->setValue(value.toDouble());
        return;
    case Kind::Combo:
        static_cast<QComboBox *>(widget)->setCurrentIndex(value.toInt());
        return;
    case Kind::Text:
        static_cast<QLineEdit *>(widget)->setText(value.toString());
        return;
    case Kind::SymbolList:
        showSymbols(value.toStringList());
        return;
    }
}

void TTemplatesView::showSymbols(const QStringList &symbols)
{
    m_symbolLabel->setText(symbols.join(QStringLiteral(", ")));
}

// The book and start choices are enabled only while "Activate template" is checked.
void TTemplatesView::CheckBoxsetRegimClick()
{
    const bool active = static_cast<QCheckBox *>(m_controls.value(SetRegimKey))->isChecked();
    m_controls.value(GroupRegimKey)->setEnabled(active);
    m_controls.value(QStringLiteral("SetDeltaRegim"))->setEnabled(active);
}

void TTemplatesView::RadioGroupRegimClick()
{
    // Id 1 is the second radio, "B-book". With no radio checked, checkedId is -1 and both boxes
    // are disabled.
    const bool bBook = m_radioGroups.value(GroupRegimKey)->checkedId() == 1;
    m_deltaProfitBox->setEnabled(bBook);
    m_valuesCopyerBox->setEnabled(bBook);
}

// The enabling rules follow every change, even while the page is loading. Only with a current
// template is the change recorded in the form and the whole form written into that template's edit
// copy.
void TTemplatesView::controlChanged(const QString &key, const QVariant &value)
{
    if (key == SetRegimKey || key == BPriceKey)
        CheckBoxsetRegimClick();
    else if (key == GroupRegimKey)
        RadioGroupRegimClick();
    if (!m_current)
        return;
    m_form.edit(key, value);
    SetParamShablon();
}

// writeTo puts every control's key into the copy, not only the changed one.
void TTemplatesView::SetParamShablon()
{
    if (!m_current)
        return;
    m_form.writeTo(editsOf(m_current).params);
}

// The first edit makes a copy of the stored name and parameters. From then on the template counts
// as edited, and the copy is what the tab shows and saves. The returned reference points into
// m_edits and is only good until that hash changes.
TTemplatesView::Edits &TTemplatesView::editsOf(const TShablonBridge *shablon)
{
    auto it = m_edits.find(shablon);
    if (it == m_edits.end())
        it = m_edits.insert(shablon, Edits{shablon->name_shablon, shablon->ListParamShablon});
    return *it;
}

// An edited name wins over the stored one; shownParams below does the same for the parameters.
QString TTemplatesView::shownName(const TShablonBridge *shablon) const
{
    const auto it = m_edits.constFind(shablon);
    return it == m_edits.cend() ? shablon->name_shablon : it->name;
}

QStringList TTemplatesView::shownParams(const TShablonBridge *shablon) const
{
    const auto it = m_edits.constFind(shablon);
    return it == m_edits.cend() ? shablon->ListParamShablon : it->params;
}

bool TTemplatesView::isEdited(const TShablonBridge *shablon) const
{
    return m_edits.contains(shablon);
}

// Without a current template or a host nothing happens. The dialog starts from the form's symbols.
// Cancel changes nothing; Save updates the label, the form and the edit copy.
void TTemplatesView::ButtonSymbolClick()
{
    if (!m_current || !m_host)
        return;
    const std::optional<QStringList> symbols =
        m_host->templateSymbols(m_form.value(SymbolKey).toStringList());
    if (!symbols)
        return;
    showSymbols(*symbols);
    m_form.edit(SymbolKey, *symbols);
    SetParamShablon();
}

// Returns false, with the focus back in the field, for a blank name or one that matches another
// listed template's shown name regardless of case: with "Alpha" listed, "alpha" is refused.
// Templates pending deletion are no longer listed, so their names may be reused. An accepted name
// goes into the edit copy, and only that one list item is renamed.
bool TTemplatesView::EditNameShablonExit()
{
    if (!m_current)
        return true;
    const QString name = m_nameEdit->text();
    if (name == shownName(m_current))
        return true;
    const bool taken = name.trimmed().isEmpty() ||
                       std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const auto *shablon) {
                           return shablon != m_current &&
                                  shownName(shablon).compare(name, Qt::CaseInsensitive) == 0;
                       });
    if (taken) {
        m_nameEdit->setFocus();
        return false;
    }
    editsOf(m_current).name = name;
    if (QListWidgetItem *item = m_list->item(rowOf(m_current)))
        item->setText(name);
    return true;
}

// A new template is owned by m_unsaved and only listed until the next Save stores it. Its name is
// selected in the field, ready for typing.
void TTemplatesView::BitBtnAddShablonClick()
{
    if (auto refused = ActionRights::Refusal(m_session.rights(), EditRight::Shablon)) {
        tell(refusalText(*refused));
        return;
    }
    m_unsaved.push_back(TShablonBridge::CreateNull());
    m_entries.push_back(m_unsaved.back().get());
    rebuildList();
    selectRow(int(m_entries.size()) - 1);
    m_nameEdit->setFocus();
    m_nameEdit->selectAll();
}

// The current template leaves the list at once. An unsaved one is destroyed after forget, which
// still needs its pointer. A stored one is only marked and kept in m_deletions until Save; forget
// must run first because it also removes the template from m_deletions. The selection then moves
// to the same row or the new last one, so deleting row 3 of 4 selects row 2.
void TTemplatesView::BitBtnDeleteshablonClick()
{
    if (!m_current)
        return;
    if (const QString refusal =
            TemplateActions::DeleteRefusal(m_session.rights(), m_session, *m_current);
        !refusal.isEmpty()) {
        tell(refusal);
        return;
    }
    TShablonBridge *doomed = m_current;
    const int row = rowOf(doomed);
    if (isUnsaved(doomed)) {
        forget(doomed);
        std::erase_if(m_unsaved, [doomed](const auto &held) { return held.get() == doomed; });
    } else {
        forget(doomed);
        doomed->Key_modif = TemplateActions::MarkedForDeletion;
        m_deletions.insert(doomed);
    }
    rebuildList();
    selectRow(m_entries.empty() ? -1 : std::min(row, int(m_entries.size()) - 1));
}

bool TTemplatesView::BitBtnSaveShablonClick()
{
    // A name typed but not yet taken counts, as when the editor is left for the button.
    if (m_current && m_nameEdit->text() != shownName(m_current) && !EditNameShablonExit())
        return false;
    BridgeLinkSender linkSender(*m_session.link());
    // m_sender, when set, replaces the sender built on the session's link.
    BridgeCommands commands(m_sender ? *m_sender : static_cast<LinkSender &>(linkSender));
    // Maps the host's answers for SaveTemplates; without a host every question is answered Cancel.
    const auto ask = [this](const QString &question) {
        if (!m_host)
            return TemplateActions::Answer::Cancel;
        switch (m_host->ask(question)) {
        case TemplatesDialogHost::Answer::Yes:
            return TemplateActions::Answer::Yes;
        case TemplatesDialogHost::Answer::No:
            return TemplateActions::Answer::No;
        case TemplatesDialogHost::Answer::Cancel:
            break;
        }
        return TemplateActions::Answer::Cancel;
    };
    const std::vector<TShablonBridge *> shown = m_entries; // the list may change meanwhile
    // The edits reach the templates only for the save: until then every other reader (the book
    // decisions of the Accounts and Groups tabs) sees the stored settings.
    struct Stored
    {
        QString name;
        QStringList params;
        int modif;
    };
    // The stored name, parameters and mark of each edited template, taken before the edits are put
    // into it.
    QHash<const TShablonBridge *, Stored> stored;
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        auto *shablon = const_cast<TShablonBridge *>(it.key());
        stored.insert(shablon,
                      Stored{shablon->name_shablon, shablon->ListParamShablon, shablon->Key_modif});
        shablon->name_shablon = it->name;
        shablon->ListParamShablon = it->params;
        // Every edited template goes to SaveTemplates marked Changed.
        shablon->Key_modif = TemplateActions::Changed;
    }
    const TemplateActions::SaveOutcome outcome = TemplateActions::SaveTemplates(
        m_session.rights(), m_session, commands, shown, m_unsaved, ask);

    // m_edits follows removals (forget), so its keys are the templates still held.
    for (auto it = m_edits.begin(); it != m_edits.end();) {
        auto *shablon = const_cast<TShablonBridge *>(it.key());
        // A template that is Unchanged after the save was stored, so its edits are done.
        if (shablon->Key_modif == TemplateActions::Unchanged) {
            it = m_edits.erase(it);
            continue;
        }
        // Not stored: the template shows the stored settings again, the edits wait.
        if (const auto before = stored.constFind(shablon); before != stored.cend()) {
            shablon->name_shablon = before->name;
            shablon->ListParamShablon = before->params;
            shablon->Key_modif = before->modif;
        }
        ++it;
    }
    // A deletion the save refused (a group took the template meanwhile) shows the template again.
    for (auto it = m_deletions.begin(); it != m_deletions.end();) {
        // Deletions that no longer carry the mark were either stored or refused. Either way they
        // leave m_deletions, and rebuildList lists a refused one again.
        if ((*it)->Key_modif != TemplateActions::MarkedForDeletion)
            it = m_deletions.erase(it);
        else
            ++it;
    }
    rebuildList();
    // Reloads the controls from the restored template or its kept edit copy.
    if (m_current)
        ListBoxShablonClick(rowOf(m_current));
    updateEnabled();
    if (!outcome.messages.isEmpty())
        tell(outcome.messages.join(QLatin1Char('\n')));
    if (outcome.anyChange())
        emit templatesChanged();
    // True only when the outcome reports no problems and its result counts as saved.
    return outcome.problems == 0 && isSaved(outcome.result);
}

// Called before a template goes away. Its edits and pending deletion are dropped, and its row is
// taken out with the list's signals blocked. If it was current, the nearest row is selected, or
// nothing when the list is empty.
void TTemplatesView::forget(const TShablonBridge *shablon)
{
    m_edits.remove(shablon);
    m_deletions.remove(shablon);
    const int row = rowOf(shablon);
    if (row < 0)
        return;
    m_entries.erase(m_entries.begin() + row);
    {
        const QSignalBlocker blocker(m_list);
        delete m_list->takeItem(row);
    }
    if (m_current == shablon) {
        m_current = nullptr;
        if (!m_entries.empty())
            selectRow(std::min(row, int(m_entries.size()) - 1));
    }
    updateEnabled();
}

// A pending deletion wins over the outside change, and the template is marked again. Otherwise, if
// the template has edits, the manager chooses whether to keep them; without a host they are kept.
// Afterwards the template is listed if it was not, and it is reloaded into the controls if it is
// current.
void TTemplatesView::onShablonChanged(TShablonBridge *shablon, bool nameChanged)
{
    Q_UNUSED(nameChanged);
    if (!shablon)
        return;
    if (m_deletions.contains(shablon)) {
        // The manager's deletion stands; it is stored by the next "Save".
        shablon->Key_modif = TemplateActions::MarkedForDeletion;
        return;
    }
    if (const auto edits = m_edits.constFind(shablon); edits != m_edits.cend()) {
        const QString question =
            QStringLiteral("Template \"%1\" was changed by another console while you were "
                           "editing it.\n\nYes: keep your edits (the next Save stores them over "
                           "the other change).\nNo: drop your edits and show the stored template.")
                .arg(edits->name);
        // The edits are kept apart from the template, so keeping them needs nothing here. The
        // template is found again by key: it may have been removed while the manager was asked.
        const int pkShablon = shablon->PK_SHABLON;
        const bool keep = !m_host || m_host->confirm(question);
        shablon = m_session.GetShablon(pkShablon);
        if (!shablon)
            return;
        if (!keep)
            m_edits.remove(shablon);
    }
    if (rowOf(shablon) < 0)
        m_entries.push_back(shablon);
    rebuildList();
    if (shablon == m_current) {
        m_nameEdit->setText(shownName(shablon));
        GetParamShablon(shablon);
    }
    updateEnabled();
}

// Empty messages, and any message when there is no host, are dropped.
void TTemplatesView::tell(const QString &message)
{
    if (m_host && !message.isEmpty())
        m_host->tell(message);
}
