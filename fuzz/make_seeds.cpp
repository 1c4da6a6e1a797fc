// Writes the kept seed corpus of every fuzz target into fuzz/corpus/<target>/: whole messages
// from the encoders for the framers and record decoders, sample texts for the text readers.
// Usage: make_seeds CORPUS_FOLDER
#include "inboundinput.h"

#include "foundation/bytestream.h"
#include "link/wirerecords.h"
#include "model/records.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <limits>

namespace {

// The corpus folder given on the command line. main sets it before any seed writer runs, and every
// target folder is made under it.
QDir g_root;

// The target folder is created if missing, and an existing file is truncated, so a rerun replaces
// seeds. A failed open or short write is only reported, and the other seeds are still written.
void put(const char *target, const char *name, const QByteArray &bytes)
{
    g_root.mkpath(QLatin1String(target));
    QFile file(g_root.filePath(QLatin1String(target) + u'/' + QLatin1String(name)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
}

// A decoder seed: the selector byte, then the record.
QByteArray record(char selector, const QByteArray &bytes)
{
    // fuzz_records picks its decoder with data[0] % 6, so selectors 0 to 5 reach TcommandSend,
    // TcommandSendOrder, tick records, TUserRecord, the precision reply and wire text.
    return QByteArray(1, selector) + bytes;
}

TcommandSendOrder sampleOrder()
{
    TcommandSendOrder order;
    // Header of code OrderEvent, the record's own size and source 3. The order lambda in
    // inboundSeeds rebuilds it and keeps the other sample fields.
    order.head = {LinkCode::OrderEvent, TcommandSendOrder::Size, 3};
    order.pk_order = 1001;
    order.ident_order = 55;
    order.pk_symbol = 7;
    order.value_order = 100;
    order.Price_open = 1.08512;
    order.time_open = 1700000000;
    order.type_order = 1;
    order.login_user = 5001;
    order.profit = -12.5;
    order.Comment = "copied";
    return order;
}

TUserRecord sampleUser()
{
    TUserRecord user;
    user.login = 5001;
    user.group = QStringLiteral("demo-usd");
    user.name = QStringLiteral("Test Holder");
    user.leverage = 100;
    user.email = QStringLiteral("holder@example.org");
    user.balance = 10000;
    user.interestrate = 250.5;
    user.send_reports = 2;
    return user;
}

QByteArray encoded(const TUserRecord &user)
{
    // The encode-and-take that fuzz_records' encodedOf uses, giving the bytes selector 3 decodes.
    ByteWriter writer;
    user.encode(writer);
    return writer.take();
}

// Whole messages for the main and tick framers. Some inputs join several messages, so the framer
// must split a stream, and some end in a partial message.
void framerSeeds()
{
    const QList<TTickSaveRec> ticks{{7, 1.1, 1.2, 1700000000}, {7, 1.1001, 1.2001, 1700000001}};
    put("fuzz_framer_main", "order", sampleOrder().encoded());
    put("fuzz_framer_main", "status-and-shutdown",
        buildSourceStatus(3, 1, 0) + buildServerShutdown());
    put("fuzz_framer_main", "account-event", buildAccountEvent(3, 0, 12, sampleUser()));
    put("fuzz_framer_main", "several",
        buildClearingCopy(3, 4, 1001, 2001) + buildAccountConnection(3, 12, 1) +
            buildGroupMt4Changed(3, 9) + buildConfigRowChanged(101, 5) +
            buildAccountNotice(3, 5001) + buildClearingOrderChanged(3, 5001, 1001) +
            buildClearingOrderRemoved(3, 1001) + buildLastPriceChanged(3, 7));
    put("fuzz_framer_main", "log-line-and-tail",
        buildServerLogLine(0, wireDaysFromUnix(1700000000), 3, 0, QStringLiteral("started")) +
            buildAccountRisk(3, 12, "risk 1").left(10));
    put("fuzz_framer_main", "precision-reply",
        buildPrecisionReply(3, "1,EURUSD,100000,5\r\n2,XAUUSD,100,2\r\n"));
    put("fuzz_framer_tick", "prices",
        buildTickPrice(3, 7, 1.08512, 1.08519) + buildTickPrice(3, 8, 151.2, 151.23));
    put("fuzz_framer_tick", "figures", buildAccountFigures(3, 5001, 10000, 9800, 200, 9600));
    put("fuzz_framer_tick", "history", buildTickHistoryReply(3, 7, ticks));
    // Four bytes after a whole message, too short for a header.
    put("fuzz_framer_tick", "price-and-tail", buildTickPrice(3, 7, 1.1, 1.2) + QByteArray("\x01\0\0\0", 4));
}

void recordSeeds()
{
    put("fuzz_records", "header", record(0, buildHeaderOnly(LinkCode::SymbolPrecision, 3)));
    put("fuzz_records", "order", record(1, sampleOrder().encoded()));
    QByteArray ticks;
    ByteWriter writer;
    // Two records back to back. fuzzTickRecords expects size / Size = 2 whole records, then a
    // decode that must fail on the empty rest.
    TTickSaveRec{7, 1.1, 1.2, 1700000000}.encode(writer);
    TTickSaveRec{7, 1.1001, 1.2002, 1700000003}.encode(writer);
    put("fuzz_records", "ticks", record(2, writer.take()));
    put("fuzz_records", "account", record(3, encoded(sampleUser())));
    // A non-numeric field, a line of empty fields, a bare \r break and a last line with no break,
    // against the checks that each entry has a non-empty symbol without line breaks.
    put("fuzz_records", "precision", record(4, "1,EURUSD,100000,5\r\n2,XAUUSD,100,x\n,,\r3,GBPUSD"));
    // The explicit length 14 keeps the zero byte and what follows it, which a C-string constructor
    // would drop. The text also holds a byte above 0x7f.
    put("fuzz_records", "wire-text", record(5, QByteArray("caf\xe9 name\0rest", 14)));
}

void textSeeds()
{
    put("fuzz_ruledata", "serialised",
        R"(a:2:{s:9:"trade_min";s:3:"0.1";s:10:"monitoring";s:1:"1";})");
    put("fuzz_ruledata", "nested",
        R"(a:2:{s:4:"list";a:1:{i:0;s:6:"XAUUSD";}s:7:"percent";d:2:"50";})");
    put("fuzz_ruledata", "utf8", "a:1:{s:7:\"comment\";s:6:\"caf\xc3\xa9s\";}");
    // A leading "$" line selects the parameter-list form, whose first line fuzz_ruledata checks
    // keeps its "$". The values mix comma and dot decimals.
    put("fuzz_ruledata", "param-list",
        "$\r\nCopyerScalling=2\r\nCopyerRatioValue=1,5\r\nCopyerBalance=0.5\r\n");
    // The last string's declared length of 5 exceeds its one-character value.
    put("fuzz_ruledata", "short-count", R"(a:2:{s:1:"a";s:1:"1";s:1:"b";s:5:"2";})");

    put("fuzz_paramlist", "mixed-breaks",
        QByteArray("\x9a\x99\x99\x99\x99\x99\xf1?") + "Name=a\r\nFlag=on\rNum= 42 \nReal=1,25\r\n");
    // Quotes, a second "=" in a value, an empty name, and a line without "=" that the fuzz loop
    // skips.
    put("fuzz_paramlist", "quotes-and-equals", "Text='quoted' \"x\"\r\nA=b=c\r\n=empty name\r\nnovalue\r\n");
    put("fuzz_paramlist", "tiny-real", QByteArray("\xf1\x68\xe3\x88\xb5\xf8\xe4>") + "x=1E-0006\r\n");

    put("fuzz_symbolfile", "lmax", "Symbols of LMAX\r\n1,LMAXONLY,100000,5\r\n;1,COMMENTED,1,1\r\n");
    put("fuzz_symbolfile", "short-lines", "header\n3,EURUSD\n\nGBPUSD\n7,XAUUSD,100,2,extra\r");
    // Non-numeric fields, a negative first field and blanks around fields.
    put("fuzz_symbolfile", "bad-numbers", "h\rx,USDJPY,big,99\r-1,  AUDUSD , 1000 , 3 \r");

    put("fuzz_configini", "full",
        "IP_SERVER_BRIDGE=10.0.0.5\r\nIP_SERVER_BAZA=10.0.0.6\r\n"
        "PORT_SERVER_BRIDGE=4000\r\nPORT_SERVER_BRIDGE_TICK=4001\r\nAutoCorrect=on\r\n");
    put("fuzz_configini", "bad-ports",
        "IP_SERVER_BRIDGE=bridge.local\nPORT_SERVER_BRIDGE=abc\nPORT_SERVER_BRIDGE_TICK=70000\n");
    put("fuzz_configini", "database-keys",
        "PORT_SERVER_BRIDGE=5000\nDB_DRIVER=QSQLITE\nDB_NAME=demo.db\n--config x.ini --user m");
}

// Runs of messages for the handlers (fuzz_inbound): the model's keys are those the target loads
// (sources 1 to 3, symbols 11 to 13, logins 5001, 5002, 9001 and 7001, tickets 1 to 4, 51, 61)
// and the database's rows it seeds (symbols 11 to 15, accounts 100, 101, 300, 301).
void inboundSeeds()
{
    // NaN and infinity go into prices, profits, balances and times to test how the handlers treat
    // non-finite numbers.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each message becomes one input step. after carries InboundFlush or InboundRefresh.
    const auto main = [](const QByteArray &message, quint8 after = 0) {
        return inboundStep(false, message, after);
    };
    const auto tick = [](const QByteArray &message, quint8 after = 0) {
        return inboundStep(true, message, after);
    };
    // Starts from sampleOrder. inboundStep writes index 0 for a source key missing from
    // InboundSourceKeys, so only listed keys survive as given.
    const auto order = [](int pkSource, int op, int ticket, int login, int symbol, int type,
                          double open, double profit) {
        TcommandSendOrder record = sampleOrder();
        record.head = {LinkCode::OrderEvent, TcommandSendOrder::Size, pkSource};
        record.ident_oper = op;
        record.ident_order = ticket;
        record.login_user = login;
        record.pk_symbol = symbol;
        record.type_order = type;
        record.Price_open = open;
        record.profit = profit;
        return record.encoded();
    };

    // The same symbol is priced again with a NaN, with refresh rounds in between.
    put("fuzz_inbound", "ticks", tick(buildTickPrice(1, 11, 1.2, 1.2002), InboundRefresh) +
                                     tick(buildTickPrice(1, 11, nan, 1.2002)) +
                                     tick(buildTickPrice(1, 11, nan, 1.2002), InboundRefresh) +
                                     tick(buildTickPrice(3, 13, 151.765, inf)) +
                                     tick(buildTickPrice(2, 12, -1, 0), InboundRefresh));
    put("fuzz_inbound", "orders",
        main(order(1, 0, 7, 5001, 11, 1, 1.1, 5)) + main(order(1, 2, 7, 5001, 11, 1, 1.1, nan)) +
            main(order(1, 1, 1, 5001, 11, 1, inf, 0), InboundRefresh) +
            main(order(3, 0, 62, 7001, 11, 0, 1.1, 0)) + main(buildClearingCopy(1, 3, 7, 62)) +
            main(buildClearingOrderChanged(1, 5001, 7)) +
            main(buildClearingOrderRemoved(1, 1), InboundRefresh) +
            main(buildClearingOrderRemoved(3, 61)) + tick(buildTickPrice(1, 11, 1.3, 1.3002)));
    TUserRecord user = sampleUser();
    // Login 6001 is none of the model's logins and carries a NaN balance. The known account 5001
    // carries a negative infinite interest rate.
    user.login = 6001;
    user.group = QStringLiteral("real");
    user.balance = nan;
    TUserRecord known = sampleUser();
    known.login = 5001;
    known.interestrate = -inf;
    put("fuzz_inbound", "accounts",
        main(buildAccountEvent(1, 0, -1, user)) + main(buildAccountEvent(1, 2, 100, known)) +
            main(buildAccountEvent(1, 4, 100, known), InboundFlush) +
            tick(buildAccountFigures(1, 5001, inf, 1, 1, 1)) +
            tick(buildAccountFigures(1, 5002, 10, 11, 1, 10), InboundRefresh) +
            main(buildAccountConnection(1, 100, 1)) + main(buildAccountEvent(1, 1, 100, known)) +
            tick(buildTickPrice(1, 11, 1.21, 1.2102), InboundRefresh));
    // Symbols 14 and 15 are only database rows. Codes 100 to 104 put row kinds in the source
    // field, as InboundSourceKeys lists them.
    put("fuzz_inbound", "notices",
        main(buildLastPriceChanged(1, 12)) + main(buildLastPriceChanged(1, 13)) +
            main(buildLastPriceChanged(2, 14)) + main(buildLastPriceChanged(3, 15)) +
            main(buildConfigRowChanged(100, 100)) + main(buildConfigRowChanged(101, 1)) +
            main(buildConfigRowChanged(102, 1)) + main(buildConfigRowChanged(104, 7)) +
            main(buildGroupMt4Changed(1, 7), InboundFlush) +
            tick(buildTickPrice(1, 12, 1.3, 1.3002), InboundRefresh));
    // A NaN inside a history reply, "%" signs and a NaN time in log lines, and digit counts of 400
    // and -3.
    put("fuzz_inbound", "history-log-risk",
        tick(buildTickHistoryReply(1, 11,
                                   {{11, 1.1, 1.2, 1}, {11, nan, 1.2, 2}, {11, 1.2, 1.3, 3}})) +
            main(buildServerLogLine(3, wireDaysFromUnix(1700000000), 1, 0,
                                    QStringLiteral("error %%% tail"))) +
            main(buildServerLogLine(0, nan, 1, 0, QStringLiteral("odd time"))) +
            main(buildAccountRisk(1, 100, "risk text")) +
            main(buildPrecisionReply(1, "1,EURUSD,100000,400\r\n2,GBPUSD,100000,-3\r\n")) +
            main(buildAccountNotice(1, 5001)));
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument is needed, or the exit code is 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds CORPUS_FOLDER\n");
        return 2;
    }
    // argv is in the local 8-bit encoding.
    g_root = QDir(QString::fromLocal8Bit(argv[1]));
    framerSeeds();
    recordSeeds();
    textSeeds();
    inboundSeeds();
    return 0;
}
