/*
 * Exercises frameMessages, which splits a byte buffer into FramedMessage entries (code, source
 * key, offset, length) and reports keepFrom (bytes consumed), dropAll, and log lines for bad or
 * partial input. The helpers build a 12-byte TcommandSend header with filler bytes, so a message's
 * real size is its length field. feedInTwo repeats what the link does between reads: frame the
 * buffer, drop the consumed prefix, append the next piece. The data rows cover both link kinds,
 * whose sets of valid codes and length limits differ.
 */
#include "link/framer.h"
#include "link/wirerecords.h"

#include <QTest>

#include <limits>

Q_DECLARE_METATYPE(LinkKind)

namespace {
// Encodes just the 12-byte header: code, length and source key, as three 32-bit ints.
QByteArray header(qint32 code, qint32 length, qint32 pk)
{
    ByteWriter writer;
    TcommandSend{code, length, pk}.encode(writer);
    return writer.take();
}

QByteArray message(qint32 code, qint32 length, qint32 pk)
{
    // The body is length − 12 filler bytes, clamped at 0, so a length below 12 or a negative one
    // yields a bare header.
    return header(code, length, pk) + QByteArray(qMax(length - 12, 0), 'b');
}

// What a test compares per framed message; length comes from the bytes actually sliced out of the
// buffer.
struct Seen
{
    qint32 code;
    qint32 pk;
    qsizetype length;
    friend bool operator==(const Seen &, const Seen &) = default;
};

// Feeds the stream in two pieces the way the link does: frame, keep the tail, append the rest.
QList<Seen> feedInTwo(LinkKind kind, const QByteArray &stream, qsizetype split)
{
    QList<Seen> seen;
    QByteArray buffer;
    for (const QByteArray &piece : {stream.first(split), stream.sliced(split)}) {
        buffer += piece;
        const FrameResult result = frameMessages(kind, buffer);
        for (const FramedMessage &m : result.messages)
            seen.append({m.code, m.PK_Source, buffer.mid(m.offset, m.length).size()});
        // Removing exactly keepFrom bytes leaves a partial message at the front of the buffer for
        // the next piece.
        buffer.remove(0, result.keepFrom);
    }
    return seen;
}
} // namespace

class TestFramer final : public QObject
{
    Q_OBJECT

private slots:
    void splitAnywhereGivesEachMessageOnce_data();
    void splitAnywhereGivesEachMessageOnce();
    void nextMessageStartsAtStartPlusLength();
    void invalidCodeDropsEverything_data();
    void invalidCodeDropsEverything();
    void lyingLengthIsTreatedAsInvalidCode_data();
    void lyingLengthIsTreatedAsInvalidCode();
    void largestLengthsWait_data();
    void largestLengthsWait();
    void tailLogLines_data();
    void tailLogLines();
    void resultIsReusable();
};

void TestFramer::splitAnywhereGivesEachMessageOnce_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<Seen>>("expected");
    QTest::newRow("main") << LinkKind::Main
                          << message(8, 20, 3) + message(24, 16, 4) + message(255, 12, -1)
                          << QList<Seen>{{8, 3, 20}, {24, 4, 16}, {255, -1, 12}};
    QTest::newRow("tick") << LinkKind::Tick
                          << message(1, 32, 1) + message(24, 48, 2) + message(12, 16 + 48, 3)
                          << QList<Seen>{{1, 1, 32}, {24, 2, 48}, {12, 3, 64}};
}

void TestFramer::splitAnywhereGivesEachMessageOnce()
{
    QFETCH(LinkKind, kind);
    QFETCH(QByteArray, stream);
    QFETCH(QList<Seen>, expected);
    // Every split from 0 (empty first piece) to the full size (empty second piece) must give each
    // message once, in order.
    for (qsizetype split = 0; split <= stream.size(); ++split)
        QCOMPARE(feedInTwo(kind, stream, split), expected);
}

void TestFramer::nextMessageStartsAtStartPlusLength()
{
    // A status message longer than its fields: the extra bytes belong to it, not to the next.
    const QByteArray stream = message(8, 28, 3) + message(9, 16, 3);
    const FrameResult result = frameMessages(LinkKind::Main, stream);
    QCOMPARE(result.messages.size(), size_t(2));
    // The second message starts at 28, the first's length field, and not at the 20 bytes its
    // code's fields would take.
    QCOMPARE(result.messages[1].offset, 28);
    QCOMPARE(result.messages[1].code, 9);
    QCOMPARE(result.keepFrom, stream.size());
    QVERIFY(result.logLines.isEmpty());
}

void TestFramer::invalidCodeDropsEverything_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("line");
    QTest::newRow("main 0") << LinkKind::Main << 0 << "(b1 <= 0) or (b1 > 26)  0";
    QTest::newRow("main 1") << LinkKind::Main << 1 << "(b1 <= 0) or (b1 > 26)  1";
    QTest::newRow("main 27") << LinkKind::Main << 27 << "(b1 <= 0) or (b1 > 26)  27";
    QTest::newRow("main -5") << LinkKind::Main << -5 << "(b1 <= 0) or (b1 > 26)  -5";
    QTest::newRow("main 254") << LinkKind::Main << 254 << "(b1 <= 0) or (b1 > 26)  254";
    QTest::newRow("tick 2") << LinkKind::Tick << 2 << "(b1 <>1   12  24 )  2";
    QTest::newRow("tick 8") << LinkKind::Tick << 8 << "(b1 <>1   12  24 )  8";
    QTest::newRow("tick 255") << LinkKind::Tick << 255 << "(b1 <>1   12  24 )  255";
}

void TestFramer::invalidCodeDropsEverything()
{
    QFETCH(LinkKind, kind);
    QFETCH(qint32, code);
    QFETCH(QString, line);
    // A message whose code is valid on that link kind, put before and after the bad one.
    const QByteArray good = kind == LinkKind::Main ? message(8, 20, 1) : message(1, 32, 1);
    // Only the code is needed to decide: even 4 bytes of a bad code are enough.
    for (const QByteArray &bad : {message(code, 20, 1), header(code, 20, 1).first(4)}) {
        // The good message before the bad code is framed; the good one after it is not.
        const FrameResult result = frameMessages(kind, good + bad + good);
        QCOMPARE(result.messages.size(), size_t(1)); // what came before is still handled
        QVERIFY(result.dropAll);
        // keepFrom covers the whole buffer, so the link discards everything behind the bad code,
        // good message included.
        QCOMPARE(result.keepFrom, (good + bad + good).size());
        // One log line, of the link kind's fixed text with the code appended.
        QCOMPARE(result.logLines, QStringList{line});
    }
}

void TestFramer::lyingLengthIsTreatedAsInvalidCode_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<qint32>("code");
    QTest::addColumn<qint32>("length");
    // One byte over the largest length a main-link message or a tick price may claim.
    const qint32 over = MaxMessageLength + 1;
    QTest::newRow("main negative") << LinkKind::Main << 3 << -144;
    // Length 0 is rejected like a negative one: it is below the 12-byte header.
    QTest::newRow("main 0") << LinkKind::Main << 3 << 0;
    QTest::newRow("main 11") << LinkKind::Main << 8 << 11;
    QTest::newRow("main 2 GiB - 1") << LinkKind::Main << 8 << std::numeric_limits<qint32>::max();
    QTest::newRow("main 2 GiB (wraps)")
        << LinkKind::Main << 8 << std::numeric_limits<qint32>::min();
    QTest::newRow("main just over 1 MiB") << LinkKind::Main << 7 << over;
    QTest::newRow("tick 0") << LinkKind::Tick << 1 << 0;
    QTest::newRow("tick 11") << LinkKind::Tick << 24 << 11;
    QTest::newRow("tick price over 1 MiB") << LinkKind::Tick << 1 << over;
    // The larger tick-history limit for code 12 is itself checked one byte over.
    QTest::newRow("tick history over 64 MiB") << LinkKind::Tick << 12 << MaxTickHistoryLength + 1;
}

void TestFramer::lyingLengthIsTreatedAsInvalidCode()
{
    QFETCH(LinkKind, kind);
    QFETCH(qint32, code);
    QFETCH(qint32, length);
    // 64 zero bytes follow, so the rejection comes from the length alone and not from missing
    // data.
    const QByteArray stream = header(code, length, 1) + QByteArray(64, '\0');
    const FrameResult result = frameMessages(kind, stream);
    QVERIFY(result.messages.empty());
    QVERIFY(result.dropAll);
    QCOMPARE(result.keepFrom, stream.size());
    // The log line names the code, not the bad length.
    const QString expected = (kind == LinkKind::Main ? QStringLiteral("(b1 <= 0) or (b1 > 26)  ")
                                                     : QStringLiteral("(b1 <>1   12  24 )  ")) +
                             QString::number(code);
    QCOMPARE(result.logLines, QStringList{expected});
}

void TestFramer::largestLengthsWait_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<qint32>("code");
    QTest::addColumn<qint32>("length");
    // Exactly the largest lengths are accepted but incomplete: the framer waits for more bytes.
    QTest::newRow("main 1 MiB") << LinkKind::Main << 7 << MaxMessageLength;
    QTest::newRow("tick price 1 MiB") << LinkKind::Tick << 1 << MaxMessageLength;
    // Code 12 on the tick link may claim up to MaxTickHistoryLength, while code 1 over
    // MaxMessageLength is rejected above.
    QTest::newRow("tick history 64 MiB") << LinkKind::Tick << 12 << MaxTickHistoryLength;
}

void TestFramer::largestLengthsWait()
{
    QFETCH(LinkKind, kind);
    QFETCH(qint32, code);
    QFETCH(qint32, length);
    const QByteArray stream = header(code, length, 1) + QByteArray(100, '\0');
    const FrameResult result = frameMessages(kind, stream);
    QVERIFY(result.messages.empty());
    QVERIFY(!result.dropAll);
    // keepFrom 0 means nothing is consumed: the partial message stays at the front of the buffer.
    QCOMPARE(result.keepFrom, 0);
}

void TestFramer::tailLogLines_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<qsizetype>("tailBytes");
    QTest::addColumn<QStringList>("lines");
    // On the main link any partial tail logs the byte count it holds.
    QTest::newRow("main 3") << LinkKind::Main << qsizetype(3) << QStringList{"Leng_info > 0  3"};
    QTest::newRow("main 6") << LinkKind::Main << qsizetype(6) << QStringList{"Leng_info > 0  6"};
    QTest::newRow("main 19") << LinkKind::Main << qsizetype(19) << QStringList{"Leng_info > 0  19"};
    // On the tick link, 3 bytes, too few for the code, log nothing.
    QTest::newRow("tick 3") << LinkKind::Tick << qsizetype(3) << QStringList{};
    // 4 to 7 tail bytes hold the code but not the whole length, and log one line.
    QTest::newRow("tick 4") << LinkKind::Tick << qsizetype(4) << QStringList{"rez = 0 3"};
    QTest::newRow("tick 7") << LinkKind::Tick << qsizetype(7) << QStringList{"rez = 0 3"};
    // 8 bytes or more hold code and length, and a short tick message then waits without a log
    // line.
    QTest::newRow("tick 8") << LinkKind::Tick << qsizetype(8) << QStringList{};
    QTest::newRow("tick 31") << LinkKind::Tick << qsizetype(31) << QStringList{};
}

void TestFramer::tailLogLines()
{
    QFETCH(LinkKind, kind);
    QFETCH(qsizetype, tailBytes);
    QFETCH(QStringList, lines);
    const QByteArray whole = kind == LinkKind::Main ? message(8, 20, 1) : message(1, 32, 1);
    // A whole message followed by a cut-off copy of itself.
    const QByteArray stream = whole + whole.first(tailBytes);
    const FrameResult result = frameMessages(kind, stream);
    QCOMPARE(result.messages.size(), size_t(1));
    // Framing stops at the start of the partial copy.
    QCOMPARE(result.keepFrom, whole.size());
    QCOMPARE(result.logLines, lines);
}

void TestFramer::resultIsReusable()
{
    FrameResult result;
    // Code 27 is invalid on the main link, so the reused result first holds dropAll and a log
    // line.
    frameMessages(LinkKind::Main, message(27, 20, 1), result);
    QVERIFY(result.dropAll);
    frameMessages(LinkKind::Main, message(8, 20, 1), result);
    // Every field is reset on reuse: the earlier dropAll and log line are gone.
    QVERIFY(!result.dropAll);
    QVERIFY(result.logLines.isEmpty());
    QCOMPARE(result.messages.size(), size_t(1));
    QCOMPARE(result.keepFrom, 20);
    // Empty input leaves no messages and consumes nothing.
    frameMessages(LinkKind::Main, {}, result);
    QVERIFY(result.messages.empty());
    QCOMPARE(result.keepFrom, 0);
}

QTEST_GUILESS_MAIN(TestFramer)
#include "tst_framer.moc"
