/*
 * Checks how TickQuery sends a tick-history request through BridgeCommands and then matches later
 * replies and failures against that request. Each test builds a source with symbols, a
 * RecordingSender that captures the bytes sent on the main link and on the tick link, and a
 * TickQuery. send() has to come first, because acceptReply and acceptFailure refuse while nothing
 * is outstanding. A sent request clears the tick records of every symbol of the source and resets
 * the source's load window. A refusal at any check leaves the query with nothing outstanding.
 */
#include "session/tickactions.h"

#include "foundation/bytestream.h"
#include "link/outbound.h"
#include "model/source.h"
#include "model/symbol.h"
#include "support/recordingsender.h"

#include <QTest>

#include <memory>

namespace {

// Builds a five-digit symbol keyed to the given source and hands ownership to the source. It
// returns the pointer the source keeps, so the source must outlive every use of it.
TSymbolSource *addSymbol(TSource &source, int pk, const QString &name)
{
    auto symbol = std::make_unique<TSymbolSource>();
    symbol->PK_SymbolSource = pk;
    symbol->PK_SOURCE = source.PK_SOURCE;
    symbol->Name_many = name;
    symbol->SetDigits(5);
    return source.AddSymbol(std::move(symbol));
}

// Splits a captured message into 32-bit integers, read by ByteReader in order. A tail shorter than
// four bytes is dropped, so a 24-byte message gives six values.
QList<qint32> ints(const QByteArray &message)
{
    QList<qint32> values;
    ByteReader reader(message);
    while (reader.remaining() >= 4)
        values.append(reader.readInt32());
    return values;
}

// Both links up: main first and tick second, the same order the refusals rows pass as {mainUp,
// tickUp}.
constexpr TickLinkState BothUp{true, true};

} // namespace

class TestTickActions final : public QObject
{
    Q_OBJECT

private slots:
    void sendsTheWindowOnTheTickLink();
    void refusals_data();
    void refusals();
    void replyMatching_data();
    void replyMatching();
    void answeredRequestTakesNoSecondReply();
    void failureMatchesTheAskedSource();
};

void TestTickActions::sendsTheWindowOnTheTickLink()
{
    TSource source(7, QStringLiteral("LP"));
    TSymbolSource *eurusd = addSymbol(source, 70, QStringLiteral("EURUSD"));
    TSymbolSource *gbpusd = addSymbol(source, 71, QStringLiteral("GBPUSD"));
    eurusd->ListTick = {{70, 1.1, 1.2, 5}};
    gbpusd->ListTick = {{71, 1.3, 1.4, 5}};
    RecordingSender sender;
    BridgeCommands commands(sender);
    TickQuery query;

    // 12:00:00 with a period of 1 minute: 11:59:00 to 12:01:00.
    const qint64 noon = 43200;
    // The window is 43200 - 60 = 43140 to 43200 + 60 = 43260. The message carries source 7 and
    // symbol 70 ahead of the window, and nothing goes to the main link.
    QCOMPARE(query.send(commands, BothUp, &source, eurusd, noon, 60), TickRequestResult::Sent);
    QVERIFY(sender.main.isEmpty());
    QCOMPARE(sender.tick.size(), 1);
    QCOMPARE(ints(sender.tick.first()), (QList<qint32>{12, 24, 7, 70, 43140, 43260}));
    QVERIFY(query.outstanding());
    QCOMPARE(query.request().from(), 43140);
    QCOMPARE(query.request().to(), 43260);
    // Every symbol of the source lets go of the last reply; the load window starts over.
    QVERIFY(eurusd->ListTick.isEmpty());
    QVERIFY(gbpusd->ListTick.isEmpty());
    // The load window goes back to its empty starting range: the start is the int maximum and the
    // finish is its negative.
    QCOMPARE(source.time_load_start_Glob, 2147483647);
    QCOMPARE(source.time_load_finish_Glob, -2147483647);
}

void TestTickActions::refusals_data()
{
    QTest::addColumn<bool>("mainUp");
    QTest::addColumn<bool>("tickUp");
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<int>("symbolKind"); // 0 none, 1 the source's, 2 another source's
    QTest::addColumn<bool>("linkRefuses");
    QTest::addColumn<int>("result");

    // Each row breaks exactly one condition, so the returned code names that condition. A symbol
    // owned by another source counts as no symbol.
    QTest::newRow("main link down")
        << false << true << true << 1 << false << int(TickRequestResult::MainLinkDown);
    QTest::newRow("tick link down")
        << true << false << true << 1 << false << int(TickRequestResult::TickLinkDown);
    QTest::newRow("no source") << true << true << false << 1 << false
                               << int(TickRequestResult::NoSource);
    QTest::newRow("no symbol") << true << true << true << 0 << false
                               << int(TickRequestResult::NoSymbol);
    QTest::newRow("symbol of another source")
        << true << true << true << 2 << false << int(TickRequestResult::NoSymbol);
    QTest::newRow("link refuses the bytes")
        << true << true << true << 1 << true << int(TickRequestResult::NotSent);
}

void TestTickActions::refusals()
{
    QFETCH(bool, mainUp);
    QFETCH(bool, tickUp);
    QFETCH(bool, withSource);
    QFETCH(int, symbolKind);
    QFETCH(bool, linkRefuses);
    QFETCH(int, result);

    TSource source(7, QStringLiteral("LP"));
    TSource other(8, QStringLiteral("Other"));
    TSymbolSource *own = addSymbol(source, 70, QStringLiteral("EURUSD"));
    TSymbolSource *foreign = addSymbol(other, 80, QStringLiteral("EURUSD"));
    own->ListTick = {{70, 1.1, 1.2, 5}};
    // symbolKind 2 picks a symbol whose source key is 8, so it does not belong to source 7 even
    // though the name matches.
    TSymbolSource *symbol = symbolKind == 1 ? own : symbolKind == 2 ? foreign : nullptr;
    RecordingSender sender;
    sender.linkDown = linkRefuses;
    BridgeCommands commands(sender);
    TickQuery query;

    QCOMPARE(int(query.send(commands, {mainUp, tickUp}, withSource ? &source : nullptr, symbol,
                            43200, 60)),
             result);
    // Even in the NotSent row, where the sender refuses the bytes, nothing is recorded on the tick
    // link and nothing stays outstanding.
    QVERIFY(sender.tick.isEmpty());
    QVERIFY(!query.outstanding());
    // Only a request that gets as far as the link empties the kept records.
    QCOMPARE(own->ListTick.isEmpty(), linkRefuses);
}

void TestTickActions::replyMatching_data()
{
    QTest::addColumn<int>("pkSource");
    QTest::addColumn<int>("pkSymbol");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<bool>("accepted");

    // Asked: source 7, symbol 70, 43140 … 43260.
    QTest::newRow("the asked symbol") << 7 << 70 << QList<int>{43140, 43200, 43260} << true;
    // An empty reply for the asked source and symbol is accepted, because it has no record outside
    // the window.
    QTest::newRow("an empty reply") << 7 << 70 << QList<int>{} << true;
    QTest::newRow("another symbol") << 7 << 71 << QList<int>{43200} << false;
    QTest::newRow("another source") << 8 << 70 << QList<int>{43200} << false;
    QTest::newRow("an earlier window") << 7 << 70 << QList<int>{40000, 40010} << false;
    // 43261 is one past the asked end of 43260, while 43140 and 43260 pass in the first row. So
    // both ends are inclusive, and one stray record rejects the whole reply.
    QTest::newRow("a record past the end") << 7 << 70 << QList<int>{43200, 43261} << false;
}

void TestTickActions::replyMatching()
{
    QFETCH(int, pkSource);
    QFETCH(int, pkSymbol);
    QFETCH(QList<int>, times);
    QFETCH(bool, accepted);

    TSource source(7, QStringLiteral("LP"));
    TSymbolSource *asked = addSymbol(source, 70, QStringLiteral("EURUSD"));
    // The replying source and symbol take the row's keys, so matching goes by source and symbol
    // keys, not by the name, which is EURUSD in both.
    TSource replying(pkSource, QStringLiteral("Replying"));
    TSymbolSource *symbol = addSymbol(replying, pkSymbol, QStringLiteral("EURUSD"));
    RecordingSender sender;
    BridgeCommands commands(sender);
    TickQuery query;
    QCOMPARE(query.send(commands, BothUp, &source, asked, 43200, 60), TickRequestResult::Sent);

    // The records are appended after send() has cleared the symbol lists. Each record carries the
    // row's symbol key and one of its times.
    for (const int time : times)
        symbol->ListTick.append({pkSymbol, 1.1, 1.2, time});
    QCOMPARE(query.acceptReply(replying, *symbol), accepted);
    // An accepted reply ends the request, while a rejected one leaves it waiting for the matching
    // reply.
    QCOMPARE(query.outstanding(), !accepted);
}

void TestTickActions::answeredRequestTakesNoSecondReply()
{
    TSource source(7, QStringLiteral("LP"));
    TSymbolSource *symbol = addSymbol(source, 70, QStringLiteral("EURUSD"));
    RecordingSender sender;
    BridgeCommands commands(sender);
    TickQuery query;
    QVERIFY(!query.acceptReply(source, *symbol)); // nothing asked yet
    QCOMPARE(query.send(commands, BothUp, &source, symbol, 43200, 60), TickRequestResult::Sent);
    QVERIFY(query.acceptReply(source, *symbol));
    // The first accepted reply closed the request, so the same reply offered again is refused.
    QVERIFY(!query.acceptReply(source, *symbol));

    // A refused request after a sent one leaves nothing outstanding.
    QCOMPARE(query.send(commands, BothUp, &source, symbol, 43200, 60), TickRequestResult::Sent);
    sender.linkDown = true;
    // Time 50000 would ask for 49940 to 50060. The refusal also drops the request sent just
    // before, which is why the next reply is refused.
    QCOMPARE(query.send(commands, BothUp, &source, symbol, 50000, 60), TickRequestResult::NotSent);
    QVERIFY(!query.acceptReply(source, *symbol));
}

void TestTickActions::failureMatchesTheAskedSource()
{
    TSource source(7, QStringLiteral("LP"));
    TSource other(8, QStringLiteral("Other"));
    TSymbolSource *symbol = addSymbol(source, 70, QStringLiteral("EURUSD"));
    RecordingSender sender;
    BridgeCommands commands(sender);
    TickQuery query;
    // Before any send, a failure report matches nothing.
    QVERIFY(!query.acceptFailure(source));
    QCOMPARE(query.send(commands, BothUp, &source, symbol, 43200, 60), TickRequestResult::Sent);
    // A failure from source 8 does not match the request made to source 7, so the request stays
    // open for the next check.
    QVERIFY(!query.acceptFailure(other));
    QVERIFY(query.acceptFailure(source));
    QVERIFY(!query.outstanding());
}

QTEST_GUILESS_MAIN(TestTickActions)
#include "tst_tickactions.moc"
