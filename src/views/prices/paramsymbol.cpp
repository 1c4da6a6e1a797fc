/*
 * Edits one symbol's feed-delay alert settings in a dialog. The constructor builds the controls
 * and loads them from the symbol's stored alarm, and values() reads them back into a SymbolAlarm.
 * save() checks that alarm with FeedAlarmInputProblem before handing it to
 * SourceActions::SaveFeedAlarm, and the dialog accepts only when save succeeds. Each failure is
 * reported through tell, which uses an injected teller or else a warning box. Colours are held as
 * packed integers with red in the low byte, converted at the edges by the two helpers, and the
 * colour chooser can be injected as well.
 */
#include "views/prices/paramsymbol.h"

#include "foundation/paramlist.h"
#include "model/feedalarm.h"
#include "session/sourceactions.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

QColor ColorOfWindowsValue(int value)
{
    // For example, 0x123456 gives red 0x56, green 0x34 and blue 0x12; any bits above the third
    // byte are ignored.
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

int WindowsValueOfColor(const QColor &color)
{
    // This is the inverse of ColorOfWindowsValue, and alpha is dropped; red 0x56, green 0x34 and
    // blue 0x12 pack back to 0x123456.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QString FeedAlarmInputProblem(const SymbolAlarm &alarm)
{
    // The checks run in order and the first problem found is returned; an empty string means the
    // alarm is acceptable.
    if (alarm.SoundAlert.contains(u'\'') || alarm.SoundAlert.contains(u'"'))
        return QStringLiteral("The sound file's name must not hold a quote");
    if (HasParamControl(alarm.SoundAlert))
        return QStringLiteral(
            "The sound file's name must not hold a line break or other control character");
    // The "99:99" input mask requires digits but does not bound them, so a value such as "25:70"
    // reaches this check and is refused here.
    if (!AlarmMinuteOfDay(alarm.FromAlarm))
        return QStringLiteral("\"From\" must be a time from 00:00 to 24:00");
    if (!AlarmMinuteOfDay(alarm.ToAlarm))
        return QStringLiteral("\"To\" must be a time from 00:00 to 24:00");
    return {};
}

namespace {

QSpinBox *spinBox(const QString &name, int minimum, int maximum, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    return box;
}

QLineEdit *timeEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // In a Qt input mask, 9 requires a digit, so each field needs four digits around the colon.
    edit->setInputMask(QStringLiteral("99:99"));
    // The width fits six zeros plus 12 pixels of padding.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    return edit;
}

} // namespace

TFormParamSymbol::TFormParamSymbol(const ManagerRights &rights, DbSession *db,
                                   TSymbolSource &symbol, QWidget *parent)
    : QDialog(parent), m_rights(rights), m_db(db), m_symbol(symbol)
{
    setObjectName(QStringLiteral("FormParamSymbol"));
    setWindowTitle(QStringLiteral("Feed delay alert settings"));
    // QColorDialog returns an invalid colour on cancel, and chooseColor treats that as no change.
    m_chooser = [this](const QColor &initial) { return QColorDialog::getColor(initial, this); };

    auto *page = new QGroupBox(symbol.Name_many, this);
    page->setObjectName(QStringLiteral("TabSheetSymbol"));

    m_secAlert = spinBox(QStringLiteral("JvSpinEditSecAlert"), 0, 999, page);
    auto *alertRow = new QHBoxLayout;
    alertRow->addWidget(m_secAlert);
    alertRow->addWidget(new QLabel(QStringLiteral("sec"), page));
    alertRow->addStretch(1);

    m_colorPanel = new QPushButton(page);
    m_colorPanel->setObjectName(QStringLiteral("PanelAlterColor"));
    m_colorPanel->setFlat(true);
    m_colorPanel->setAutoFillBackground(true);
    m_colorPanel->setMinimumWidth(60);

    m_sound = new QLineEdit(page);
    m_sound->setObjectName(QStringLiteral("EditSoundAlert"));
    auto *browse = new QPushButton(QStringLiteral("..."), page);
    browse->setObjectName(QStringLiteral("BitBtnSoundAlert"));
    auto *soundRow = new QHBoxLayout;
    soundRow->addWidget(m_sound, 1);
    soundRow->addWidget(browse);

    auto *range = new QGroupBox(QStringLiteral("Time Range"), page);
    range->setObjectName(QStringLiteral("RadioGroupTimeRange"));
    m_allDay = new QRadioButton(QStringLiteral("24 hrs"), range);
    m_allDay->setObjectName(QStringLiteral("RadioAllDay"));
    m_custom = new QRadioButton(QStringLiteral("Custom"), range);
    m_custom->setObjectName(QStringLiteral("RadioCustom"));
    m_from = timeEdit(QStringLiteral("EditFromAlarm"), range);
    m_to = timeEdit(QStringLiteral("EditToAlarm"), range);
    auto *rangeLayout = new QGridLayout(range);
    rangeLayout->addWidget(m_allDay, 0, 0);
    rangeLayout->addWidget(m_custom, 1, 0);
    rangeLayout->addWidget(new QLabel(QStringLiteral("From"), range), 1, 1);
    rangeLayout->addWidget(m_from, 1, 2);
    rangeLayout->addWidget(new QLabel(QStringLiteral("To"), range), 1, 3);
    rangeLayout->addWidget(m_to, 1, 4);
    auto *clockNote = new QLabel(QStringLiteral("Times are this console's local clock."), range);
    clockNote->setObjectName(QStringLiteral("LabelLocalClock"));
    rangeLayout->addWidget(clockNote, 2, 0, 1, 5);

    auto *correct = new QGroupBox(QStringLiteral("Correct price"), page);
    m_correctBid = spinBox(QStringLiteral("JvSpinEditCorrectBID"), -99999, 9999, correct);
    m_correctAsk = spinBox(QStringLiteral("JvSpinEditCorrectASK"), -99999, 9999, correct);
    auto *correctLayout = new QFormLayout(correct);
    correctLayout->addRow(QStringLiteral("Bid"), m_correctBid);
    correctLayout->addRow(QStringLiteral("Ask"), m_correctAsk);

    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Alert after"), alertRow);
    form->addRow(QStringLiteral("Alter color"), m_colorPanel);
    form->addRow(QStringLiteral("Alter sound"), soundRow);
    form->addRow(range);
    form->addRow(correct);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *saveButton =
        buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("BitBtnSave"));
    QPushButton *cancelButton =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("BitBtnCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(page);
    layout->addWidget(buttons);

    // The controls from the stored keys, bounds applied as they are read.
    const SymbolAlarm alarm = symbol.GetAlarm();
    m_secAlert->setValue(alarm.SecAlert);
    m_color = alarm.ColorAlert;
    showColor();
    m_sound->setText(alarm.SoundAlert);
    (alarm.SelectTimeAlert == 1 ? m_custom : m_allDay)->setChecked(true);
    m_from->setText(alarm.FromAlarm);
    m_to->setText(alarm.ToAlarm);
    m_correctBid->setValue(alarm.CorrectBID);
    m_correctAsk->setValue(alarm.CorrectASK);
    // This is called once here because the toggled connection is made only afterwards, so the From
    // and To fields start enabled or disabled to match the loaded choice.
    applyTimeRange();

    // The two radio buttons share a parent and so are auto-exclusive; the toggled signal of
    // m_allDay fires for every switch, in either direction.
    connect(m_allDay, &QRadioButton::toggled, this, &TFormParamSymbol::applyTimeRange);
    connect(m_colorPanel, &QPushButton::clicked, this, &TFormParamSymbol::chooseColor);
    connect(browse, &QPushButton::clicked, this, &TFormParamSymbol::browseSound);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        // A failed save leaves the dialog open so the input can be corrected.
        if (save())
            accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormParamSymbol::setColorChooser(std::function<QColor(const QColor &)> chooser)
{
    m_chooser = std::move(chooser);
}

void TFormParamSymbol::setTeller(std::function<void(const QString &)> teller)
{
    m_teller = std::move(teller);
}

SymbolAlarm TFormParamSymbol::values() const
{
    SymbolAlarm alarm;
    alarm.SecAlert = m_secAlert->value();
    alarm.ColorAlert = m_color;
    alarm.SoundAlert = m_sound->text();
    // From and To are read even while the 24-hour choice disables them, so their stored text is
    // kept.
    alarm.SelectTimeAlert = m_custom->isChecked() ? 1 : 0;
    alarm.FromAlarm = m_from->text();
    alarm.ToAlarm = m_to->text();
    alarm.CorrectBID = m_correctBid->value();
    alarm.CorrectASK = m_correctAsk->value();
    return alarm;
}

bool TFormParamSymbol::save()
{
    const SymbolAlarm alarm = values();
    const QString problem = FeedAlarmInputProblem(alarm);
    if (!problem.isEmpty()) {
        tell(problem);
        return false;
    }
    // Validation comes first, so SaveFeedAlarm is reached only with an alarm that
    // FeedAlarmInputProblem accepts. A refusal and a failed save are told apart and reported with
    // different messages.
    const ActionResult result = SourceActions::SaveFeedAlarm(m_rights, m_db, m_symbol, alarm);
    if (isRefused(result)) {
        tell(refusalText(result));
        return false;
    }
    if (!isSaved(result)) {
        tell(QStringLiteral("The alert settings of %1 were not saved").arg(m_symbol.Name_many));
        return false;
    }
    return true;
}

void TFormParamSymbol::chooseColor()
{
    // Preset with the stored colour, not with the panel's.
    const QColor chosen = m_chooser(ColorOfWindowsValue(m_symbol.GetAlarm().ColorAlert));
    // An invalid colour means the chooser was cancelled, and the current colour stays as it is.
    if (!chosen.isValid())
        return;
    m_color = WindowsValueOfColor(chosen);
    showColor();
}

void TFormParamSymbol::showColor()
{
    const QColor color = ColorOfWindowsValue(m_color);
    m_colorPanel->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid gray;").arg(color.name()));
    // The colour is also stored as the "alarmColor" property, beside the style sheet that paints
    // it.
    m_colorPanel->setProperty("alarmColor", color);
}

void TFormParamSymbol::applyTimeRange()
{
    const bool custom = m_custom->isChecked();
    m_from->setEnabled(custom);
    m_to->setEnabled(custom);
}

void TFormParamSymbol::browseSound()
{
    // The dialog starts at the current sound path; an empty result, on cancel, leaves the field as
    // it is.
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Alter sound"), m_sound->text(), QStringLiteral("sound file (*.wav)"));
    if (!file.isEmpty())
        m_sound->setText(file);
}

void TFormParamSymbol::tell(const QString &message)
{
    // An injected teller replaces the modal warning box.
    if (m_teller)
        m_teller(message);
    else
        QMessageBox::warning(this, windowTitle(), message);
}
