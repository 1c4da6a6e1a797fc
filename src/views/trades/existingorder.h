#pragma once

#include "views/trades/quickbuttons.h"
#include "foundation/vocabulary.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

class ConsoleSession;
class LinkSender;
class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class TOrderMainNew;
class TSource;
class TSymbolSource;

// "Close by" and "Re-open by" choices of the existing-order dialog, in the boxes' item order.
enum class CloseBy
{
    None,
    SL,
    TP
};
enum class ReopenBy
{
    None,
    Limit, // Sell Limit / Buy Limit
    Stop   // Sell Stop / Buy Stop
};

// The stops and open price a deal command carries, as the dialog holds them: its own copy, the
// order itself is never written.
struct DealFigures
{
    double stopLoss = 0;
    double takeProfit = 0;
    double priceOpen = 0;
};

// One code-22 command: DealAction and the figures it carries.
struct DealCommand
{
    qint32 action = 0;
    double stopLoss = 0;
    double takeProfit = 0;
    double price = 0;
    friend bool operator==(const DealCommand &, const DealCommand &) = default;
};

// What Send sends, in order. With the Close-by choice enabled: the stop loss ("SL") or the take
// profit ("TP") becomes `closePrice` and a modification (action 2) goes, also for "None". Then,
// with the Re-open-by choice enabled and Limit or Stop chosen, the open price becomes
// `reopenPrice` and action 4 (Limit) or 5 (Stop) goes. Each command carries the figures as they
// stand after the changes before it.
std::vector<DealCommand> DealCommandList(const DealFigures &order, bool closeByEnabled,
                                         CloseBy closeBy, double closePrice, bool reopenEnabled,
                                         ReopenBy reopenBy, double reopenPrice);

// The price field of a choice: whether it is open, its bounds and the value it starts at.
struct DealPriceField
{
    static constexpr double Largest = 9999999;
    bool enabled = false;
    double minimum = 0;
    double maximum = Largest;
    double value = 0;
    friend bool operator==(const DealPriceField &, const DealPriceField &) = default;
};

// The market the choices are measured from: bid, ask, the price step and the stop distance
// (stop level × price step).
struct DealMarket
{
    double bid = 0;
    double ask = 0;
    double step = 0.0001;
    double stopDistance = 0;
};

// Bounds and start of the close price for an order of that side, at least the stop distance off
// the market: above it from ask + distance to twice the ask, below it from 0 to bid − distance.
// "None" closes the field at 0.
DealPriceField ClosePriceField(bool sellOrder, CloseBy choice, const DealMarket &market);
// The re-open field: Limit takes the bounds of "SL", Stop those of "TP".
DealPriceField ReopenPriceField(bool sellOrder, ReopenBy choice, const DealMarket &market);
// The steps buttons: `steps` price steps off the market, on the side of the choice (sell:
// SL ask + n, TP bid − n; buy the other way). The field first takes the choice's bounds.
DealPriceField CloseStepField(bool sellOrder, CloseBy choice, const DealMarket &market, int steps);
DealPriceField ReopenStepField(bool sellOrder, ReopenBy choice, const DealMarket &market,
                               int steps);

// The existing-order dialog's state, without widgets. It holds the order by its source's key and
// ticket (tickets are unique per source only) and finds it again whenever it shows or acts: an
// order the bridge removed meanwhile is reported gone, never touched.
class ExistingOrderModel final
{
public:
    // What an action achieved: `done` closes the dialog; otherwise `message` says why not.
    struct Outcome
    {
        bool done = false;
        QString message;
    };

    // `order` is a clearing order shown on `panelSource`'s panel; it is held by the key of the
    // source that owns it (the panel's source, or a member of an aggregator panel).
    ExistingOrderModel(ConsoleSession &session, const TSource &panelSource,
                       const TOrderMainNew &order);

    // The dialog can be shown: the order's source is listed and knows the order's symbol.
    bool isValid() const;
    int pkSource() const { return m_pkSource; }
    int ticket() const { return m_ticket; }
    QString caption() const; // "Deal existing order 123"
    bool sellOrder() const { return m_sell; }

    // The order and its symbol as the model holds them now; none when gone.
    TOrderMainNew *order() const;
    TSource *source() const;
    TSymbolSource *symbol() const;
    DealMarket market() const;

    // Label and grid texts of the order as the model holds it (empty when gone).
    QString symbolText() const;
    QString typeText() const;
    QString bidText() const;
    QString askText() const;
    // "Size", "Open price", "S\L", "T\P", "Profit", "Delta", "Source".
    QStringList rowTexts() const;
    // Items of "Re-open by": "None" then the two pending types of the order's side.
    QStringList reopenChoices() const;

    // The main link is up and the order's source lamp is lit. With a sender set for tests the
    // link counts as up and the sender's answer decides.
    bool actionsEnabled() const;
    void setLinkSender(LinkSender *sender) { m_sender = sender; }

    Outcome deleteOrder();
    Outcome closeOrder();
    Outcome reopenOrder();
    // Send: the commands of DealCommandList for the order's figures as the model holds them,
    // once the chosen close and re-open prices are checked against the bounds of the market now
    // (refused, nothing sent, when outside).
    Outcome send(bool closeByEnabled, CloseBy closeBy, double closePrice, bool reopenEnabled,
                 ReopenBy reopenBy, double reopenPrice);

    QString goneText() const;

private:
    Outcome sendCommands(const std::vector<DealCommand> &commands);

    ConsoleSession &m_session;
    int m_pkSource = -1;
    int m_ticket = 0;
    QString m_symbolName;
    TTypeOrderBridge m_type = ORDER_SELL_BRIDGE;
    bool m_sell = true;
    LinkSender *m_sender = nullptr;
};

// "Deal existing order N": close, re-open, delete, modify stops or price of a clearing order.
class TFormParamOrdersNew final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormParamOrdersNew)

public:
    TFormParamOrdersNew(ConsoleSession &session, const TSource &panelSource,
                        const TOrderMainNew &order, QWidget *parent = nullptr);
    ~TFormParamOrdersNew() override;

    // Modal; false without showing when the order's source or symbol is unknown.
    bool Execute();
    ExistingOrderModel &model() { return m_model; }

    // Bid, ask, the order's row, and whether the actions are open; also called every refresh
    // round while the dialog exists.
    void RefreshPriceSymbol();
    // The quick buttons from a rights list (keys "FastButton_0" …), placed right of the setup
    // button.
    void LoadListFastOrders(const QStringList &permission);
    const std::vector<TDefButton> &quickButtons() const { return m_fastButtons; }
    // Stores new quick buttons in the manager's rights and places them; false (and says so)
    // when the save failed.
    bool storeQuickButtons(const std::vector<TDefButton> &buttons);

    // The buttons' actions; each closes the dialog when its command went, else says why.
    void deleteClicked();
    void closeClicked();
    void reopenClicked();
    void sendClicked();
    void closeByChosen(int index);
    void reopenByChosen(int index);
    void closeStepsClicked(int steps);
    void reopenStepsClicked(int steps);

    QString message() const;
    QComboBox *closeByBox() const { return m_closeBy; }
    QComboBox *reopenByBox() const { return m_reopenBy; }
    QDoubleSpinBox *closePriceEdit() const { return m_closePrice; }
    QDoubleSpinBox *reopenPriceEdit() const { return m_reopenPrice; }
    QTableWidget *orderGrid() const { return m_grid; }
    QPushButton *sendButton() const { return m_send; }

private:
    void act(const ExistingOrderModel::Outcome &outcome);
    void applyField(QDoubleSpinBox *edit, const DealPriceField &field, QList<QPushButton *> steps);
    void placeQuickButtons();
    void setupClicked();

    ConsoleSession &m_session;
    ExistingOrderModel m_model;
    std::vector<TDefButton> m_fastButtons;
    QList<QPushButton *> m_fastButtonWidgets;
    QLabel *m_symbol;
    QLabel *m_type;
    QLabel *m_bid;
    QLabel *m_ask;
    QLabel *m_message;
    QTableWidget *m_grid;
    QPushButton *m_close;
    QPushButton *m_reopen;
    QPushButton *m_delete;
    QPushButton *m_send;
    QPushButton *m_setup;
    QHBoxLayout *m_quickRow;
    QComboBox *m_closeBy;
    QComboBox *m_reopenBy;
    QDoubleSpinBox *m_closePrice;
    QDoubleSpinBox *m_reopenPrice;
    QList<QPushButton *> m_closeSteps;
    QList<QPushButton *> m_reopenSteps;
    bool m_gone = false;
};
