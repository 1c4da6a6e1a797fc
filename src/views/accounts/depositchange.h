#pragma once

#include "session/actionresult.h"

#include <QDialog>
#include <QString>

class BridgeCommands;
class DbSession;
class ManagerRights;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class SourceList;
class TUserBridge;

// The deposit change as the dialog works it out. It starts from the account's figures at the
// opening and never writes them: a confirmed change is stored once, by the caller, through the
// core's deposit change (AccountActions::ChangeDeposite), which moves the figures in memory
// after the write.
class DepositChangeEdit final
{
public:
    enum class State
    {
        Open,      // nothing chosen yet, or the last choice was refused
        Confirmed, // "Deposite" or an allowed "Withdrawal": change() is to be stored
        Cancelled, // the figures stay as they were at the opening
    };

    struct Figures
    {
        double deposite = 0;
        double depositeAdd = 0; // sum of the deposits
        double depositeSub = 0; // sum of the withdrawals, negative
        friend bool operator==(const Figures &, const Figures &) = default;
    };

    explicit DepositChangeEdit(const Figures &opening) : m_opening(opening) {}
    static Figures FiguresOf(const TUserBridge &user);

    // "Deposite" / "Withdrawal" with the "Value" field. A value of 0 or less (or not a number)
    // is refused, and so is a withdrawal larger than the deposit; a refusal leaves the state
    // Open and says why (refusal()).
    State deposit(double value);
    State withdraw(double value);
    State cancel();

    State state() const { return m_state; }
    // The change to store: positive for a deposit, negative for a withdrawal, 0 unless confirmed.
    double change() const { return m_state == State::Confirmed ? m_change : 0; }
    // The figures the account will show once the change is stored (the opening ones otherwise).
    Figures figures() const;
    const Figures &opening() const { return m_opening; }
    QString refusal() const { return m_refusal; }

private:
    bool refuses(double value, bool withdrawal);

    Figures m_opening;
    State m_state = State::Open;
    double m_change = 0;
    QString m_refusal;
};

// "Deposite change": "Value" (not below 0), "Comment", "Deposite", "Withdrawal" and "Cancel".
// A refused choice keeps the window open with the reason shown.
class TFormDepositeChange final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDepositeChange)

public:
    explicit TFormDepositeChange(const DepositChangeEdit::Figures &opening,
                                 QWidget *parent = nullptr);

    const DepositChangeEdit &edit() const { return m_edit; }
    QString comment() const; // EditComment, read by the caller
    QDoubleSpinBox *valueField() const { return m_value; }
    QLineEdit *commentField() const { return m_comment; }
    QLabel *messageLabel() const { return m_message; }
    void depositClicked();
    void withdrawalClicked();

    // Opens the dialog on the account with key `pkUser` of source `pkSource` and, when it is
    // confirmed, stores the change once through the core's deposit change. The account is looked
    // up again after the dialog: one removed meanwhile is told, not written. NotSaved when
    // cancelled. For the account trades window's "Change".
    static ActionResult Execute(const ManagerRights &rights, DbSession &db, BridgeCommands *bridge,
                                SourceList &sources, int pkSource, int pkUser,
                                QWidget *parent = nullptr);

private:
    void settle(DepositChangeEdit::State state);

    DepositChangeEdit m_edit;
    QDoubleSpinBox *m_value = nullptr;
    QLineEdit *m_comment = nullptr;
    QLabel *m_message = nullptr;
};
