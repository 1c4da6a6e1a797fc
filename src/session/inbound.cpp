/*
 * Applies the bridge's inbound messages to the sources, accounts, orders and symbols held in
 * memory, and reports each change through signals or change marks. handleMain and handleTick route
 * each message code to one handler; a handler decodes the body with a ByteReader and returns with
 * no effect when decoding fails or the source key is unknown. Changes that need database rows
 * (account keys, MT4 groups, configuration rows, last prices) are queued by queueNotice, and one
 * queued flushNotices reads the rows for the whole batch and applies them in arrival order. Order
 * changes lead to partner recomputation, limited to the tickets touched unless m_partnerMode is
 * Full.
 */
#include "session/inbound.h"

#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/paramlist.h"
#include "foundation/texts.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "link/tickhistory.h"
#include "link/wirerecords.h"
#include "model/compare.h"
#include "model/inboundindex.h"
#include "model/order.h"
#include "model/orderlifecycle.h"
#include "model/source.h"
#include "model/symbol.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

using namespace ConfigRowKind;

// Only the columns listed here are copied into each row read from USER_BRIDGE; code that receives
// such a row finds every other column empty. The list is built once, on the first call.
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

const QStringList &templateColumns()
{
    static const QStringList columns = {"PK_SHABLON_ACC", "NAME_SHABLON_ACC", "PARAM_SHABLON",
                                        "ENABLE"};
    return columns;
}

const QStringList &dealingGroupColumns()
{
    static const QStringList columns = {"PK_GROUP_BRIDGE", "NAME_GROUP_BRIDGE",
                                        "PARAM_GROUP_BRIDGE", "ENABLE_GROUP", "PK_SHABLON"};
    return columns;
}

const QStringList &groupMT4Columns()
{
    static const QStringList columns = {"PK_GROUP_MT4", "PK_SOURCE", "NAME_GROUP_MT4",
                                        "PARAM_GROUP_SERVER", "PARAM_GROUP_USER"};
    return columns;
}

const QStringList &symbolColumns()
{
    static const QStringList columns = {"PK_SYMBOL",      "PK_SOURCE",  "PRODUCT_ID",
                                        "DIGITS",         "VALUE_CONTRACT", "TYPE_TRADE",
                                        "NAME_GROUP",     "PARAM_CONTROL"};
    return columns;
}

// Keys of one column that a batch asks for, each once.
struct KeyFilter
{
    // Also names the column that appears in the IN condition.
    QString column;
    // May hold duplicates in any order; readRowsByKeys sorts and deduplicates its own copy.
    QList<int> keys;
};

// The rows of `table` whose columns hold any of the filters' keys, copied column by column, in
// the order of `orderBy`. Every key is a bound value; a burst larger than the bind limit takes
// one statement per chunk. False when a statement did not run (the error is in manager.log).
bool readRowsByKeys(DbSession &db, const QString &table, QList<KeyFilter> filters,
                    const QStringList &columns, const QString &orderBy, QList<InboundRow> *rows)
{
    // Sorted and deduplicated so each key is bound once and every pass cuts the same list;
    // `filters` is taken by value, so the caller's lists are left unchanged.
    for (KeyFilter &filter : filters) {
        std::sort(filter.keys.begin(), filter.keys.end());
        filter.keys.erase(std::unique(filter.keys.begin(), filter.keys.end()), filter.keys.end());
    }
    const int chunk = InboundHandlers::MaxKeysPerStatement;
    // Each pass takes the keys [from, from + chunk) of every filter that still has keys there.
    // Example with a chunk of 2, filter A holding 1, 2, 3 and filter B holding 9: the first pass
    // runs "A IN (:K0000, :K0001) OR B IN (:K0002)", the second binds A's 3 alone, and the third
    // builds no condition and returns true. A statement can therefore bind up to one chunk per
    // filter.
    for (qsizetype from = 0;; from += chunk) {
        QStringList conditions;
        QList<std::pair<QString, int>> binds;
        for (const KeyFilter &filter : filters) {
            if (from >= filter.keys.size())
                continue;
            QStringList placeholders;
            for (qsizetype i = from; i < std::min(from + chunk, filter.keys.size()); ++i) {
                // Names are numbered across the whole statement, not per filter, and padded to
                // four digits, so they are all the same length while fewer than 10000 are bound.
                const QString name = QStringLiteral(":K%1").arg(binds.size(), 4, 10, QChar(u'0'));
                placeholders.append(name);
                binds.append({name, filter.keys.at(i)});
            }
            conditions.append(filter.column + QStringLiteral(" IN (") +
                              placeholders.join(QStringLiteral(", ")) + u')');
        }
        // Reached once every filter's keys are used up; when all filters come in empty this is the
        // first pass and no statement runs.
        if (conditions.isEmpty())
            return true;
        DbQuery query(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") +
                              conditions.join(QStringLiteral(" OR ")) +
                              QStringLiteral(" ORDER BY ") + orderBy);
        for (const auto &[name, key] : binds)
            query.bind(name, key);
        // A failed statement ends the read at once; rows from earlier passes stay in `rows`, and
        // the caller in flushNotices discards them.
        if (!OpenQuery(query))
            return false;
        while (query.next()) {
            InboundRow row;
            for (const QString &column : columns)
                row.set(column, query.fieldText(column));
            rows->append(std::move(row));
        }
        // Closed before the next pass builds its own statement on the same session.
        query.close();
    }
}

// Rows grouped by the integer of one column, in the order read.
QHash<int, QList<InboundRow>> rowsByColumn(const QList<InboundRow> &rows, const QString &column)
{
    QHash<int, QList<InboundRow>> grouped;
    for (const InboundRow &row : rows)
        grouped[row.fieldInt(column, -1)].append(row);
    return grouped;
}

// An 8-bit reply text: the bytes up to the first zero.
QByteArray replyText(QByteArrayView bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    // Without a zero byte the whole view is kept.
    return (zero < 0 ? bytes : bytes.first(zero)).toByteArray();
}

// Every figure of an order record is a finite number; a record with any other is refused.
bool finiteFigures(const TcommandSendOrder &record)
{
    // Prices, stop levels, profit, swap and commission are all checked; one NaN or infinity
    // refuses the whole record.
    for (const double value : {record.Price_open, record.Price_close, record.value_sl,
                               record.value_tp, record.profit, record.storage, record.comission}) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// UTF-16 little-endian text of at most `units` code units, ending at the first zero unit.
QString readUtf16(ByteReader &reader, int units)
{
    // Reads no more than remains, so a short body yields a shorter text instead of a failed
    // reader. The full span is consumed even when a zero unit comes early.
    const QByteArrayView bytes =
        reader.readBytes(std::min<qsizetype>(reader.remaining(), 2 * units));
    QString text;
    text.reserve(bytes.size() / 2);
    // An odd last byte is read but left out of the text.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        // Low byte first: bytes 0x41, 0x00 give the unit 0x0041.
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
    // Surrounding whitespace is ignored; empty text, text that is not an integer and values beyond
    // the int range all give `def`.
    const int value = fieldText(column).trimmed().toInt(&ok);
    return ok ? value : def;
}

double InboundRow::fieldFloat(const QString &column, double def) const
{
    bool ok = false;
    const double value = fieldText(column).trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" parses but is answered with `def`, like text that does not
    // parse.
    return ok && std::isfinite(value) ? value : def;
}

QDateTime ServerLogDateTime(double days)
{
    // Days since midnight of 30 December 1899 UTC, with the fraction as the time of day: 1.5 gives
    // 31 December 1899 at 12:00.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // A non-finite value gives the start date itself.
    if (!std::isfinite(days))
        return epoch;
    // Rounded to the nearest millisecond.
    return epoch.addMSecs(std::llround(days * 86400000.0));
}

// m_index is a child of this object and is deleted with it; m_clock supplies the current time in
// seconds since the epoch to each tick.
InboundHandlers::InboundHandlers(SourceList &sources, DebugLog *log, QObject *parent)
    : QObject(parent), m_sources(sources), m_log(log), m_index(new InboundIndex(sources, this)),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    // Queued connections and signal spies carry these.
    qRegisterMetaType<TSymbolSource *>();
    qRegisterMetaType<InboundRow>();
}

InboundHandlers::~InboundHandlers() = default;

QList<TFormLogMain> InboundHandlers::takeLogLines()
{
    // Hands over the queued lines and leaves the queue empty, so each line is delivered once; the
    // MaxLogLines cap applies only to lines waiting between two takes.
    return std::exchange(m_logLines, {});
}

void InboundHandlers::log(const QString &text) const
{
    // Without a DebugLog the text is dropped.
    if (m_log)
        m_log->CreateLog(text);
}

bool InboundHandlers::visible(const TUserBridge *user) const
{
    // A null account is never visible; otherwise the account itself answers for the manager in
    // m_viewer.
    return user && user->GetUserInManager(m_viewer.manager);
}

void InboundHandlers::handleMain(const LinkMessage &message)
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
}

void InboundHandlers::handleTick(const LinkMessage &message)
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
}

// ---- code 3 -------------------------------------------------------------------------------

void InboundHandlers::onOrderEvent(const LinkMessage &message)
{
    // The source is looked up before the body is decoded, so an unknown source returns without
    // reading anything.
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    ByteReader reader(message.bytes);
    const TcommandSendOrder record = TcommandSendOrder::decode(reader);
    // A short or malformed record changes nothing.
    if (reader.failed())
        return;
    // Refused before ApplyOrderEvent, so a record with a non-finite figure leaves the model as it
    // was and only its ident is logged.
    if (!finiteFigures(record)) {
        log(QStringLiteral("3 not a number in order ") + QString::number(record.ident_order));
        return;
    }
    // ApplyOrderEvent makes the change to the model; its messages go to the debug log through the
    // lambda.
    const OrderEventResult result = ApplyOrderEvent(*source, record, *m_index, m_nettingScope,
                                                    [this](const QString &text) { log(text); });
    TOrderMainNew *order = result.order;
    // An order that is already marked keeps the operation it was marked with; only an unmarked
    // order that was modified becomes ORDER_MODIFY.
    if (order && result.modified && !isMarkedChanged(order))
        order->typeOperation = ORDER_MODIFY;
    // allPartners asks for every source to be recomputed; otherwise only the tickets the event
    // moved are, and nothing when none moved.
    if (result.allPartners)
        recomputeAllPartners();
    else if (!result.movedTickets.isEmpty())
        recomputePartners(result.movedTickets);
    // An order without an account is not marked, and neither is an account.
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
    // In Full mode the ticket list is ignored and every source is recomputed.
    if (m_partnerMode == PartnerMode::Full) {
        recomputeAllPartners();
        return;
    }
    // An order's partner depends on the pairs that name its ticket and on which orders hold the
    // tickets at their other ends. So when orders of a ticket come, move or go, the answers that
    // can change are those of the orders of that ticket and of the tickets paired with it.
    QList<TOrderMainNew *> affected;
    QSet<TOrderMainNew *> seen;
    // Keeps the first-seen order of the orders and skips repeats, so each order is recomputed once
    // even when it is reached by several tickets.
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
    for (const std::int64_t key : tickets) {
        // The orders that hold the ticket, and the orders whose partner is one of them.
        for (TOrderMainNew *order : m_index->ordersOfTicket(key)) {
            take(order);
            for (TOrderMainNew *referrer : m_sources.PartnersOf(order))
                take(referrer);
        }
        // Then the orders of every ticket paired with this one, in either direction of the pair.
        for (const std::int64_t other : m_index->recipientsOf(key))
            takeTicket(other);
        for (const std::int64_t other : m_index->originsOf(key))
            takeTicket(other);
    }
    for (TOrderMainNew *order : affected)
        order->Init_CL_Order();
}

// ---- code 4 -------------------------------------------------------------------------------

void InboundHandlers::onClearingCopy(const LinkMessage &message)
{
    ByteReader body = message.body();
    // Four 32-bit fields: the source keys of both ends, then the order idents of both ends.
    const qint32 pkSourceSrc = body.readInt32();
    const qint32 pkSourceDst = body.readInt32();
    const qint32 orderSrc = body.readInt32();
    const qint32 orderDst = body.readInt32();
    if (body.failed())
        return;
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    // The pair is stored in the message's source; the index is updated before the recomputation
    // below, so the new pair is already seen there.
    TCompareObject *pair = source->AddCompare(
        TCompareObject::CreateLink(pkSourceSrc, pkSourceDst, orderSrc, orderDst));
    m_index->addPair(*pair);
    // The new pair changes the answers at its two ends only.
    recomputePartners({TicketKey(pair->pk_source_src, pair->pk_order_src),
                       TicketKey(pair->pk_source_dst, pair->pk_order_dst)});

    // The same rule as for order events: an order that is already marked keeps its operation.
    const auto queue = [](TOrderMainNew *order) {
        if (order && !isMarkedChanged(order)) {
            order->typeOperation = ORDER_MODIFY;
            markChanged(order);
        }
    };
    // The first end is looked up in the message's source and the second in the destination source.
    // A destination that is not loaded is skipped entirely; a loaded one is marked even when its
    // order is not found.
    queue(source->GetOrderFromIdentBridge(orderSrc));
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
    // An unknown account, or a state equal to the one held, changes and marks nothing.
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
    // The sub-code, account key and account record are all decoded before any check, so any short
    // body returns here.
    const TUserRecord record = TUserRecord::decode(body);
    if (body.failed())
        return;
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;

    // Sub-code 0 adds an account or updates the one with the same login.
    if (subCode == 0) {
        addAccount(source, pkUser, record);
        return;
    }
    // Every other sub-code finds the account by the record's login, not by the key sent with it.
    TUserBridge *user = source->GetUserLogin(record.login);
    if (!user) {
        // An unknown login still sends the row signal, with no account.
        emit accountRowChanged(source, nullptr);
        return;
    }
    switch (subCode) {
    case 1:
        // The account is removed first, then the list and row signals are sent; the row signal
        // names no account because this one is gone.
        removeAccount(source, user);
        emit accountsChanged(source);
        emit accountRowChanged(source, nullptr);
        return;
    case 2:
    case 3:
        // Sub-codes 2 and 3 change the account only when the viewer sees it; otherwise nothing
        // changes but the row signal is still sent.
        if (!visible(user))
            break;
        user->leverage = record.leverage;
        user->Key_read_only = record.enable_read_only;
        user->group_mt4 = record.group;
        user->name_user = record.name;
        // Runs after group_mt4 has been set from the record.
        user->Synh_PK_GROUP_MT4();
        // 2 marks an update here and elsewhere in this file; addAccount sets 0 for a new account
        // and removeAccount sets 1.
        user->operation_user = 2;
        break;
    case 4:
        // The record's interestrate field carries PL_CLH_Close; a non-finite value leaves the one
        // already known.
        if (std::isfinite(record.interestrate))
            user->PL_CLH_Close = record.interestrate;
        break;
    case 25:
    case 26:
    case 27:
        // Sub-codes 25, 26 and 27 give status_margin 0, 1 and 2.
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
    // The account is built from the record even when a listed one is updated; it then only
    // supplies the values copied over.
    std::unique_ptr<TUserBridge> built = TUserBridge::CreateAPI(record, source);
    const int key = pkUser;
    // Without a key the account is listed at once and its key read with the batch.
    if (key == -1 && m_db)
        queueNotice({LinkCode::AccountEvent, source->PK_SOURCE, -1, record.login});

    // Looked up by login, whether or not the key is known.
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
        // A balance that is no number leaves the one known.
        if (std::isfinite(record.balance))
            user->balance = built->balance;
        // Only the email parameter is taken, and only when the new list has one; the rest of the
        // listed account's parameters are kept.
        const QString email = GetParamValue(built->Listparam, QStringLiteral("email"));
        if (!email.isEmpty())
            SetParamValue(user->Listparam, QStringLiteral("email"), email);
        user->operation_user = 2;
    } else {
        // A new account may keep -1 here until the batch delivers its key.
        built->PK_USER = key;
        user = source->AddUser(std::move(built));
        user->operation_user = 0;
    }
    user->PK_SOURCE = source->PK_SOURCE;
    user->Synh_PK_GROUP_MT4();
    // Both fields are taken from these record fields for new and updated accounts alike.
    user->PK_GROUP_BRIDGE_Dealing = record.send_reports;
    user->AB_Copyer = record.enable_change_password;
    emit accountsChanged(source);
    emit accountRowChanged(source, user);
}

void InboundHandlers::removeAccount(TSource *source, TUserBridge *user)
{
    user->operation_user = 1;
    QList<std::int64_t> tickets;
    // Tickets are collected first, while the account's open and history orders can still be
    // reached.
    for (const auto &order : user->ListOrderUser())
        tickets.append(TicketKey(source->PK_SOURCE, order->IdentOrder));
    for (const auto &order : user->ListOrderHyst())
        tickets.append(TicketKey(source->PK_SOURCE, order->IdentOrder));
    // The list announces the account and its orders before they are freed.
    std::unique_ptr<TUserBridge> removed = source->TakeUser(user);
    // Freed before recomputePartners, so the orders found for these tickets are only those that
    // remain.
    removed.reset();
    recomputePartners(tickets);
}

// ---- code 7 -------------------------------------------------------------------------------

void InboundHandlers::onServerLogLine(const LinkMessage &message)
{
    ByteReader body = message.body();
    // Body layout: 32-bit kind, double day count, 4 bytes skipped, source key, origin source key,
    // then the UTF-16 text.
    const qint32 kind = body.readInt32();
    const double days = body.readDouble();
    body.skip(4);
    const qint32 pkSource = body.readInt32();
    const qint32 pkSourceSrc = body.readInt32();
    if (body.failed())
        return;
    // At most LogTextUnits units; a body shorter than that gives a shorter text.
    QString text = readUtf16(body, LogTextUnits);
    // Everything from the first "%%%" on is dropped.
    const qsizetype mark = text.indexOf(QStringLiteral("%%%"));
    if (mark >= 0)
        text.truncate(mark);

    // The error indicator is raised only for a line the manager can then find on the Log tab,
    // so that leaving the tab can always clear it.
    if (!m_viewer.mainAdmin && m_viewer.logLineVisible && !m_viewer.logLineVisible(text, pkSource))
        return;
    // With the log hidden not even the error signal goes out.
    if (!m_viewer.showLog)
        return;
    // The error signal is sent before the line is queued.
    if (kind == int(LogKind::Error))
        emit serverErrorLogged();
    TFormLogMain line;
    line.type_message = kind;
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
    // Without a database nothing happens: this notice only queues a row read.
    if (!source || !m_db)
        return;
    queueNotice({LinkCode::GroupMt4Changed, source->PK_SOURCE, pkGroup, 0});
}

void InboundHandlers::onConfigRowChanged(const LinkMessage &message)
{
    ByteReader body = message.body();
    const qint32 key = body.readInt32();
    if (body.failed())
        return;
    // For this code PK_Source carries the kind of row, not a source key.
    const int kind = message.PK_Source;
    switch (kind) {
    case RowAccount:
    case RowTemplate:
    case RowDealingGroup:
    case RowGroupMT4:
        if (m_db)
            queueNotice({LinkCode::ConfigRowChanged, kind, key, 0});
        return;
    default:
        // Other kinds are ignored.
        return;
    }
}

void InboundHandlers::queueNotice(const PendingNotice &notice)
{
    // Notices that arrive before the flush runs join the same batch; m_flushQueued keeps it to one
    // queued call per batch.
    m_pending.append(notice);
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    // Queued: runs once the socket read that brought the notice has returned.
    QMetaObject::invokeMethod(this, &InboundHandlers::flushNotices, Qt::QueuedConnection);
}

void InboundHandlers::flushNotices()
{
    // Cleared first, so a notice queued while this flush runs schedules another flush.
    m_flushQueued = false;
    // Taken out at once: notices queued while this runs go to the next batch, not this one.
    const QList<PendingNotice> notices = std::exchange(m_pending, {});
    // Without a database the batch is dropped unread.
    if (notices.isEmpty() || !m_db)
        return;

    // One filter per key column; key-less accounts added by addAccount are asked for by login,
    // configuration rows by key.
    KeyFilter accountKeys{QStringLiteral("PK_USER"), {}};
    KeyFilter accountLogins{QStringLiteral("CUSTACC_ID"), {}};
    KeyFilter templateKeys{QStringLiteral("PK_SHABLON_ACC"), {}};
    KeyFilter dealingKeys{QStringLiteral("PK_GROUP_BRIDGE"), {}};
    KeyFilter groupKeys{QStringLiteral("PK_GROUP_MT4"), {}};
    KeyFilter symbolKeys{QStringLiteral("PK_SYMBOL"), {}};
    for (const PendingNotice &notice : notices) {
        switch (notice.code) {
        case LinkCode::AccountEvent:
            accountLogins.keys.append(notice.login);
            break;
        case LinkCode::GroupMt4Changed:
            groupKeys.keys.append(notice.key);
            break;
        // Any kind other than account, template and dealing group falls to the MT4 group keys;
        // onConfigRowChanged queues only four kinds, so that one is RowGroupMT4.
        case LinkCode::ConfigRowChanged:
            (notice.pkSource == RowAccount       ? accountKeys
             : notice.pkSource == RowTemplate     ? templateKeys
             : notice.pkSource == RowDealingGroup ? dealingKeys
                                                  : groupKeys)
                .keys.append(notice.key);
            break;
        case LinkCode::LastPriceChanged:
            symbolKeys.keys.append(notice.key);
            break;
        default:
            break;
        }
    }
    // A table whose statement failed reads as having no rows: its notices change nothing.
    const auto read = [this](const QString &table, QList<KeyFilter> filters,
                             const QStringList &columns, const QString &orderBy) {
        QList<InboundRow> rows;
        // Filters with no keys are removed, so a table no notice asked about runs no statement.
        filters.removeIf([](const KeyFilter &filter) { return filter.keys.isEmpty(); });
        if (!filters.isEmpty() &&
            !readRowsByKeys(*m_db, table, std::move(filters), columns, orderBy, &rows))
            rows.clear();
        return rows;
    };
    // Accounts asked for by key and by login share one read; the rows are then grouped both ways.
    const QList<InboundRow> accountRows = read(QStringLiteral("USER_BRIDGE"),
                                               {accountKeys, accountLogins}, accountColumns(),
                                               QStringLiteral("PK_USER"));
    const auto accountsByKey = rowsByColumn(accountRows, QStringLiteral("PK_USER"));
    const auto accountsByLogin = rowsByColumn(accountRows, QStringLiteral("CUSTACC_ID"));
    const auto templates = rowsByColumn(read(QStringLiteral("SHABLON_ACC"), {templateKeys},
                                             templateColumns(), QStringLiteral("PK_SHABLON_ACC")),
                                        QStringLiteral("PK_SHABLON_ACC"));
    const auto dealingGroups =
        rowsByColumn(read(QStringLiteral("GROUP_BRIDGE"), {dealingKeys}, dealingGroupColumns(),
                          QStringLiteral("PK_GROUP_BRIDGE")),
                     QStringLiteral("PK_GROUP_BRIDGE"));
    const auto groupsMT4 = rowsByColumn(read(QStringLiteral("GROUP_MT4"), {groupKeys},
                                             groupMT4Columns(), QStringLiteral("PK_GROUP_MT4")),
                                        QStringLiteral("PK_GROUP_MT4"));
    const auto symbols = rowsByColumn(read(QStringLiteral("LAST_PRICE"), {symbolKeys},
                                           symbolColumns(), QStringLiteral("PK_SYMBOL")),
                                      QStringLiteral("PK_SYMBOL"));

    // Applied in the order the notices arrived.
    for (const PendingNotice &notice : notices) {
        switch (notice.code) {
        case LinkCode::AccountEvent: {
            TSource *source = m_sources.GetSourcePK(notice.pkSource);
            TUserBridge *user = source ? source->GetUserLogin(notice.login) : nullptr;
            if (!user)
                break;
            // The login is unique within its source only: the source's row of least key.
            int key = -1;
            // Rows are ordered by PK_USER, so the first row of this source is the one of least
            // key.
            for (const InboundRow &row : accountsByLogin.value(notice.login)) {
                if (row.fieldInt(QStringLiteral("PK_SOURCE"), -1) == source->PK_SOURCE) {
                    key = row.fieldInt(QStringLiteral("PK_USER"), -1);
                    break;
                }
            }
            // -1 (no row of this source, or a failed read) or the same key changes nothing and
            // sends nothing.
            if (key != -1 && key != user->PK_USER) {
                source->SetUserKeys(user, key, user->Login);
                emit accountRowChanged(source, user);
            }
            break;
        }
        case LinkCode::GroupMt4Changed: {
            // At least one row: the first is taken (the key is unique).
            TSource *source = m_sources.GetSourcePK(notice.pkSource);
            const QList<InboundRow> rows = groupsMT4.value(notice.key);
            if (source && !rows.isEmpty())
                emit groupMT4RowChanged(source, notice.key, rows.first());
            break;
        }
        case LinkCode::ConfigRowChanged: {
            const int kind = notice.pkSource;
            if (kind == RowAccount) {
                const QList<InboundRow> rows = accountsByKey.value(notice.key);
                // Exactly one row is required; none, from a missing row or a failed read, changes
                // nothing.
                if (rows.size() != 1)
                    break;
                // Every source is searched, as a configuration notice carries no source.
                for (const auto &source : m_sources.Sources()) {
                    if (TUserBridge *user = source->GetUserPK(notice.key)) {
                        user->UpdateSQL(rows.first());
                        markChanged(user);
                    }
                }
                // Sent even when no source holds an account with that key.
                emit dealingGroupAccountsChanged(notice.key);
                break;
            }
            // The row is handed on whole; the lists that hold these objects apply it.
            const QList<InboundRow> rows = (kind == RowTemplate       ? templates
                                            : kind == RowDealingGroup ? dealingGroups
                                                                      : groupsMT4)
                                               .value(notice.key);
            // A template, dealing-group or MT4 row is applied only when exactly one row came back.
            if (rows.size() == 1)
                emit configRowChanged(kind, notice.key, rows.first());
            break;
        }
        case LinkCode::LastPriceChanged: {
            TSource *source = m_sources.GetSourcePK(notice.pkSource);
            if (!source)
                break;
            const QList<InboundRow> rows = symbols.value(notice.key);
            // The log text gives the count seen: 0 when the row is missing or its read failed.
            if (rows.size() != 1) {
                log(QStringLiteral("24 UniQueryRefresh.RecordCount <> 1 ") +
                    QString::number(rows.size()));
                break;
            }
            // An unknown symbol is created from the row, so this read can add a symbol to the
            // source.
            TSymbolSource *symbol = source->GetSymbol(notice.key);
            if (symbol)
                source->UpdateSymbolFromBaza(symbol, rows.first());
            else
                symbol = source->AddSymbol(TSymbolSource::CreateSQLLast(rows.first()));
            emit lastPriceChanged(source, symbol);
            break;
        }
        default:
            break;
        }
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
    // Recorded before the visibility check, so m_userAnseRisk names even an account the viewer
    // cannot see, while m_stringAnseRisk keeps the last visible answer.
    m_userAnseRisk = pkUser;
    TUserBridge *user = source->GetUserPK(pkUser);
    // An unknown key gives a null account, which is never visible.
    if (!visible(user))
        return;
    m_stringAnseRisk = text;
    emit accountRiskReceived(pkUser, text);
}

void InboundHandlers::onSymbolPrecision(const LinkMessage &message)
{
    // The reply text is only stored in m_stringAnse; no signal is sent, and an empty body gives
    // empty text.
    if (!m_sources.GetSourcePK(message.PK_Source))
        return;
    ByteReader body = message.body();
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
    // The missing login is logged; a hidden account returns without a log line.
    if (!user) {
        log(QStringLiteral("221 tmp_user = nil ") + QString::number(login));
        return;
    }
    if (!visible(user))
        return;
    // The ticket must be among the account's open orders or its history.
    if (!user->GetOrderIdent(ticket) && !user->GetOrderIdentHist(ticket)) {
        log(QStringLiteral("22 tmp_order = nil ") + QString::number(ticket));
        return;
    }
    // Only a signal; the panel itself rereads what it shows.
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
    // Only the source's open orders are searched.
    TOrderMainNew *order = source->GetOrderFromIdentBridge(ticket);
    if (!order) {
        log(QStringLiteral("23 tmp_order = nil ") + QString::number(ticket));
        return;
    }
    // The account is found by the order's IdentUser login; a missing one is not visible and
    // returns.
    TUserBridge *user = source->GetUserLogin(order->IdentUser);
    if (!visible(user))
        return;
    // Read before the order is taken, and the signal goes out while the order still exists.
    const bool pending = order->IsPending();
    emit clearingOrderRemoved(source, ticket, pending);
    std::unique_ptr<TOrderMainNew> removed = user->TakeOrder(order);
    // When the account no longer holds the order, nothing is recomputed or marked.
    if (!removed)
        return;
    removed.reset();
    // Recomputed after the order is freed, so the ticket's remaining orders are seen without it.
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
    if (!m_db) {
        // Logs a count of 0, as flushNotices does when a read finds nothing.
        log(QStringLiteral("24 UniQueryRefresh.RecordCount <> 1 0"));
        return;
    }
    // The symbol key travels in the notice's key field.
    queueNotice({LinkCode::LastPriceChanged, source->PK_SOURCE, pkSymbol, 0});
}

// ---- tick link ----------------------------------------------------------------------------

void InboundHandlers::onTickPrice(const LinkMessage &message)
{
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    // The source is marked and its tick count raised even when the body is malformed or the symbol
    // unknown.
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
    // ApplyTick is given the time from m_clock, and only when it answers true is the symbol
    // marked.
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
    // One non-finite figure drops all four, so an account's figures never mix two messages.
    for (const double figure : {balance, equity, margin, freeMargin}) {
        if (!std::isfinite(figure))
            return;
    }
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    TUserBridge *user = source ? source->GetUserLogin(login) : nullptr;
    if (!user)
        return;
    user->balance = balance;
    user->equity = equity;
    user->margin = margin;
    user->freemargin = freeMargin;
    user->PK_SOURCE = source->PK_SOURCE;
    markChanged(source);
    markChanged(user);
}

void InboundHandlers::onTickHistory(const LinkMessage &message)
{
    // Logged for every reply, before any check.
    log(QStringLiteral("b1 = 12"));
    TSource *source = m_sources.GetSourcePK(message.PK_Source);
    if (!source)
        return;
    ByteReader body = message.body();
    const qint32 pkSymbol = body.readInt32();
    // A malformed key and an unknown symbol both end in tickHistoryFailed.
    TSymbolSource *symbol = body.failed() ? nullptr : source->GetSymbol(pkSymbol);
    if (!symbol) {
        emit tickHistoryFailed(source);
        return;
    }
    QList<TTickSaveRec> records;
    // Room for the whole records the body holds.
    records.reserve(body.remaining() / TTickSaveRec::Size);
    // A trailing partial record is left unread.
    while (body.remaining() >= TTickSaveRec::Size) {
        const TTickSaveRec tick = TTickSaveRec::decode(body);
        // A tick with a non-finite bid or ask is dropped on its own; the rest are kept.
        if (std::isfinite(tick.priceBid) && std::isfinite(tick.priceAsk))
            records.append(tick);
    }
    // A reply replaces what the last one kept.
    symbol->ListTick = KeepTickRecords(records, *symbol);
    emit tickHistoryReceived(source, symbol);
}
