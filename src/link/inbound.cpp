/*
 * Applies the bridge's inbound messages to the in-memory model of sources, accounts, orders and
 * symbols. handleMain and handleTick switch on the message code and pass each message to one
 * handler. The handler decodes the body with a ByteReader, returns early on a short body or an
 * unknown source, account or order, updates the model, marks what changed and emits a signal for
 * the views. Some handlers re-read a single row from the database when a session is set. Order and
 * pair changes keep clearing partners current through the index, either for all orders or for just
 * the tickets touched.
 */
#include "link/inbound.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/paramlist.h"
#include "foundation/texts.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "link/inboundindex.h"
#include "link/tickhistory.h"
#include "link/wirerecords.h"
#include "model/compare.h"
#include "model/order.h"
#include "model/source.h"
#include "model/symbol.h"

#include <QSet>

#include <cmath>
#include <optional>
#include <utility>

namespace {

using namespace ConfigRowKind;

// Columns copied out of an account row into an InboundRow; the list is built once, on first use.
const QStringList &accountColumns()
{
    static const QStringList columns = {
        "PK_USER",         "CUSTACC_ID",       "PK_SOURCE",    "NAME_USER",
        "PARAM_USER",      "DATE_CREATED",     "ACCT_CCY",     "LEVERAGE",
        "AB_COPYER",       "TYPE_DELTA_GROUP", "PK_GROUP_MT4", "PK_GROUP_BRIDGE_DEALING",
        "ACTIVE_TERMINAL", "COLOR_GRID",       "BALANCE",      "EQUITY",
        "FREEMRG",         "MARGIN",           "DEPOSIT",      "PL_CLH_CLOSE",
        "COMMENT_USER",    "BLOCK_FOR_MARGIN"};
    return columns;
}

// Runs a statement with the key bound to :KEY. Returns the first row's copy when exactly one row
// came back; `rows` is the number of rows (0 when the statement did not run).
std::optional<InboundRow> readSingleRow(DbSession *db, const QString &statement, int key,
                                        const QStringList &columns, int *rows)
{
    *rows = 0;
    // Without a session no statement runs and rows stays 0.
    if (!db)
        return std::nullopt;
    DbQuery query(*db, statement);
    query.bind(QStringLiteral(":KEY"), key);
    if (!OpenQuery(query))
        return std::nullopt;
    InboundRow row;
    while (query.next()) {
        // Every row is counted but only the first is copied, so a key with two rows reports rows 2
        // and yields nothing.
        if (++*rows == 1) {
            for (const QString &column : columns)
                row.set(column, query.fieldText(column));
        }
    }
    query.close();
    if (*rows != 1)
        return std::nullopt;
    return row;
}

// An 8-bit reply text: the bytes up to the first zero.
QByteArray replyText(QByteArrayView bytes)
{
    // With no zero byte, the whole view is taken.
    const qsizetype zero = bytes.indexOf('\0');
    return (zero < 0 ? bytes : bytes.first(zero)).toByteArray();
}

// UTF-16 little-endian text of at most `units` code units, ending at the first zero unit.
QString readUtf16(ByteReader &reader, int units)
{
    // Takes at most 2*units bytes, never more than remain, so a short body yields what it has
    // without failing. Example: units 4 with 5 bytes left reads 5 bytes, and only the two whole
    // units in them are decoded.
    const QByteArrayView bytes =
        reader.readBytes(std::min<qsizetype>(reader.remaining(), 2 * units));
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        // Low byte first: bytes 0x41 then 0x00 give unit 0x0041.
        const char16_t unit = char16_t(quint8(bytes[i])) | char16_t(quint8(bytes[i + 1]) << 8);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

int InboundRow::fieldInt(const QString &column, int def) const
{
    bool ok = false;
    // Surrounding spaces are trimmed, and text that doesn't parse, blank included, yields def.
    const int value = fieldText(column).trimmed().toInt(&ok);
    return ok ? value : def;
}

double InboundRow::fieldFloat(const QString &column, double def) const
{
    bool ok = false;
    const double value = fieldText(column).trimmed().toDouble(&ok);
    return ok ? value : def;
}

QDateTime ServerLogDateTime(double days)
{
    // Days count from this fixed UTC epoch, and fractions are time of day: 1.5 adds 129600000 ms,
    // or 36 hours. A non-finite count (NaN or infinity) returns the epoch itself, so llround never
    // sees it.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    if (!std::isfinite(days))
        return epoch;
    return epoch.addMSecs(std::llround(days * 86400000.0));
}

// The index is created as a child of this object. The default clock returns the current seconds
// since the epoch, and onTickPrice passes that to ApplyTick.
InboundHandlers::InboundHandlers(SourceList &sources, DebugLog *log, QObject *parent)
    : QObject(parent), m_sources(sources), m_log(log), m_index(new InboundIndex(sources, this)),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    // Queued connections and signal spies carry these.
    qRegisterMetaType<TSymbolSource *>();
    qRegisterMetaType<InboundRow>();
    // An order about to be freed stops being the watched order. onOrderEvent then reads back null
    // after netting, not a freed pointer.
    connect(&sources, &SourceList::aboutToRemoveOrder, this, [this](TOrderMainNew *order) {
        if (order == m_watchedOrder)
            m_watchedOrder = nullptr;
    });
}

InboundHandlers::~InboundHandlers() = default;

QList<TFormLogMain> InboundHandlers::takeLogLines()
{
    return std::exchange(m_logLines, {});
}

void InboundHandlers::log(const QString &text) const
{
    if (m_log)
        m_log->CreateLog(text);
}

bool InboundHandlers::visible(const TUserBridge *user) const
{
    // A null account, or one the viewing manager is not given, counts as invisible.
    return user && user->GetUserInManager(m_viewer.manager);
}

bool InboundHandlers::handleMain(const LinkMessage &message)
{
    switch (message.code) {
    case LinkCode::OrderEvent:
        onOrderEvent(message);
        break;
    case LinkCode::ClearingCopy:
        onClearingCopy(message);
        break;
    case LinkCode::AccountConnection:
        onAccountConnection(message);
        break;
    case LinkCode::AccountEvent:
        onAccountEvent(message);
        break;
    case LinkCode::ServerLogLine:
        onServerLogLine(message);
        break;
    case LinkCode::GroupMt4Changed:
        onGroupMT4Changed(message);
        break;
    case LinkCode::ConfigRowChanged:
        onConfigRowChanged(message);
        break;
    case LinkCode::AccountRisk:
        onAccountRisk(message);
        break;
    case LinkCode::SymbolPrecision:
        onSymbolPrecision(message);
        break;
    case LinkCode::ClearingOrderChanged:
        onClearingOrderChanged(message);
        break;
    case LinkCode::ClearingOrderRemoved:
        onClearingOrderRemoved(message);
        break;
    case LinkCode::LastPriceChanged:
        onLastPriceChanged(message);
        break;
    default:
        // 8, 11 and 255 belong to the connection; 14 has no effect; the rest have no handler.
        break;
    }
    // Never asks the link to pause, so every framed message of a read is handled in the same pass.
    return false;
}

bool InboundHandlers::handleTick(const LinkMessage &message)
{
    switch (message.code) {
    case LinkCode::TickPrice:
        onTickPrice(message);
        break;
    case LinkCode::AccountFigures:
        onAccountFigures(message);
        break;
    case LinkCode::TickHistory:
        onTickHistory(message);
        break;
    default:
        break;
    }
    // Codes other than the three tick codes are ignored; like handleMain, this never pauses the
    // read.
    return false;
}

// ---- code 3 -------------------------------------------------------------------------------

void InboundHandlers::onOrderEvent(const LinkMessage &message)
{
    // An unknown source drops the message before anything is decoded or counted.
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    ByteReader reader(message.bytes);
    // The order record is decoded from the start of the message, header included, not from body().
    const TcommandSendOrder record = TcommandSendOrder::decode(reader);
    if (reader.failed())
        return;
    // The incoming order is owned here. It survives only if ListOrder_Add takes it; in every other
    // branch it is freed when the function returns.
    std::unique_ptr<TOrderMainNew> incoming = TOrderMainNew::CreateSocket(record, source);
    // The source is marked and counted even when the order is dropped just below for lack of an
    // owner.
    markChanged(source);
    ++source->count_order;
    TUserBridge *user = incoming->user_order;
    if (!user) {
        // The order belongs to nobody: it is dropped here, not left behind.
        log(QStringLiteral("tmp_user = nil socket "));
        return;
    }
    const QString name = source->NameSource;
    const int ticket = incoming->IdentOrder;
    TOrderMainNew *order = nullptr;
    // pairsMayChange stays true for create, close, delete and active, so their tickets get a
    // partner refresh when netting does not run.
    bool pairsMayChange = true;
    bool netting = false;

    switch (incoming->typeOperation) {
    case ORDER_CREATE: {
        log(QStringLiteral("ORDER_CREATE  ") + name + QStringLiteral("   ") +
            incoming->GetString());
        // The owner's login is stamped on the order before it is listed.
        incoming->IdentUser = user->Login;
        // ListOrder_Add frees an order the account refuses (a ticket it holds already).
        order = user->ListOrder_Add(std::move(incoming));
        if (order) {
            // Only an order with its owner prices against its symbol; before the symbol's first
            // tick the bridge's figure stands.
            const TSymbolSource *symbol = order->SymbolSource;
            if (symbol && symbol->value_1 != 0 && symbol->value_2 != 0)
                order->KalkProfit();
            // Indexed as open, the counterpart of setOpen(order, false) when the order closes.
            m_index->addOrder(order, true);
        }
        netting = true;
        break;
    }
    case ORDER_CLOSE:
    case ORDER_DELETE: {
        log(QStringLiteral("ORDER_CLOSE  ") + name + QStringLiteral("   ") + incoming->GetString());
        // A close for a ticket the account doesn't hold changes no order, but still goes through
        // netting and partner refresh below.
        order = user->GetOrderIdent(ticket);
        if (order) {
            // Moved to history before its close fields are copied. KalkProfitClose works from the
            // copied close price and type, and its profit is then replaced by the bridge's.
            user->MoveToHistory(order);
            m_index->setOpen(order, false);
            order->TimeOrderClose = incoming->TimeOrderClose;
            order->PriceClose = incoming->PriceClose;
            order->typeOperation = incoming->typeOperation;
            order->KalkProfitClose();
            // The bridge's figures win; commission and swap are final only now.
            order->profit = incoming->profit;
            order->Comission = incoming->Comission;
            order->storage = incoming->storage;
        }
        netting = true;
        break;
    }
    case ORDER_MODIFY:
    case FILLED_ORDER: {
        log(QStringLiteral("ORDER_MODIFY  ") + name + QStringLiteral("   ") +
            incoming->GetString());
        order = user->GetOrderIdent(ticket);
        // An unknown ticket ends here: no partner refresh and no change marks.
        if (!order)
            return;
        order->ValueSL = incoming->ValueSL;
        order->ValueTP = incoming->ValueTP;
        order->TypeOrder = incoming->TypeOrder;
        if (order->PriceOpen == 0 && incoming->PriceOpen != 0) {
            // A pending order was filled: its open price first, then the profit against it.
            order->PriceOpen = incoming->PriceOpen;
            if (const TSymbolSource *symbol = source->GetSymbol(order->InfoMany)) {
                // A sell is priced against value_2 and anything else against value_1.
                order->PriceClose =
                    order->TypeOrder == ORDER_SELL_BRIDGE ? symbol->value_2 : symbol->value_1;
                order->KalkProfit();
            }
        }
        // Set again every time, so each modify leaves the bridge's open price on the order.
        order->PriceOpen = incoming->PriceOpen;
        if (incoming->typeOperation == FILLED_ORDER) {
            // The position opens with the fill: its time and charges are the fill's, as the
            // bridge stores them, so that durations (scalper counts) and equity agree with a
            // load from the database.
            if (incoming->TimeOrderCreate != 0)
                order->TimeOrderCreate = incoming->TimeOrderCreate;
            order->Comission = incoming->Comission;
            order->storage = incoming->storage;
        }
        // An order already marked keeps the operation it was marked with; otherwise it is tagged
        // as a modify.
        if (!isMarkedChanged(order))
            order->typeOperation = ORDER_MODIFY;
        // A modify touches neither tickets nor pairs, so no partners are recomputed.
        pairsMayChange = false;
        break;
    }
    case ORDER_ACTIVE: {
        log(QStringLiteral("ORDER_ACTIVE  ") + name + QStringLiteral("   ") +
            incoming->GetString());
        order = user->GetOrderIdent(ticket);
        if (order) {
            order->ValueSL = incoming->ValueSL;
            order->ValueTP = incoming->ValueTP;
            order->PriceOpen = incoming->PriceOpen;
            order->TypeOrder = incoming->TypeOrder;
        } else {
            // Nobody holds the order: it is logged and dropped, never queued.
            log(QStringLiteral("ORDER_ACTIVE ERROR ") + incoming->GetString());
        }
        netting = true;
        break;
    }
    case ORDER_MODIFY_AB:
        // Only the copier flag changes, and only on an order the account already holds.
        if (TOrderMainNew *found = user->GetOrderIdent(ticket))
            found->AB_COPYER = incoming->AB_COPYER;
        pairsMayChange = false;
        break;
    default:
        pairsMayChange = false;
        break;
    }

    // Example: a close on a source with FIX clearing runs CreateHystOrderFIX, which may free this
    // very order. The aboutToRemoveOrder hook then clears m_watchedOrder, so order comes back null
    // and nothing is marked.
    if (netting && source->GetClearingFIX_QOR()) {
        // Netting moves and frees fills of any ticket of the source, this order's included.
        m_watchedOrder = order;
        source->CreateHystOrderFIX();
        order = std::exchange(m_watchedOrder, nullptr);
        // Netting can move any ticket of the source, so the index is rebuilt and every order's
        // partner is recomputed.
        m_index->invalidate();
        recomputeAllPartners();
    } else if (pairsMayChange) {
        // Otherwise only the orders of this ticket and of the tickets paired with it are
        // recomputed.
        recomputePartners({TicketKey(source->PK_SOURCE, ticket)});
    }
    // An order that is gone, or has no owner, is not marked.
    if (order && order->user_order) {
        markChanged(order);
        markChanged(order->user_order);
    }
}

void InboundHandlers::recomputeAllPartners()
{
    // Each source recomputes the partners of all its orders.
    for (const auto &source : m_sources.Sources())
        source->Init_CL_Order();
}

void InboundHandlers::recomputePartners(const QList<std::int64_t> &tickets)
{
    // Full mode skips the targeted walk and recomputes everything.
    if (m_partnerMode == PartnerMode::Full) {
        recomputeAllPartners();
        return;
    }
    // An order's partner depends on the pairs that name its ticket and on which orders hold the
    // tickets at their other ends. So when orders of a ticket come, move or go, the answers that
    // can change are those of the orders of that ticket and of the tickets paired with it.
    QList<TOrderMainNew *> affected;
    QSet<TOrderMainNew *> seen;
    // seen stops an order from being taken twice, and affected keeps the order in which orders
    // were found.
    const auto take = [&](TOrderMainNew *order) {
        if (order && !seen.contains(order)) {
            seen.insert(order);
            affected.append(order);
        }
    };
    const auto takeTicket = [&](std::int64_t key) {
        for (TOrderMainNew *order : m_index->ordersOfTicket(key))
            take(order);
    };
    // Example: ticket A paired with B. A's orders, the orders that name them as partner, and B's
    // orders are all recomputed; a ticket C paired only with B is left alone.
    for (const std::int64_t key : tickets) {
        for (TOrderMainNew *order : m_index->ordersOfTicket(key)) {
            take(order);
            for (TOrderMainNew *referrer : m_sources.PartnersOf(order))
                take(referrer);
        }
        for (const std::int64_t other : m_index->recipientsOf(key))
            takeTicket(other);
        for (const std::int64_t other : m_index->originsOf(key))
            takeTicket(other);
    }
    // Each order is recomputed once, only after the whole set is gathered.
    for (TOrderMainNew *order : affected)
        order->Init_CL_Order();
}

// ---- code 4 -------------------------------------------------------------------------------

void InboundHandlers::onClearingCopy(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 pkSourceSrc = body.readInt32();
    const qint32 pkSourceDst = body.readInt32();
    const qint32 orderSrc = body.readInt32();
    const qint32 orderDst = body.readInt32();
    // A body missing any of the four fields drops the message before a pair is made.
    if (body.failed())
        return;
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    // The pair is held by the message's source, whichever two sources it links.
    TCompareObject *pair = source->AddCompare(
        TCompareObject::CreateLink(pkSourceSrc, pkSourceDst, orderSrc, orderDst));
    m_index->addPair(*pair);
    // The new pair changes the answers at its two ends only.
    recomputePartners({TicketKey(pair->pk_source_src, pair->pk_order_src),
                       TicketKey(pair->pk_source_dst, pair->pk_order_dst)});

    // Orders at either end that are already marked keep their operation; the others are queued as
    // modifies.
    const auto queue = [](TOrderMainNew *order) {
        if (order && !isMarkedChanged(order)) {
            order->typeOperation = ORDER_MODIFY;
            markChanged(order);
        }
    };
    queue(source->GetOrderFromIdentBridge(orderSrc));
    // An unknown destination source still leaves the pair in place and the source end queued.
    if (TSource *destination = m_sources.GetSourcePK(pkSourceDst)) {
        queue(destination->GetOrderFromIdentBridge(orderDst));
        markChanged(destination);
    }
}

// ---- code 5 -------------------------------------------------------------------------------

void InboundHandlers::onAccountConnection(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 pkUser = body.readInt32();
    const qint32 state = body.readInt32();
    if (body.failed())
        return;
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    TUserBridge *user = source ? source->GetUserPK(pkUser) : nullptr;
    // An unknown account, or a repeat of the current state, changes and marks nothing.
    if (!user || user->ActiveConnect == state)
        return;
    user->ActiveConnect = state;
    // The accounts view redraws marked accounts; it keeps the state it last drew itself.
    markChanged(user);
}

// ---- code 6 -------------------------------------------------------------------------------

void InboundHandlers::onAccountEvent(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 subCode = body.readInt32();
    const qint32 pkUser = body.readInt32();
    // The sub-code and account key come before the account record in the body.
    const TUserRecord record = TUserRecord::decode(body);
    if (body.failed())
        return;
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;

    // Sub-code 0 adds an account or updates it by login; every other sub-code needs the login
    // known already.
    if (subCode == 0) {
        addAccount(source, pkUser, record);
        return;
    }
    TUserBridge *user = source->GetUserLogin(record.login);
    if (!user) {
        // An unknown login still signals a row change, with no account.
        emit accountRowChanged(source, nullptr);
        return;
    }
    switch (subCode) {
    // Removal signals both the list change and a row change with no account.
    case 1:
        removeAccount(source, user);
        emit accountsChanged(source);
        emit accountRowChanged(source, nullptr);
        return;
    case 2:
    case 3:
        // Sub-codes 2 and 3 change the account only when the viewer can see it, but the row signal
        // goes out either way.
        if (!visible(user))
            break;
        user->leverage = record.leverage;
        user->Key_read_only = record.enable_read_only;
        user->group_mt4 = record.group;
        user->name_user = record.name;
        user->Synh_PK_GROUP_MT4();
        user->operation_user = 2;
        break;
    case 4:
        // Sub-code 4 takes the closing figure from the record's interestrate field.
        user->PL_CLH_Close = record.interestrate;
        break;
    case 25:
    case 26:
    case 27:
        // Sub-codes 25, 26 and 27 give margin states 0, 1 and 2.
        user->status_margin = subCode - 25;
        user->operation_user = 2;
        break;
    default:
        break;
    }
    emit accountRowChanged(source, user);
}

void InboundHandlers::addAccount(TSource *source, int pkUser, const TUserRecord &record)
{
    std::unique_ptr<TUserBridge> built = TUserBridge::CreateAPI(record, source);
    int key = pkUser;
    // A key of -1 is looked up by login within the source, taking the lowest PK_USER. Without a
    // session, or when no row matches, it stays -1.
    if (key == -1 && m_db) {
        // The login is unique within its source only.
        DbQuery query(*m_db, QStringLiteral("SELECT PK_USER FROM USER_BRIDGE WHERE CUSTACC_ID = "
                                            ":LOGIN AND PK_SOURCE = :PK ORDER BY PK_USER"));
        query.bind(QStringLiteral(":LOGIN"), record.login);
        query.bind(QStringLiteral(":PK"), source->PK_SOURCE);
        if (OpenQuery(query) && query.next())
            key = query.fieldInt(QStringLiteral("PK_USER"), -1);
    }

    TUserBridge *user = source->GetUserLogin(record.login);
    if (user) {
        // A login the source knows already is updated, never listed twice.
        if (key != -1 && key != user->PK_USER)
            source->SetUserKeys(user, key, user->Login);
        user->name_user = built->name_user;
        user->Key_read_only = built->Key_read_only;
        user->group_mt4 = built->group_mt4;
        user->leverage = built->leverage;
        user->enable = built->enable;
        user->Comment = built->Comment;
        user->balance = built->balance;
        // An empty email in the new record leaves the stored one in place.
        const QString email = GetParamValue(built->Listparam, QStringLiteral("email"));
        if (!email.isEmpty())
            SetParamValue(user->Listparam, QStringLiteral("email"), email);
        // Updated accounts get operation_user 2 and new ones 0, while removeAccount sets 1.
        user->operation_user = 2;
    } else {
        built->PK_USER = key;
        user = source->AddUser(std::move(built));
        user->operation_user = 0;
    }
    // Both paths take the source's key, and the record's send_reports and enable_change_password
    // fields go to the dealing group and copier flag.
    user->PK_SOURCE = source->PK_SOURCE;
    user->Synh_PK_GROUP_MT4();
    user->PK_GROUP_BRIDGE_Dealing = record.send_reports;
    user->AB_Copyer = record.enable_change_password;
    emit accountsChanged(source);
    emit accountRowChanged(source, user);
}

void InboundHandlers::removeAccount(TSource *source, TUserBridge *user)
{
    user->operation_user = 1;
    // Tickets of open and history orders are collected first, since those orders are freed with
    // the account.
    QList<std::int64_t> tickets;
    for (const auto &order : user->ListOrderUser())
        tickets.append(TicketKey(source->PK_SOURCE, order->IdentOrder));
    for (const auto &order : user->ListOrderHyst())
        tickets.append(TicketKey(source->PK_SOURCE, order->IdentOrder));
    // The list announces the account and its orders before they are freed.
    std::unique_ptr<TUserBridge> removed = source->TakeUser(user);
    // The account is freed before the recompute, which then runs over the tickets its orders held.
    removed.reset();
    recomputePartners(tickets);
}

// ---- code 7 -------------------------------------------------------------------------------

void InboundHandlers::onServerLogLine(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 kind = body.readInt32();
    const double days = body.readDouble();
    // Four bytes between the time and the source key are skipped.
    body.skip(4);
    const qint32 pkSource = body.readInt32();
    const qint32 pkSourceSrc = body.readInt32();
    if (body.failed())
        return;
    // The text follows the fixed fields and runs up to LogTextUnits units or the first zero unit.
    QString text = readUtf16(body, LogTextUnits);
    // Everything from the first "%%%" on is cut: "disk full%%%x" keeps "disk full".
    const qsizetype mark = text.indexOf(QStringLiteral("%%%"));
    if (mark >= 0)
        text.truncate(mark);

    // The error panel shows even for a line the manager may not read.
    if (kind == 3)
        emit serverErrorLogged();
    // A main admin sees every line. Otherwise the filter, when one is set, decides by the text and
    // the source key.
    if (!m_viewer.mainAdmin && m_viewer.logLineVisible && !m_viewer.logLineVisible(text, pkSource))
        return;
    // With the log hidden nothing is queued, though a kind-3 line has already been signalled.
    if (!m_viewer.showLog)
        return;
    TFormLogMain line;
    line.type_message = kind;
    // The bridge's day count becomes a date-time, then display text.
    line.time_string = DateTimeText(ServerLogDateTime(days));
    line.log_string = text;
    line.PK_Source = pkSource;
    line.PK_Source_src = pkSourceSrc;
    // Without a reader the oldest lines go.
    if (m_logLines.size() >= MaxLogLines)
        m_logLines.removeFirst();
    m_logLines.append(std::move(line));
    emit serverLogLineQueued();
}

// ---- codes 9 and 10 -----------------------------------------------------------------------

void InboundHandlers::onGroupMT4Changed(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 pkGroup = body.readInt32();
    if (body.failed())
        return;
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    // At least one row: the first is taken (the key is unique).
    if (!m_db)
        return;
    DbQuery query(*m_db, QStringLiteral("SELECT * FROM GROUP_MT4 WHERE PK_GROUP_MT4 = :KEY"));
    query.bind(QStringLiteral(":KEY"), pkGroup);
    // No session, a failed query or no row means nothing is emitted.
    if (!OpenQuery(query) || !query.next())
        return;
    InboundRow row;
    for (const char *column :
         {"PK_GROUP_MT4", "PK_SOURCE", "NAME_GROUP_MT4", "PARAM_GROUP_SERVER", "PARAM_GROUP_USER"})
        row.set(QString::fromLatin1(column), query.fieldText(QString::fromLatin1(column)));
    query.close();
    // Only the five named columns are handed on with the source and group key.
    emit groupMT4RowChanged(source, pkGroup, row);
}

void InboundHandlers::onConfigRowChanged(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 key = body.readInt32();
    if (body.failed())
        return;
    // For this code the header's source field carries the row kind, not a source key.
    const int kind = message.PK_Source;
    int rows = 0;
    switch (kind) {
    case RowAccount: {
        const auto row =
            readSingleRow(m_db, QStringLiteral("SELECT * FROM USER_BRIDGE WHERE PK_USER = :KEY"),
                          key, accountColumns(), &rows);
        if (!row)
            return;
        // The account key is looked up in every source, and each source holding it is updated and
        // marked.
        for (const auto &source : m_sources.Sources()) {
            if (TUserBridge *user = source->GetUserPK(key)) {
                user->UpdateSQL(*row);
                markChanged(user);
            }
        }
        // Emitted whenever the row was read, even when no source holds the account.
        emit dealingGroupAccountsChanged(key);
        return;
    }
    case RowTemplate:
    case RowDealingGroup:
    case RowGroupMT4: {
        // The row is handed on whole; the lists that hold these objects apply it.
        struct RowQuery
        {
            const char *statement;
            QStringList columns;
        };
        static const QHash<int, RowQuery> queries = {
            {RowTemplate,
             {"SELECT * FROM SHABLON_ACC WHERE PK_SHABLON_ACC = :KEY",
              {"PK_SHABLON_ACC", "NAME_SHABLON_ACC", "PARAM_SHABLON", "ENABLE"}}},
            {RowDealingGroup,
             {"SELECT * FROM GROUP_BRIDGE WHERE PK_GROUP_BRIDGE = :KEY",
              {"PK_GROUP_BRIDGE", "NAME_GROUP_BRIDGE", "PARAM_GROUP_BRIDGE", "ENABLE_GROUP",
               "PK_SHABLON"}}},
            {RowGroupMT4,
             {"SELECT * FROM GROUP_MT4 WHERE PK_GROUP_MT4 = :KEY",
              {"PK_GROUP_MT4", "PK_SOURCE", "NAME_GROUP_MT4", "PARAM_GROUP_SERVER",
               "PARAM_GROUP_USER"}}},
        };
        // kind is always one of the three cases here, so the lookup finds its entry.
        const RowQuery query = queries.value(kind);
        const auto row =
            readSingleRow(m_db, QString::fromLatin1(query.statement), key, query.columns, &rows);
        // Zero rows, several rows or no session emit nothing.
        if (row)
            emit configRowChanged(kind, key, *row);
        return;
    }
    default:
        return;
    }
}

// ---- codes 13, 17, 22, 23, 24 -------------------------------------------------------------

void InboundHandlers::onAccountRisk(const LinkMessage &message)
{
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    ByteReader body = message.body();
    const qint32 pkUser = body.readInt32();
    if (body.failed())
        return;
    // The text is what follows the key: length − 16 bytes.
    const QByteArray text = replyText(body.readBytes(body.remaining()));
    // The key is stored even for an unknown or hidden account, but the text is stored and
    // signalled only for a visible one.
    m_userAnseRisk = pkUser;
    TUserBridge *user = source->GetUserPK(pkUser);
    if (!visible(user))
        return;
    m_stringAnseRisk = text;
    emit accountRiskReceived(pkUser, text);
}

void InboundHandlers::onSymbolPrecision(const LinkMessage &message)
{
    if (!m_sources.GetSourcePK(message.PK_Source))
        return;
    ByteReader body = message.body();
    // The reply text is stored with no signal; a short body leaves an empty text.
    m_stringAnse = replyText(body.readBytes(body.remaining()));
}

void InboundHandlers::onClearingOrderChanged(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 login = body.readInt32();
    const qint32 ticket = body.readInt32();
    if (body.failed())
        return;
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    TUserBridge *user = source->GetUserLogin(login);
    if (!user) {
        log(QStringLiteral("221 tmp_user = nil ") + QString::number(login));
        return;
    }
    if (!visible(user))
        return;
    // The ticket must be among the account's open or history orders, or the panel is not marked
    // stale.
    if (!user->GetOrderIdent(ticket) && !user->GetOrderIdentHist(ticket)) {
        log(QStringLiteral("22 tmp_order = nil ") + QString::number(ticket));
        return;
    }
    emit clearingPanelStale(source);
}

void InboundHandlers::onClearingOrderRemoved(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 ticket = body.readInt32();
    if (body.failed())
        return;
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    TOrderMainNew *order = source->GetOrderFromIdentBridge(ticket);
    if (!order) {
        log(QStringLiteral("23 tmp_order = nil ") + QString::number(ticket));
        return;
    }
    // The owner is found by the order's login, and a hidden or unknown owner leaves the order in
    // place.
    TUserBridge *user = source->GetUserLogin(order->IdentUser);
    if (!visible(user))
        return;
    const bool pending = order->IsPending();
    // Signalled while the order still exists, with its pending state read just before.
    emit clearingOrderRemoved(source, ticket, pending);
    std::unique_ptr<TOrderMainNew> removed = user->TakeOrder(order);
    // If the account doesn't hold the order, nothing is freed, recomputed or marked.
    if (!removed)
        return;
    removed.reset();
    recomputePartners({TicketKey(source->PK_SOURCE, ticket)});
    markChanged(source);
    markChanged(user);
}

void InboundHandlers::onLastPriceChanged(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 pkSymbol = body.readInt32();
    if (body.failed())
        return;
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    int rows = 0;
    const auto row = readSingleRow(
        m_db, QStringLiteral("SELECT * FROM LAST_PRICE WHERE PK_SYMBOL = :KEY"), pkSymbol,
        {"PK_SYMBOL", "PK_SOURCE", "PRODUCT_ID", "DIGITS", "VALUE_CONTRACT", "TYPE_TRADE",
         "NAME_GROUP", "PARAM_CONTROL"},
        &rows);
    // Zero or several rows log the count and change nothing.
    if (!row) {
        log(QStringLiteral("24 UniQueryRefresh.RecordCount <> 1 ") + QString::number(rows));
        return;
    }
    TSymbolSource *symbol = source->GetSymbol(pkSymbol);
    // A known symbol is updated in place; an unknown key adds a symbol built from the row.
    if (symbol)
        source->UpdateSymbolFromBaza(symbol, *row);
    else
        symbol = source->AddSymbol(TSymbolSource::CreateSQLLast(*row));
    emit lastPriceChanged(source, symbol);
}

// ---- tick link ----------------------------------------------------------------------------

void InboundHandlers::onTickPrice(const LinkMessage &message)
{
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    // The source is marked and counted before the body is checked, so even a short tick message
    // counts.
    markChanged(source);
    ++source->count_tick;
    ByteReader body = message.body();
    const qint32 pkSymbol = body.readInt32();
    const double bid = body.readDouble();
    const double ask = body.readDouble();
    if (body.failed())
        return;
    // Open orders price themselves when read; the refresh cycle brings the accounts holding the
    // symbol up to date and marks them.
    TSymbolSource *symbol = source->GetSymbol(pkSymbol);
    // Only a tick that ApplyTick reports as a change marks the symbol.
    if (symbol && symbol->ApplyTick(bid, ask, m_clock()))
        markChanged(source, symbol);
}

void InboundHandlers::onAccountFigures(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 login = body.readInt32();
    const double balance = body.readDouble();
    const double equity = body.readDouble();
    const double margin = body.readDouble();
    const double freeMargin = body.readDouble();
    if (body.failed())
        return;
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    TUserBridge *user = source ? source->GetUserLogin(login) : nullptr;
    if (!user)
        return;
    user->balance = balance;
    user->equity = equity;
    user->margin = margin;
    user->freemargin = freeMargin;
    // Each figures message also sets the account's source key from the source it arrived on.
    user->PK_SOURCE = source->PK_SOURCE;
    markChanged(source);
    markChanged(user);
}

void InboundHandlers::onTickHistory(const LinkMessage &message)
{
    // Logged for every reply, even one from an unknown source.
    log(QStringLiteral("b1 = 12"));
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    ByteReader body = message.body();
    const qint32 pkSymbol = body.readInt32();
    TSymbolSource *symbol = body.failed() ? nullptr : source->GetSymbol(pkSymbol);
    // A short body or an unknown symbol signals failure for the source instead.
    if (!symbol) {
        emit tickHistoryFailed(source);
        return;
    }
    QList<TTickSaveRec> records;
    // Only whole records are read, and trailing bytes shorter than one record are ignored.
    // Example: 2.5 records' worth of bytes reads two.
    records.reserve(body.remaining() / TTickSaveRec::Size);
    while (body.remaining() >= TTickSaveRec::Size)
        records.append(TTickSaveRec::decode(body));
    // A reply replaces what the last one kept.
    symbol->ListTick = KeepTickRecords(records, *symbol);
    emit tickHistoryReceived(source, symbol);
}
