#pragma once

#include "foundation/vocabulary.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class ConsoleSession;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class TOrderMainNew;
class TSource;
class TSymbolSource;

// A closed range of a ticket field.
struct TicketBounds
{
    double minimum = 0;
    double maximum = 0;
    bool contains(double value, double tolerance) const
    {
        return value >= minimum - tolerance && value <= maximum + tolerance;
    }
    friend bool operator==(const TicketBounds &, const TicketBounds &) = default;
};

// The six type buttons of the ticket, in their order.
const QList<TTypeOrderBridge> &TicketTypes();
QString TicketTypeCaption(TTypeOrderBridge type); // "Sell", "Buy Limit", …
bool IsSellSideType(TTypeOrderBridge type);       // Sell, Sell Limit, Sell Stop

// Stop-loss and take-profit bounds around `price` with the stop distance `stop` (stop level ×
// price step): on the sell side the stop loss runs from price + stop to twice the price and the
// take profit from 0 to price − stop; on the buy side the other way round.
TicketBounds StopLossBounds(TTypeOrderBridge type, double price, double stop);
TicketBounds TakeProfitBounds(TTypeOrderBridge type, double price, double stop);
// Whether a pending order's price stands on the right side of the market, at least the stop
// distance and at least one price step away: a buy limit under the ask, a buy stop above it, a
// sell limit above the bid, a sell stop under it. Market types are always true.
bool PendingPriceValid(TTypeOrderBridge type, double price, double bid, double ask, double stop,
                       double step);
// The most lots, in whole hundredths, whose units (lots × contract size) the order's 32-bit
// volume field holds.
double VolumeCarriedMaximum(double contractSize);

// The new-order ticket without widgets: the order being built, the symbol list, type, price,
// stops, volume and comment, with the checks Send makes. The symbol is held by name and looked up
// on the order's source (by key) whenever it is read.
class OrderTicketModel final
{
public:
    static constexpr double FieldMaximum = 9999999;

    OrderTicketModel(ConsoleSession &session, TOrderMainNew &order);

    // Fills the symbol list and reads the remembered symbol, volume and comments. False when the
    // ticket cannot be shown: the order has no source, or on an MT4 server its account or the
    // account's MT4 group is unknown.
    bool open();
    bool isModify() const { return m_modify; }

    const QStringList &symbolNames() const { return m_symbols; }
    QString symbolName() const { return m_symbolName; }
    TSource *source() const;
    TSymbolSource *symbol() const;
    // Choosing a symbol: volume to its minimum, stops to 0, the price refreshed.
    void chooseSymbol(const QString &name);
    TTypeOrderBridge type() const { return m_type; }
    // Choosing a type: the price refreshed (a pending type starts at the market price of its
    // side), stops to 0.
    void chooseType(TTypeOrderBridge type);
    bool isTypeEnabled(TTypeOrderBridge type) const;
    bool priceEditable() const;

    double price() const { return m_price; }
    void setPrice(double price); // pending types only
    // The market price into the price field for Sell (bid) and Buy (ask); the bounds follow the
    // price whenever they are read.
    void Refreshprice();
    int priceDecimals() const;
    double priceStep() const;
    bool hasPrice() const;

    double stopLoss() const { return m_stopLoss; }
    double takeProfit() const { return m_takeProfit; }
    void setStopLoss(double value) { m_stopLoss = value; }
    void setTakeProfit(double value) { m_takeProfit = value; }
    TicketBounds stopLossBounds() const;
    TicketBounds takeProfitBounds() const;
    // Leaving a field: a non-zero value is clamped into its bounds.
    void clampStopLoss();
    void clampTakeProfit();

    double volume() const { return m_volume; } // lots
    void setVolume(double lots) { m_volume = lots; }
    double volumeMinimum() const; // MinLot
    double volumeStep() const;    // StepLot
    double volumeMaximum() const; // MaxLot, and no more than the order's field carries

    QString comment() const { return m_comment; }
    void setComment(const QString &text) { m_comment = text; }
    const QStringList &comments() const { return m_comments; }
    // A new non-empty text joins the remembered comments (stored at Send).
    void addComment(const QString &text);

    // Why Send may not go now (no symbol, no price, volume off its limits or step or beyond what
    // the order's field carries, a comment the wire cannot carry, a pending price on the wrong
    // side of the market, a stop outside its bounds); empty when it may.
    QString sendRefusal() const;
    // Send: checks again, then writes type, symbol, stops, volume (in units), comment and for a
    // pending type the open price into the order, joins it (SetupAllParam) and remembers
    // volume, symbol and comments. False, with the reason, when refused.
    bool send(QString *refusal);

private:
    double marketPrice() const;

    ConsoleSession &m_session;
    TOrderMainNew &m_order;
    int m_pkSource = -1;
    bool m_modify = false;
    QStringList m_symbols;
    QString m_symbolName;
    TTypeOrderBridge m_type = ORDER_SELL_BRIDGE;
    double m_price = 0;
    double m_stopLoss = 0;
    double m_takeProfit = 0;
    double m_volume = 0.01;
    QString m_comment;
    QStringList m_comments;
};

// "New market order": the ticket a dealer fills to place an order.
class TFormParamOrders final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormParamOrders)

public:
    TFormParamOrders(ConsoleSession &session, TOrderMainNew &order, QWidget *parent = nullptr);
    ~TFormParamOrders() override;

    // Modal; true when Send went (the order then carries what was chosen). False without
    // showing when the ticket cannot be shown (OrderTicketModel::open).
    bool Execute();
    // Prepares the fields as Execute shows them; false when the ticket cannot be shown.
    bool prepare();
    OrderTicketModel &model() { return m_model; }

    // The symbol's current price into the price field and the stop fields' bounds; called every
    // refresh round while the ticket exists.
    void Refreshprice();
    // Send: refused with the reason shown, or the dialog closes accepted.
    bool BitBtnSendClick();
    void chooseType(TTypeOrderBridge type);
    void chooseSymbol(const QString &name);

    QString message() const;
    QComboBox *symbolBox() const { return m_symbolBox; }
    QDoubleSpinBox *priceEdit() const { return m_price; }
    QDoubleSpinBox *stopLossEdit() const { return m_stopLoss; }
    QDoubleSpinBox *takeProfitEdit() const { return m_takeProfit; }
    QDoubleSpinBox *volumeEdit() const { return m_volume; }
    QSlider *stopLossSlider() const { return m_stopLossSlider; }
    QSlider *volumeSlider() const { return m_volumeSlider; }
    QComboBox *commentBox() const { return m_comment; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *typeButton(TTypeOrderBridge type) const;

private:
    void showModel();
    void showFields();
    void takeFields();

    OrderTicketModel m_model;
    QList<QPushButton *> m_typeButtons;
    QComboBox *m_symbolBox;
    QDoubleSpinBox *m_price;
    QDoubleSpinBox *m_stopLoss;
    QDoubleSpinBox *m_takeProfit;
    QDoubleSpinBox *m_volume;
    QSlider *m_stopLossSlider;
    QSlider *m_takeProfitSlider;
    QSlider *m_volumeSlider;
    QComboBox *m_comment;
    QLabel *m_bounds;
    QLabel *m_message;
    QPushButton *m_send;
    QString m_commentWarning; // the comment's warning shown while typing, if any
    bool m_showing = false;
};
