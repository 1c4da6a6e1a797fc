/*
 * Keeps the Ticks tab's time selection in the settings and edits it. TimeSelection reads the three
 * stored values, falling back where they are missing or unreadable; it writes them back and builds
 * the Time button's caption from them. TFormselectTime shows a selection in date, time and period
 * editors and stores what they hold on Save. Execute opens the dialog on the stored values with
 * the current UTC clock, and the only result it passes back is that settings were written, so a
 * caller re-reads them after a true return.
 */
#include "views/prices/selecttime.h"

#include "foundation/settingnames.h"
#include "foundation/settings.h"
#include "foundation/texts.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimeZone>

namespace {

// The same format writes and reads the date setting; if it changes, earlier stored dates stop
// parsing, and stored() falls back to the day before now.
const QString DateFormat = QStringLiteral("dd.MM.yyyy");
const QString TimeFormat = QStringLiteral("hh:mm:ss");

// An empty or unparsable setting gives an invalid QDate, which stored() replaces.
QDate storedDate()
{
    return QDate::fromString(ReadSetting(QLatin1String(SettingName::SelectDateTick)), DateFormat);
}

// The default applies only when the setting is missing; the value is not clamped here, only the
// dialog's spin box clamps it when shown.
int storedMinutes()
{
    return ReadSettingInt(QLatin1String(SettingName::SelectIntervalTick),
                          SettingName::DefaultSelectIntervalTick);
}

} // namespace

qint64 TimeSelection::timeStart() const
{
    // The date and time are read as UTC, so a time of 00:01:00 gives that date's UTC midnight in
    // Unix seconds plus 60.
    return DateTimeToUnix(QDateTime(date, time, QTimeZone::utc()));
}

TimeSelection TimeSelection::stored(const QDateTime &nowUtc)
{
    TimeSelection selection;
    selection.date = storedDate();
    // Fallback: the day before nowUtc's date.
    if (!selection.date.isValid())
        selection.date = nowUtc.date().addDays(-1);
    selection.time =
        QTime::fromString(ReadSetting(QLatin1String(SettingName::SelectTimeTick)), TimeFormat);
    if (!selection.time.isValid())
        selection.time = nowUtc.time();
    selection.minutes = storedMinutes();
    return selection;
}

// Only checks that the text is not empty, so an unreadable stored date still counts as stored
// while stored() shows yesterday instead.
bool TimeSelection::hasStoredDate()
{
    return !ReadSetting(QLatin1String(SettingName::SelectDateTick)).isEmpty();
}

void TimeSelection::store() const
{
    WriteSetting(QLatin1String(SettingName::SelectDateTick), date.toString(DateFormat));
    WriteSetting(QLatin1String(SettingName::SelectTimeTick), time.toString(TimeFormat));
    WriteSettingInt(QLatin1String(SettingName::SelectIntervalTick), minutes);
}

QString TimeSelection::buttonCaption()
{
    QString caption = QStringLiteral("Select time");
    if (!hasStoredDate())
        return caption;
    // The date and time are the raw stored strings, not re-formatted; a time of 12:30:00 and 5
    // minutes give "Select time <date>/12:30:00/5".
    return caption + u' ' + ReadSetting(QLatin1String(SettingName::SelectDateTick)) + u'/' +
           ReadSetting(QLatin1String(SettingName::SelectTimeTick)) + u'/' +
           QString::number(storedMinutes());
}

TFormselectTime::TFormselectTime(const TimeSelection &shown, QWidget *parent)
    : QDialog(parent), m_date(new QDateEdit(this)), m_time(new QTimeEdit(this)),
      m_period(new QSpinBox(this))
{
    setWindowTitle(QStringLiteral("Select Time Period"));
    m_date->setDisplayFormat(DateFormat);
    m_date->setCalendarPopup(true);
    m_time->setDisplayFormat(TimeFormat);
    // The range is set before setSelection runs, so a stored period outside 1 to 1000 is clamped
    // by the spin box when shown.
    m_period->setRange(TimeSelection::MinMinutes, TimeSelection::MaxMinutes);

    auto *periodRow = new QHBoxLayout;
    periodRow->addWidget(m_period);
    periodRow->addWidget(new QLabel(QStringLiteral("min"), this));
    periodRow->addStretch();
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Date"), m_date);
    form->addRow(QStringLiteral("Start Time"), m_time);
    form->addRow(QStringLiteral("Period (max 1000 min)"), periodRow);

    auto *save = new QPushButton(QStringLiteral("Save"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &TFormselectTime::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Times are the bridge's (UTC)"), this));
    layout->addLayout(buttons);
    // Called last, once every editor exists and has its format and range.
    setSelection(shown);
}

TimeSelection TFormselectTime::selection() const
{
    TimeSelection selection;
    selection.date = m_date->date();
    selection.time = m_time->time();
    selection.minutes = m_period->value();
    return selection;
}

void TFormselectTime::setSelection(const TimeSelection &selection)
{
    m_date->setDate(selection.date);
    m_time->setTime(selection.time);
    m_period->setValue(selection.minutes);
}

void TFormselectTime::save()
{
    // The values are stored before accept(), so Execute's caller finds them in the settings once
    // exec() returns.
    selection().store();
    accept();
}

bool TFormselectTime::Execute(QWidget *parent)
{
    TFormselectTime dialog(TimeSelection::stored(QDateTime::currentDateTimeUtc()), parent);
    return dialog.exec() == QDialog::Accepted;
}
