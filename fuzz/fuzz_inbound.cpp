// The session's handlers applying main-link and tick-link messages to a loaded model: sources,
// symbols, accounts, open and closed orders and a clearing pair, with a scratch SQLite database
// whose rows the notices (codes 6, 9, 10, 24) read back, some of them hostile
// (non-finite figures, digits far out of range, duplicate keys).
//
// The input is a run of messages (inboundinput.h); the top bit of its first byte also makes the
// viewer the main administrator. Besides not crashing, the model must stay sound: no price or
// figure that arrived is other than finite, digits in range, every changed object the feed hands
// out still alive.
#include "fuzzcheck.h"
#include "inboundinput.h"

#include "database/dbconfig.h"
#include "database/dbquery.h"
#include "database/dbsession.h"
#include "foundation/bytestream.h"
#include "foundation/managerlog.h"
#include "link/bridgelink.h"
#include "link/debuglog.h"
#include "link/wirerecords.h"
#include "model/compare.h"
#include "model/groupserver.h"
#include "model/order.h"
#include "model/refreshcycle.h"
#include "model/source.h"
#include "model/symbol.h"
#include "model/user.h"
#include "session/inbound.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// Keys of the three sources that Model builds; the order records and clearing copies in the
// constructor address them by these values.
constexpr int Server = 1;   // MT4 server
constexpr int Terminal = 2; // MT4 terminal
constexpr int Clearing = 3; // FIX clearing venue

// Group directory for the server source. It maps "real" to 7 and "hidden" to 8 both ways, giving
// -1 for any other name and an empty name for any other key. Only group 7 is used for the viewing
// manager, every group is shown, and no group has user parameters.
class Groups final : public GroupMT4Directory
{
public:
    int GroupKey(const QString &name) const override
    {
        return name == QLatin1String("real") ? 7 : name == QLatin1String("hidden") ? 8 : -1;
    }
    QString GroupName(int pk) const override
    {
        return pk == 7 ? QStringLiteral("real") : pk == 8 ? QStringLiteral("hidden") : QString();
    }
    std::optional<bool> UseForManager(int pk, const ViewingManager &) const override
    {
        // Account 100 (login 5001) sits in group 7 and account 101 (login 5002) in group 8, so of
        // the two server accounts only the first passes this test.
        return pk == 7;
    }
    std::optional<bool> Show(int) const override { return true; }
    std::optional<QStringList> UserParams(int) const override { return QStringList(); }
};

// The rows the notices read back. Column types are left to SQLite, so texts such as "nan" and
// reals such as 1e999 (infinity) arrive as they would from a careless writer.
const char *const Schema[] = {
    "CREATE TABLE LAST_PRICE (PK_SYMBOL, PK_SOURCE, PRODUCT_ID, DIGITS, VALUE_CONTRACT, "
    "TYPE_TRADE, NAME_GROUP, PARAM_CONTROL)",
    "INSERT INTO LAST_PRICE VALUES (11, 1, 'EURUSD', 5, 100000, 0, 'Forex', "
    "'MinLot=0.01\r\nSLTP_Level=10')",
    "INSERT INTO LAST_PRICE VALUES (12, 1, 'GBPUSD', 400, 'nan', 0, 'Forex', 'MinLot=inf')",
    "INSERT INTO LAST_PRICE VALUES (13, 1, 'USDJPY', -7, 1e999, 2, 'Forex', "
    "'MinLot=nan\r\nMaxLot=-inf\r\ntick_value=1e400')",
    "INSERT INTO LAST_PRICE VALUES (14, 2, 'XAUUSD', 2147483647, -1e999, 2, '', '')",
    "INSERT INTO LAST_PRICE VALUES (15, 3, 'EURUSD', 5, 100000, 2, '', '')",
    "INSERT INTO LAST_PRICE VALUES (15, 3, 'EURUSD.dup', 5, 100000, 2, '', '')",
    "CREATE TABLE USER_BRIDGE (PK_USER, CUSTACC_ID, PK_SOURCE, NAME_USER, PARAM_USER, "
    "DATE_CREATED, ACCT_CCY, LEVERAGE, AB_COPYER, TYPE_DELTA_GROUP, PK_GROUP_MT4, "
    "PK_GROUP_BRIDGE_DEALING, ACTIVE_TERMINAL, COLOR_GRID, BALANCE, EQUITY, FREEMRG, MARGIN, "
    "DEPOSIT, PL_CLH_CLOSE, COMMENT_USER, BLOCK_FOR_MARGIN)",
    "INSERT INTO USER_BRIDGE VALUES (100, 5001, 1, 'Client', 'email=a@b.c', 0, 'USD', 100, 0, 0, "
    "7, 0, 0, 0, 'NaN', 1e999, '-inf', 'nan', 1e400, 'nan', '', 0)",
    "INSERT INTO USER_BRIDGE VALUES (101, 5002, 1, 'Hidden', '', 0, 'USD', 100, 1, 0, 8, 0, 0, "
    "0, 1000, 1000, 1000, 0, 0, 0, '', 0)",
    "INSERT INTO USER_BRIDGE VALUES (300, 6001, 1, 'New', '', 0, 'USD', 100, 0, 0, 7, 0, 0, 0, "
    "5, 5, 5, 0, 0, 0, '', 0)",
    "INSERT INTO USER_BRIDGE VALUES (301, 6001, 1, 'New twice', '', 0, 'USD', 100, 0, 0, 7, 0, "
    "0, 0, 5, 5, 5, 0, 0, 0, '', 0)",
    "CREATE TABLE SHABLON_ACC (PK_SHABLON_ACC, NAME_SHABLON_ACC, PARAM_SHABLON, ENABLE)",
    "INSERT INTO SHABLON_ACC VALUES (1, 'default', 'Leverage=nan', 1)",
    "CREATE TABLE GROUP_BRIDGE (PK_GROUP_BRIDGE, NAME_GROUP_BRIDGE, PARAM_GROUP_BRIDGE, "
    "ENABLE_GROUP, PK_SHABLON)",
    "INSERT INTO GROUP_BRIDGE VALUES (1, 'dealing', '', 1, 1)",
    "CREATE TABLE GROUP_MT4 (PK_GROUP_MT4, PK_SOURCE, NAME_GROUP_MT4, PARAM_GROUP_SERVER, "
    "PARAM_GROUP_USER)",
    "INSERT INTO GROUP_MT4 VALUES (7, 1, 'real', '', 'manager_view_dealer=on')",
    "INSERT INTO GROUP_MT4 VALUES (8, 1, 'hidden', '', '')",
};

// The scratch database is shared by every run of the process. logDir is declared before session,
// so the folder exists before the session opens a file inside it.
struct Database
{
    QTemporaryDir logDir; // the database file and manager.log
    std::unique_ptr<DbSession> session;
};

// Built on first use, which LLVMFuzzerInitialize forces before any run. It is never freed, so the
// file, the log and the seeded rows last for the whole process, and each run reads the same rows.
Database &database()
{
    static Database *db = [] {
        auto *made = new Database;
        // The manager log is pointed into the temporary folder before anything can write to it.
        ManagerLog::setPath(made->logDir.filePath(QStringLiteral("manager.log")));
        DbConfig config;
        config.driver = QStringLiteral("QSQLITE");
        // The session opens only a file that exists: an empty one becomes the database.
        config.databaseName = made->logDir.filePath(QStringLiteral("bridge.sqlite"));
        // Creating and closing the file leaves it empty but present, which is enough for the
        // session to open it.
        QFile file(config.databaseName);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        file.close();
        made->session = std::make_unique<DbSession>(config);
        FUZZ_CHECK(made->session->open());
        // Statements run in the array's order, so each table exists before its rows are inserted.
        // The tables declare no keys, so both rows with PK_SYMBOL 15 are stored. Any failing
        // statement stops the fuzzer instead of running with partial data.
        for (const char *statement : Schema) {
            DbQuery query(*made->session, QString::fromLatin1(statement));
            FUZZ_CHECK(ExecQuery(query));
        }
        return made;
    }();
    return *db;
}

// Ownership moves into the source; the pointer returned is the one the source keeps. The tick at
// time 1 gives the symbol a starting bid and ask before any input arrives.
TSymbolSource *addSymbol(TSource &source, int pk, const char *name, int digits, double bid,
                         double ask)
{
    auto symbol = std::make_unique<TSymbolSource>();
    symbol->PK_SymbolSource = pk;
    symbol->PK_SOURCE = source.PK_SOURCE;
    symbol->Name_many = QString::fromLatin1(name);
    symbol->SetDigits(digits);
    TSymbolSource *added = source.AddSymbol(std::move(symbol));
    source.ApplyTick(pk, bid, ask, 1);
    return added;
}

// The balance starts at 1000, so checkModel's finite check on it holds before any message changes
// the account.
TUserBridge *addAccount(TSource &source, int pk, int login, int group)
{
    auto user = std::make_unique<TUserBridge>();
    user->PK_USER = pk;
    user->Login = login;
    user->PK_GROUP_MT4 = group;
    user->PK_SOURCE = source.PK_SOURCE;
    user->balance = 1000;
    return source.AddUser(std::move(user));
}

// Encodes one order event. The head's length is the record's fixed size, and volume and open time
// are the same for every order, so the callers choose only operation, ticket, login, symbol, side
// and open price.
QByteArray orderRecord(int pkSource, TOperationOrder op, int ticket, int login, int symbol,
                       TTypeOrderBridge type, double open)
{
    TcommandSendOrder record;
    record.head = {LinkCode::OrderEvent, qint32(TcommandSendOrder::Size), pkSource};
    record.ident_oper = op;
    record.ident_order = ticket;
    record.pk_symbol = symbol;
    record.value_order = 100000;
    record.Price_open = open;
    record.time_open = 1700000000;
    record.type_order = type;
    record.login_user = login;
    return record.encoded();
}

// Reads only the head from the front of the bytes and wraps the whole buffer, head included. The
// message's code, length and source therefore come from the head as written, even when that length
// disagrees with the buffer.
LinkMessage messageOf(const QByteArray &bytes)
{
    ByteReader reader(bytes);
    const TcommandSend head = TcommandSend::decode(reader);
    return LinkMessage{head.kod_command, head.length_command, head.PK_Source, bytes};
}

// The loaded model of one run.
struct Model
{
    Groups groups;
    SourceList list;
    DebugLog log;
    std::unique_ptr<InboundHandlers> handlers;
    std::unique_ptr<RefreshCycle> refresh;

    // Each of the three sources gets the same symbols 11, 12 and 13, with USDJPY at 3 digits, and
    // only the server gets the group directory. The terminal's account login 9001 is the same
    // value as its login_MT4 parameter.
    explicit Model(bool mainAdmin)
    {
        TSource *server = list.AddSource(
            std::make_unique<TSource>(Server, "MT4 one", QStringList{"SOURCE=MT4_SERVER"}));
        TSource *terminal = list.AddSource(std::make_unique<TSource>(
            Terminal, "Cover", QStringList{"SOURCE=MT4_TERMINAL", "login_MT4=9001"}));
        TSource *clearing =
            list.AddSource(std::make_unique<TSource>(Clearing, "LMAX", QStringList{"SOURCE=LMAX"}));
        server->SetGroupsMT4(&groups);
        for (TSource *source : {server, terminal, clearing}) {
            addSymbol(*source, 11, "EURUSD", 5, 1.1, 1.1002);
            addSymbol(*source, 12, "GBPUSD", 5, 1.3, 1.3002);
            addSymbol(*source, 13, "USDJPY", 3, 150.0, 150.02);
        }
        addAccount(*server, 100, 5001, 7);
        addAccount(*server, 101, 5002, 8);
        addAccount(*terminal, 200, 9001, 0);
        addAccount(*clearing, 400, 7001, 0);

        // The handlers are made only after every source, symbol and account exists, and they share
        // the one scratch database across runs.
        handlers = std::make_unique<InboundHandlers>(list, &log);
        handlers->setDatabase(database().session.get());
        // The clock is fixed at 1700000500, 500 seconds after the open time 1700000000 of every
        // seeded order, so time-based results repeat from run to run.
        handlers->setClock([] { return std::int64_t(1700000500); });
        InboundViewer viewer;
        viewer.manager.name = QStringLiteral("dealer");
        // Both the viewer flag and the manager's ShowAdmin follow the input's top bit.
        viewer.mainAdmin = mainAdmin;
        viewer.manager.ShowAdmin = mainAdmin;
        handlers->setViewer(viewer);
        // The refresh cycle reads the same source list the handlers change.
        refresh = std::make_unique<RefreshCycle>(list);

        // Open and closed orders on both sides of a clearing pair.
        const auto apply = [this](const QByteArray &bytes) {
            handlers->handleMain(messageOf(bytes));
        };
        apply(orderRecord(Server, ORDER_CREATE, 1, 5001, 11, ORDER_BUY_BRIDGE, 1.1));
        apply(orderRecord(Server, ORDER_CREATE, 2, 5001, 13, ORDER_SELL_BRIDGE, 150.1));
        apply(orderRecord(Server, ORDER_CREATE, 3, 5002, 12, ORDER_BUY_LIMIT_BRIDGE, 1.2));
        // Ticket 4 is created and then closed by the next record, so the model starts with one
        // closed order as well as open ones.
        apply(orderRecord(Server, ORDER_CREATE, 4, 5001, 12, ORDER_SELL_BRIDGE, 1.31));
        apply(orderRecord(Server, ORDER_CLOSE, 4, 5001, 12, ORDER_SELL_BRIDGE, 1.31));
        apply(orderRecord(Terminal, ORDER_CREATE, 51, 9001, 11, ORDER_SELL_BRIDGE, 1.1));
        apply(orderRecord(Clearing, ORDER_CREATE, 61, 7001, 11, ORDER_SELL_BRIDGE, 1.1));
        // Server ticket 1 is paired with clearing ticket 61, and server ticket 2 with terminal
        // ticket 51; both orders of each pair were created just above.
        apply(buildClearingCopy(Server, Clearing, 1, 61));
        apply(buildClearingCopy(Server, Terminal, 2, 51));
        // One refresh cycle runs over the seeded orders before the input's messages are applied.
        refresh->runOnce();
    }
};

void checkFinite(double value)
{
    FUZZ_CHECK(std::isfinite(value));
}

// What must hold after any run: figures finite, digits in range, every listed object readable.
void checkModel(Model &model)
{
    for (const auto &source : model.list.Sources()) {
        for (const auto &symbol : source->ListSymbol()) {
            checkFinite(symbol->value_1);
            checkFinite(symbol->value_2);
            checkFinite(symbol->val_contract);
            // Digits must lie between 0 and MaxDigits even though the seeded rows hold 400, -7 and
            // 2147483647.
            FUZZ_CHECK(symbol->count_decimal >= 0 &&
                       symbol->count_decimal <= TInfoParaChar::MaxDigits);
            // The rounding lever must stay positive.
            FUZZ_CHECK(symbol->Lever_round > 0);
            for (const TTickSaveRec &tick : symbol->ListTick) {
                checkFinite(tick.priceBid);
                checkFinite(tick.priceAsk);
            }
        }
        for (const auto &user : source->ListUser()) {
            // What arrives is checked; sums derived from absurd but finite prices may still
            // overflow, and are not.
            for (const double figure : {user->balance, user->margin, user->PL_CLH_Close})
                checkFinite(figure);
            // Both the open list and the history list are walked, so the closed ticket 4 is
            // checked too.
            for (const auto *orders : {&user->ListOrderUser(), &user->ListOrderHyst()}) {
                for (const auto &order : *orders) {
                    for (const double figure : {order->PriceOpen, order->PriceClose, order->ValueSL,
                                                order->ValueTP, order->Comission, order->storage})
                        checkFinite(figure);
                }
            }
        }
    }
}

} // namespace

// The application object is static, so it lives across all runs. The database is built here once
// rather than inside the first run.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    database();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ByteReader input(fuzzBytes(data, size));
    // The first byte still belongs to the input reader, so it also serves as the first message's
    // pick; only its top bit is read here, and an empty input gives a viewer who is not the main
    // administrator.
    const bool mainAdmin = size > 0 && (data[0] & 0x80) != 0;
    Model model(mainAdmin);
    // The feed's batches hand out pointers: reading each one finds a freed object at once.
    QObject::connect(model.refresh.get(), &RefreshCycle::refreshed, [](const ChangeBatch &batch) {
        for (const TUserBridge *user : batch.accounts)
            checkFinite(user->balance);
        for (const TOrderMainNew *order : batch.orders)
            checkFinite(order->PriceOpen);
        for (const ChangedSymbol &changed : batch.symbols)
            checkFinite(changed.symbol->value_1);
    });

    // Each message needs five leading bytes: pick, source pick, flags and a two-byte length. A
    // shorter tail ends the loop unread.
    while (input.remaining() >= 5) {
        const quint8 pick = quint8(input.readBytes(1).front());
        const quint8 sourcePick = quint8(input.readBytes(1).front());
        const quint8 after = quint8(input.readBytes(1).front());
        const QByteArrayView lengthBytes = input.readBytes(2);
        // The length is little-endian: bytes 0x10 0x01 give 272, taken modulo InboundMaxBody + 1.
        // If fewer bytes remain than wanted, the body is cut to what is left, so the last message
        // may be shorter than asked.
        const qsizetype wanted =
            (quint8(lengthBytes[0]) | (quint8(lengthBytes[1]) << 8)) % (InboundMaxBody + 1);
        const QByteArrayView body = input.readBytes(std::min(wanted, input.remaining()));

        // The low bit of pick chooses the tick or main link, and the other seven bits index that
        // link's code table modulo its size. For example, pick 0x07 means tick, with index 3
        // modulo the table size.
        const bool tick = (pick & 1) != 0;
        const qint32 code = tick ? InboundTickCodes[(pick >> 1) % std::size(InboundTickCodes)]
                                 : InboundMainCodes[(pick >> 1) % std::size(InboundMainCodes)];
        const qint32 pkSource = InboundSourceKeys[sourcePick % std::size(InboundSourceKeys)];
        // The head's length counts the head plus the body, so it matches the bytes actually
        // written.
        ByteWriter writer = startMessage(code, qint32(TcommandSend::Size + body.size()), pkSource);
        writer.writeBytes(body);
        const QByteArray bytes = writer.take();
        const LinkMessage message = messageOf(bytes);
        if (tick)
            model.handlers->handleTick(message);
        else
            model.handlers->handleMain(message);

        // The flags let the input choose where notice flushes and refresh cycles fall between
        // messages.
        if (after & InboundFlush)
            model.handlers->flushNotices();
        if (after & InboundRefresh)
            model.refresh->runOnce();
    }
    // A final flush and refresh always run, whatever the flags asked for, so checkModel sees the
    // results of every message.
    model.handlers->flushNotices();
    // The queued flush of the notices, with nothing left to read.
    QCoreApplication::sendPostedEvents();
    // This last cycle also sends its batch through the connected check, so objects changed by the
    // final messages are read once more.
    model.refresh->runOnce();
    checkModel(model);
    return 0;
}
