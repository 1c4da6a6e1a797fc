/*
 * Works out a deposit or withdrawal for one account, and runs the dialog that asks for it.
 * DepositChangeEdit starts Open. A deposit or withdrawal either is refused, which leaves it Open
 * with a reason, or moves it to Confirmed with a signed amount. Cancel moves it from Open to
 * Cancelled. TFormDepositeChange passes the Value field to the model and accepts only on
 * Confirmed. The static Execute finds the account by its keys before and after the dialog, then
 * gives the signed change and the comment to AccountActions::ChangeDeposite.
 */
#include "views/accounts/depositchange.h"

#include "foundation/texts.h"
#include "model/source.h"
#include "model/user.h"
#include "session/accountactions.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

DepositChangeEdit::Figures DepositChangeEdit::FiguresOf(const TUserBridge &user)
{
    return {user.deposite, user.deposite_add, user.deposite_sub};
}

bool DepositChangeEdit::refuses(double value, bool withdrawal)
{
    // The field starts at 0, so pressing a button before typing a value is refused here, as NaN
    // is.
    if (!std::isfinite(value) || value <= 0) {
        m_refusal = QStringLiteral("Enter a value above 0");
        return true;
    }
    // Checked against the deposit at opening, not a live figure: with a deposit of 100,
    // withdrawing 100 passes (100 - 100 = 0) and 100.01 is refused.
    if (withdrawal && m_opening.deposite - value < 0) {
        m_refusal = QStringLiteral("The withdrawal of %1 is larger than the deposit of %2")
                        .arg(FloatText2(value), FloatText2(m_opening.deposite));
        return true;
    }
    // Cleared so that a later accepted choice carries no old reason.
    m_refusal.clear();
    return false;
}

DepositChangeEdit::State DepositChangeEdit::deposit(double value)
{
    // Once the edit is Confirmed or Cancelled, later choices change nothing and return the current
    // state.
    if (m_state != State::Open || refuses(value, false))
        return m_state;
    m_change = value;
    return m_state = State::Confirmed;
}

DepositChangeEdit::State DepositChangeEdit::withdraw(double value)
{
    if (m_state != State::Open || refuses(value, true))
        return m_state;
    // Stored as a negative number so that change() is signed and figures() can add it to the
    // withdrawal sum.
    m_change = -value;
    return m_state = State::Confirmed;
}

DepositChangeEdit::State DepositChangeEdit::cancel()
{
    // Only an Open edit can be cancelled; a Confirmed one stays Confirmed.
    if (m_state == State::Open) {
        m_change = 0;
        m_state = State::Cancelled;
    }
    return m_state;
}

DepositChangeEdit::Figures DepositChangeEdit::figures() const
{
    // With opening figures 100 / 200 / -30, a deposit of 50 gives 150 / 250 / -30 and a withdrawal
    // of 20 gives 80 / 200 / -50, so depositeSub stays negative.
    Figures figures = m_opening;
    const double delta = change();
    figures.deposite += delta;
    if (delta > 0)
        figures.depositeAdd += delta;
    else if (delta < 0)
        figures.depositeSub += delta;
    return figures;
}

TFormDepositeChange::TFormDepositeChange(const DepositChangeEdit::Figures &opening,
                                         QWidget *parent)
    : QDialog(parent), m_edit(opening)
{
    setObjectName(QStringLiteral("FormDepositeChange"));
    setWindowTitle(QStringLiteral("Deposite change"));

    m_value = new QDoubleSpinBox(this);
    m_value->setObjectName(QStringLiteral("EditValue"));
    m_value->setDecimals(2);
    // The field cannot hold a negative value, so the sign comes only from which button is pressed.
    m_value->setRange(0, 1e12);
    m_value->setValue(0);
    m_comment = new QLineEdit(this);
    m_comment->setObjectName(QStringLiteral("EditComment"));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("LabelMessage"));
    m_message->setStyleSheet(QStringLiteral("color: red"));
    m_message->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Deposit"), new QLabel(FloatText2(opening.deposite), this));
    form->addRow(QStringLiteral("Value"), m_value);
    form->addRow(QStringLiteral("Comment"), m_comment);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *deposit =
        buttons->addButton(QStringLiteral("Deposite"), QDialogButtonBox::ActionRole);
    deposit->setObjectName(QStringLiteral("BitBtnDeposite"));
    QPushButton *withdrawal =
        buttons->addButton(QStringLiteral("Withdrawal"), QDialogButtonBox::ActionRole);
    withdrawal->setObjectName(QStringLiteral("BitBtnWithdrawal"));
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(deposit, &QPushButton::clicked, this, &TFormDepositeChange::depositClicked);
    connect(withdrawal, &QPushButton::clicked, this, &TFormDepositeChange::withdrawalClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Any rejection, whether Cancel, Escape or closing the window, puts the model into Cancelled.
    connect(this, &QDialog::rejected, this, [this] { m_edit.cancel(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

QString TFormDepositeChange::comment() const
{
    return m_comment->text();
}

void TFormDepositeChange::depositClicked()
{
    settle(m_edit.deposit(m_value->value()));
}

void TFormDepositeChange::withdrawalClicked()
{
    settle(m_edit.withdraw(m_value->value()));
}

void TFormDepositeChange::settle(DepositChangeEdit::State state)
{
    // A refusal keeps the dialog open and shows the reason in red, so the manager can correct
    // Value and choose again.
    if (state == DepositChangeEdit::State::Confirmed)
        accept();
    else
        m_message->setText(m_edit.refusal());
}

ActionResult TFormDepositeChange::Execute(const ManagerRights &rights, DbSession &db,
                                          BridgeCommands *bridge, SourceList &sources,
                                          int pkSource, int pkUser, QWidget *parent)
{
    // Looks the account up by its keys each time instead of keeping a pointer, because exec() runs
    // an event loop during which the account or its source can go.
    const auto find = [&]() -> TUserBridge * {
        const TSource *source = sources.GetSourcePK(pkSource);
        return source ? source->GetUserPK(pkUser) : nullptr;
    };
    const TUserBridge *user = find();
    // An account already missing before the dialog opens gives NotSaved without any message.
    if (!user)
        return ActionResult::NotSaved;
    // The dialog gets a copy of the figures, not the account, so nothing in memory moves until
    // ChangeDeposite runs.
    TFormDepositeChange dialog(DepositChangeEdit::FiguresOf(*user), parent);
    if (dialog.exec() != QDialog::Accepted)
        return ActionResult::NotSaved;
    TUserBridge *account = find();
    if (!account) {
        QMessageBox::information(parent, QStringLiteral("Information"),
                                 QStringLiteral("The account was removed meanwhile"));
        return ActionResult::NotSaved;
    }
    // Only settle() calls accept(), and only on Confirmed, so the change passed here is the
    // confirmed signed amount.
    const ActionResult result = AccountActions::ChangeDeposite(
        rights, db, bridge, *account, dialog.edit().change(), dialog.comment());
    // Refusals and InsufficientDeposit are shown with their result text, and NotSaved gets its own
    // message; any other result goes back to the caller with no message.
    if (isRefused(result) || result == ActionResult::InsufficientDeposit)
        QMessageBox::information(parent, QStringLiteral("Information"), resultText(result));
    else if (result == ActionResult::NotSaved)
        QMessageBox::information(parent, QStringLiteral("Information"),
                                 QStringLiteral("The deposit change was not saved"));
    return result;
}
