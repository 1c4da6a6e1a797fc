#pragma once

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QTime>

class QDateEdit;
class QSpinBox;
class QTimeEdit;

// The time selection of the Ticks tab: a date, a time of day and a period of 1 to 1000 minutes,
// stored as "SelectDateTick" (dd.MM.yyyy), "SelectTimeTick" (hh:mm:ss) and "SelectIntervalTick".
// Bridge times are Unix seconds shown without a time-zone shift, so the moment is the date and
// time read as UTC, and "now" is the UTC clock.
struct TimeSelection
{
    static constexpr int MinMinutes = 1;
    static constexpr int MaxMinutes = 1000;

    QDate date;
    QTime time;
    int minutes = 2;

    // The chosen moment as Unix seconds (date and time of day without a time-zone shift).
    qint64 timeStart() const;
    // Half the asked window, in seconds.
    int interval() const { return minutes * 60; }

    // What the dialog opens with: the stored values; an empty or unreadable date shows the day
    // before `nowUtc`, an empty time its time of day, a missing period 2.
    static TimeSelection stored(const QDateTime &nowUtc);
    // Whether a date was ever stored (a query needs one).
    static bool hasStoredDate();
    // Writes the three values.
    void store() const;
    // The Time button's caption: "Select time", followed by " <date>/<time>/<minutes>" as
    // stored when a date is stored.
    static QString buttonCaption();
};

// "Select Time Period".
class TFormselectTime final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormselectTime)

public:
    explicit TFormselectTime(const TimeSelection &shown, QWidget *parent = nullptr);

    TimeSelection selection() const;
    void setSelection(const TimeSelection &selection);
    // "Save": stores the values and closes with Accepted.
    void save();

    // Modal; true (values stored) on "Save".
    static bool Execute(QWidget *parent);

private:
    QDateEdit *m_date;
    QTimeEdit *m_time;
    QSpinBox *m_period;
};
