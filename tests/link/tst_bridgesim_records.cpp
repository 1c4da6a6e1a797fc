// The messages only the bridge side builds: lengths, field offsets and the odd encodings (UTF-16
// log text, calendar days, the account record inside code 6), read back as the console's framer
// and readers see them.

#include "link/framer.h"
#include "link/wirerecords.h"

#include <QTest>

// Checks the byte layout of each message the bridge builder functions produce: its size, the
// values at fixed offsets, and that the console's ByteReader, record decoders and framer read it
// back unchanged.
class TestBridgeSimRecords final : public QObject
{
    Q_OBJECT

private slots:
    void intMessages_data();
    void intMessages();
    void logLine();
    void logLineCutAtFullWidth();
    void accountEvent();
    void tickHistoryReply();
    void everyMessageFrames();
};

namespace {
// Splits a message into consecutive little 32-bit values from offset 0, header included, so the
// header's code, length and source key come first.
QList<qint32> intsOf(const QByteArray &message)
{
    QList<qint32> values;
    ByteReader reader(message);
    // Reading stops once fewer than 4 bytes remain, so any odd tail bytes are silently left out of
    // the list.
    while (reader.remaining() >= 4)
        values.append(reader.readInt32());
    return values;
}
} // namespace

void TestBridgeSimRecords::intMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QList<qint32>>("ints");
    // Each row lists every int of the message, header first; here the length 28 is 7 ints of 4
    // bytes: code, length, source key, then the four arguments.
    QTest::newRow("4 clearing copy") << buildClearingCopy(1, 2, 5000001, 8000001)
                                     << QList<qint32>{4, 28, 1, 1, 2, 5000001, 8000001};
    QTest::newRow("5 connection") << buildAccountConnection(3, 77, 1)
                                  << QList<qint32>{5, 20, 3, 77, 1};
    QTest::newRow("9 MT4 group") << buildGroupMt4Changed(1, 12) << QList<qint32>{9, 16, 1, 12};
    QTest::newRow("10 row changed")
        << buildConfigRowChanged(102, 4) << QList<qint32>{10, 16, 102, 4};
    QTest::newRow("14 notice") << buildAccountNotice(1, 100001) << QList<qint32>{14, 16, 1, 100001};
    // The 24-byte length holds six ints, so the builder appends a zero after the three values it
    // is given.
    QTest::newRow("22 clearing changed") << buildClearingOrderChanged(2, 90001, 8000003)
                                         << QList<qint32>{22, 24, 2, 90001, 8000003, 0};
    QTest::newRow("23 removed") << buildClearingOrderRemoved(2, 8000003)
                                << QList<qint32>{23, 16, 2, 8000003};
    QTest::newRow("24 last price") << buildLastPriceChanged(1, 35) << QList<qint32>{24, 16, 1, 35};
}

void TestBridgeSimRecords::intMessages()
{
    QFETCH(QByteArray, message);
    QFETCH(QList<qint32>, ints);
    // The second header int is the length field, and it must equal the real byte size of the built
    // message.
    QCOMPARE(message.size(), ints.at(1));
    QCOMPARE(intsOf(message), ints);
}

void TestBridgeSimRecords::logLine()
{
    // 1 January 1970 12:00 is day 25569.5 of the calendar that starts on 30 December 1899.
    QCOMPARE(wireDaysFromUnix(43200), 25569.5);
    const QByteArray message =
        buildServerLogLine(2, wireDaysFromUnix(43200), 1, 2, QStringLiteral("Copie\u00e9 %%%2"));
    // 1060 bytes are the 12-byte header, 24 bytes of fields (kind, the double day count, a zero,
    // two source keys) and a 1024-byte text field.
    QCOMPARE(message.size(), 1060);
    ByteReader reader(message);
    QCOMPARE(reader.readInt32(), 7);
    QCOMPARE(reader.readInt32(), 1060);
    QCOMPARE(reader.readInt32(), 1);
    QCOMPARE(reader.readInt32(), 2); // kind
    QCOMPARE(reader.readDouble(), 25569.5);
    QCOMPARE(reader.readInt32(), 0);
    QCOMPARE(reader.readInt32(), 1); // the line's source
    QCOMPARE(reader.readInt32(), 2); // its second source
    // The text field is fixed at 1024 bytes, which is 512 UTF-16 units whatever the text length.
    const QByteArrayView text = reader.readBytes(1024);
    QVERIFY(reader.atEnd());
    // é is the sixth character (index 5), so its two bytes sit at offsets 10 and 11 of the text
    // field.
    QCOMPARE(quint8(text[10]), quint8(0xe9)); // UTF-16 little-endian: é is E9 00
    QCOMPARE(quint8(text[11]), quint8(0));
    QString decoded;
    // Decoding stops at the first zero unit, so the decoded length also marks where the zero
    // padding must begin.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const char16_t unit = char16_t(quint8(text[i]) | (quint8(text[i + 1]) << 8));
        if (!unit)
            break;
        decoded += QChar(unit);
    }
    QCOMPARE(decoded, QStringLiteral("Copie\u00e9 %%%2"));
    // The text has 11 units, taking 22 bytes; the other 1002 bytes of the field must all be zero.
    QVERIFY(text.sliced(2 * decoded.size()).count('\0') == 1024 - 2 * decoded.size());
}

void TestBridgeSimRecords::logLineCutAtFullWidth()
{
    // A text of 600 units fills all 512 with no terminating zero; the length stays 1060.
    const QByteArray message = buildServerLogLine(0, 0, 1, -1, QString(600, u'x'));
    QCOMPARE(message.size(), 1060);
    // The last two bytes are the 512th unit, an 'x' with a zero high byte; the 88 units beyond 512
    // are dropped.
    QCOMPARE(message.right(2), QByteArray("x\0", 2));
}

void TestBridgeSimRecords::accountEvent()
{
    TUserRecord user;
    user.login = 100042;
    user.group = QStringLiteral("real\\pro");
    user.enable_change_password = 0;
    user.name = QStringLiteral("Anna Rossi");
    user.leverage = 200;
    user.interestrate = -12.5;
    user.send_reports = 3;
    const QByteArray message = buildAccountEvent(1, 26, 777, user);
    // 1140 bytes are the 12-byte header, the sub-code, the account key and a 1120-byte account
    // record; atEnd below proves the record fills the rest.
    QCOMPARE(message.size(), 1140);
    ByteReader reader(message);
    // The header decoder reads the first 12 bytes; only its code is checked here.
    QCOMPARE(TcommandSend::decode(reader).kod_command, 6);
    QCOMPARE(reader.readInt32(), 26);
    QCOMPARE(reader.readInt32(), 777);
    const TUserRecord back = TUserRecord::decode(reader);
    QVERIFY(reader.atEnd());
    QCOMPARE(back.login, 100042);
    QCOMPARE(back.group, QStringLiteral("real\\pro"));
    QCOMPARE(back.name, QStringLiteral("Anna Rossi"));
    QCOMPARE(back.leverage, 200);
    QCOMPARE(back.interestrate, -12.5);
    QCOMPARE(back.send_reports, 3);
}

void TestBridgeSimRecords::tickHistoryReply()
{
    // Each tick record is 24 bytes: an int symbol key, two doubles, and an int time.
    const QList<TTickSaveRec> ticks{{7, 1.1, 1.2, 100}, {7, 1.15, 1.25, 101}};
    const QByteArray message = buildTickHistoryReply(4, 7, ticks);
    // 16 bytes are the header and the symbol key; each of the two records adds 24.
    QCOMPARE(message.size(), 16 + 2 * 24);
    ByteReader reader(message);
    const TcommandSend head = TcommandSend::decode(reader);
    QCOMPARE(head.kod_command, 12);
    QCOMPARE(head.PK_Source, 4);
    QCOMPARE(reader.readInt32(), 7);
    QCOMPARE(TTickSaveRec::decode(reader).priceAsk, 1.2);
    QCOMPARE(TTickSaveRec::decode(reader).timeTick, 101);
    QVERIFY(reader.atEnd());
    // An empty list still gives the header and the symbol key, 16 bytes.
    QCOMPARE(buildTickHistoryReply(4, 7, {}).size(), 16);
}

void TestBridgeSimRecords::everyMessageFrames()
{
    // All of them back to back pass the console's main-link framer whole and in order.
    const QList<QByteArray> messages{
        buildClearingCopy(1, 2, 3, 4),
        buildAccountConnection(1, 2, 1),
        buildAccountEvent(1, 0, 5, TUserRecord{}),
        buildServerLogLine(3, 0, 1, -1, QStringLiteral("error")),
        buildGroupMt4Changed(1, 2),
        buildConfigRowChanged(100, 5),
        buildAccountRisk(1, 5, "risk text"),
        buildAccountNotice(1, 5),
        buildClearingOrderChanged(1, 5, 6),
        buildClearingOrderRemoved(1, 6),
        buildLastPriceChanged(1, 7),
    };
    QByteArray stream;
    for (const QByteArray &message : messages)
        stream += message;
    // The builders' output, back to back, is fed to the framer in a single call, as one buffer.
    const FrameResult frames = frameMessages(LinkKind::Main, stream);
    QVERIFY(!frames.dropAll);
    QCOMPARE(qsizetype(frames.messages.size()), messages.size());
    // A keepFrom equal to the stream size means every byte was consumed and no partial message is
    // left waiting.
    QCOMPARE(frames.keepFrom, stream.size());
    for (qsizetype i = 0; i < messages.size(); ++i)
        QCOMPARE(frames.messages[std::size_t(i)].length, qint32(messages.at(i).size()));
}

QTEST_GUILESS_MAIN(TestBridgeSimRecords)
#include "tst_bridgesim_records.moc"
