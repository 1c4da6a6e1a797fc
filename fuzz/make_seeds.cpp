// Writes the kept seed corpus of every fuzz target into fuzz/corpus/<target>/: whole messages
// from the encoders for the framers and record decoders, sample texts for the text readers.
// Usage: make_seeds CORPUS_FOLDER
#include "foundation/bytestream.h"
#include "link/wirerecords.h"
#include "model/records.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

QDir g_root;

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
    return QByteArray(1, selector) + bytes;
}

TcommandSendOrder sampleOrder()
{
    TcommandSendOrder order;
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
    ByteWriter writer;
    user.encode(writer);
    return writer.take();
}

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
    put("fuzz_framer_tick", "price-and-tail", buildTickPrice(3, 7, 1.1, 1.2) + QByteArray("\x01\0\0\0", 4));
}

void recordSeeds()
{
    put("fuzz_records", "header", record(0, buildHeaderOnly(LinkCode::SymbolPrecision, 3)));
    put("fuzz_records", "order", record(1, sampleOrder().encoded()));
    QByteArray ticks;
    ByteWriter writer;
    TTickSaveRec{7, 1.1, 1.2, 1700000000}.encode(writer);
    TTickSaveRec{7, 1.1001, 1.2002, 1700000003}.encode(writer);
    put("fuzz_records", "ticks", record(2, writer.take()));
    put("fuzz_records", "account", record(3, encoded(sampleUser())));
    put("fuzz_records", "precision", record(4, "1,EURUSD,100000,5\r\n2,XAUUSD,100,x\n,,\r3,GBPUSD"));
    put("fuzz_records", "wire-text", record(5, QByteArray("caf\xe9 name\0rest", 14)));
}

void textSeeds()
{
    put("fuzz_ruledata", "serialised",
        R"(a:2:{s:9:"trade_min";s:3:"0.1";s:10:"monitoring";s:1:"1";})");
    put("fuzz_ruledata", "nested",
        R"(a:2:{s:4:"list";a:1:{i:0;s:6:"XAUUSD";}s:7:"percent";d:2:"50";})");
    put("fuzz_ruledata", "utf8", "a:1:{s:7:\"comment\";s:6:\"caf\xc3\xa9s\";}");
    put("fuzz_ruledata", "param-list",
        "$\r\nCopyerScalling=2\r\nCopyerRatioValue=1,5\r\nCopyerBalance=0.5\r\n");
    put("fuzz_ruledata", "short-count", R"(a:2:{s:1:"a";s:1:"1";s:1:"b";s:5:"2";})");

    put("fuzz_paramlist", "mixed-breaks",
        QByteArray("\x9a\x99\x99\x99\x99\x99\xf1?") + "Name=a\r\nFlag=on\rNum= 42 \nReal=1,25\r\n");
    put("fuzz_paramlist", "quotes-and-equals", "Text='quoted' \"x\"\r\nA=b=c\r\n=empty name\r\nnovalue\r\n");
    put("fuzz_paramlist", "tiny-real", QByteArray("\xf1\x68\xe3\x88\xb5\xf8\xe4>") + "x=1E-0006\r\n");

    put("fuzz_symbolfile", "lmax", "Symbols of LMAX\r\n1,LMAXONLY,100000,5\r\n;1,COMMENTED,1,1\r\n");
    put("fuzz_symbolfile", "short-lines", "header\n3,EURUSD\n\nGBPUSD\n7,XAUUSD,100,2,extra\r");
    put("fuzz_symbolfile", "bad-numbers", "h\rx,USDJPY,big,99\r-1,  AUDUSD , 1000 , 3 \r");

    put("fuzz_configini", "full",
        "IP_SERVER_BRIDGE=10.0.0.5\r\nIP_SERVER_BAZA=10.0.0.6\r\n"
        "PORT_SERVER_BRIDGE=4000\r\nPORT_SERVER_BRIDGE_TICK=4001\r\nAutoCorrect=on\r\n");
    put("fuzz_configini", "bad-ports",
        "IP_SERVER_BRIDGE=bridge.local\nPORT_SERVER_BRIDGE=abc\nPORT_SERVER_BRIDGE_TICK=70000\n");
    put("fuzz_configini", "database-keys",
        "PORT_SERVER_BRIDGE=5000\nDB_DRIVER=QSQLITE\nDB_NAME=demo.db\n--config x.ini --user m");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds CORPUS_FOLDER\n");
        return 2;
    }
    g_root = QDir(QString::fromLocal8Bit(argv[1]));
    framerSeeds();
    recordSeeds();
    textSeeds();
    return 0;
}
