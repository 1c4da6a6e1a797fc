#pragma once

#include "model/symbol.h"

#include <QColor>
#include <QDialog>

#include <functional>

class DbSession;
class ManagerRights;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Colours as the symbol keys store them: the Windows way, red in the low byte, blue in the high.
QColor ColorOfWindowsValue(int value);
int WindowsValueOfColor(const QColor &color);

// Why a control's text cannot be stored; empty when it can. A quote in the sound path would be
// turned into a blank by the stored form of the list, so such a path is refused; a time must
// read as "HH:MM" between 00:00 and 24:00.
QString FeedAlarmInputProblem(const SymbolAlarm &alarm);

// "Feed delay alert settings" of one symbol: the alarm threshold, colour, sound and time range
// and the price corrections. "Save" stores the keys that changed (SourceActions::SaveFeedAlarm,
// right "EditLastPrice") and closes as accepted; "Cancel" changes nothing.
class TFormParamSymbol final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormParamSymbol)

public:
    TFormParamSymbol(const ManagerRights &rights, DbSession *db, TSymbolSource &symbol,
                     QWidget *parent = nullptr);

    // The colour dialog; tests answer it. Returns an invalid colour when cancelled.
    void setColorChooser(std::function<QColor(const QColor &initial)> chooser);
    // Messages for the manager; by default a message box.
    void setTeller(std::function<void(const QString &)> teller);

    // What the controls hold.
    SymbolAlarm values() const;
    // "Save": false, with the window left open and the manager told, when refused or not stored.
    bool save();
    // The colour panel's click: the colour dialog preset with the stored colour.
    void chooseColor();

    QSpinBox *secAlertBox() const { return m_secAlert; }
    QPushButton *colorPanel() const { return m_colorPanel; }
    QLineEdit *soundEdit() const { return m_sound; }
    QRadioButton *allDayButton() const { return m_allDay; }
    QRadioButton *customButton() const { return m_custom; }
    QLineEdit *fromEdit() const { return m_from; }
    QLineEdit *toEdit() const { return m_to; }
    QSpinBox *correctBidBox() const { return m_correctBid; }
    QSpinBox *correctAskBox() const { return m_correctAsk; }

private:
    void showColor();
    void applyTimeRange();
    void browseSound();
    void tell(const QString &message);

    const ManagerRights &m_rights;
    DbSession *m_db;
    TSymbolSource &m_symbol;
    int m_color = 255;
    std::function<QColor(const QColor &)> m_chooser;
    std::function<void(const QString &)> m_teller;

    QSpinBox *m_secAlert = nullptr;
    QPushButton *m_colorPanel = nullptr;
    QLineEdit *m_sound = nullptr;
    QRadioButton *m_allDay = nullptr;
    QRadioButton *m_custom = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QSpinBox *m_correctBid = nullptr;
    QSpinBox *m_correctAsk = nullptr;
};
