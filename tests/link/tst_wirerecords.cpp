/*
 * Tests the wire primitives and fixed records: ByteReader and ByteWriter for little-endian int32,
 * double and fixed-width text, the 144-byte order command, the tick and account records, the
 * builders' headers and bodies, and the precision-reply parser. Offsets are checked with intAt and
 * doubleAt, which read the raw bytes directly, so matching layout errors in encode and decode
 * cannot cancel each other out. The reader tests also pin the failure rules: a read that does not
 * fit sets a sticky failure, returns zero or empty, and never touches bytes beyond the view.
 */
#include "link/wirerecords.h"

#include <QTest>
#include <QtEndian>

#include <bit>
#include <limits>

namespace {
// Reads a little-endian int32 at a byte offset without going through ByteReader; the caller must
// keep offset + 4 within the array.
qint32 intAt(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

// Assembles the 8 little-endian bytes into a 64-bit integer and reinterprets its bits as a double.
double doubleAt(const QByteArray &bytes, qsizetype offset)
{
    return std::bit_cast<double>(qFromLittleEndian<quint64>(bytes.constData() + offset));
}

// Most fields get distinct values, so a field written at the wrong offset or swapped with a
// neighbour fails an orderOffsets row. head lists kod_command 3, length_command 144 and PK_Source
// 7, in that order.
TcommandSendOrder sampleOrder()
{
    TcommandSendOrder order;
    order.head = {3, 144, 7};
    order.pk_order = 101;
    order.ident_oper = 2;
    order.ident_order = 555001;
    order.pk_symbol = 4;
    order.value_order = 250;
    order.Price_open = 1.08512;
    order.Price_close = 1.08734;
    order.time_open = 1700000000;
    order.time_close = 1700003600;
    order.value_sl = 1.07;
    order.value_tp = 1.1;
    order.type_order = 1;
    order.login_user = 90017;
    order.pk_group = 12;
    order.AB_Copyer = 1;
    order.profit = -12.5;
    order.storage = 0.75;
    order.comission = -3.25;
    order.Comment = QByteArray("manual close");
    return order;
}
} // namespace

class TestWireRecords final : public QObject
{
    Q_OBJECT

private slots:
    void readerIsLittleEndianAndBounded();
    void readerFailsWithoutReadingPastTheEnd();
    void writerIsLittleEndian();
    void orderOffsets_data();
    void orderOffsets();
    void orderRoundTrip();
    void orderCommentIsCutOrPadded();
    void tickRecordOffsets();
    void userRecordOffsets_data();
    void userRecordOffsets();
    void userRecordRoundTripAndTexts();
    void userRecordShortSpanFails();
    void builders_data();
    void builders();
    void builderBodies();
    void precisionReply_data();
    void precisionReply();
};

// Reading 0x01020304 from the first four bytes shows the low byte comes first. After 12 of the 13
// bytes, one remains, and reading exactly that byte leaves the reader at its end without failing.
void TestWireRecords::readerIsLittleEndianAndBounded()
{
    const QByteArray bytes = QByteArray::fromHex("04030201"
                                                 "000000000000f03f"
                                                 "ff");
    ByteReader reader(bytes);
    QCOMPARE(reader.readInt32(), 0x01020304);
    QCOMPARE(reader.readDouble(), 1.0);
    QCOMPARE(reader.remaining(), 1);
    QVERIFY(!reader.failed());
    QCOMPARE(reader.readBytes(1), QByteArrayView("\xff"));
    QVERIFY(reader.atEnd());
}

// The second readInt32 needs bytes 4 to 7, but the view ends at 6. It returns 0, sets failed, and
// leaves position at 4 instead of consuming the two bytes left. A negative skip, a seek past the
// end, and a length so large that adding it to the position would overflow all fail as well.
void TestWireRecords::readerFailsWithoutReadingPastTheEnd()
{
    // The view covers 6 bytes of a longer array: the bytes after it must never be read.
    const QByteArray backing = QByteArray::fromHex("0100000002007777777777777777");
    ByteReader reader(QByteArrayView(backing).first(6));
    QCOMPARE(reader.readInt32(), 1);
    QCOMPARE(reader.readInt32(), 0);
    QVERIFY(reader.failed());
    QCOMPARE(reader.position(), 4);
    // Once failed, it stays failed, even for reads that would fit.
    QCOMPARE(reader.readBytes(1).size(), 0);
    QCOMPARE(reader.readDouble(), 0.0);

    ByteReader negative(backing);
    negative.skip(-1);
    QVERIFY(negative.failed());
    ByteReader tooFar(backing);
    tooFar.seek(backing.size() + 1);
    QVERIFY(tooFar.failed());
    ByteReader huge(backing);
    QCOMPARE(huge.readBytes(std::numeric_limits<qsizetype>::max()).size(), 0);
    QVERIFY(huge.failed());
}

// writeFixed pads a short text with zeros to its width (abc in 5 gives two zero bytes) and cuts a
// long one with no terminator (abcdef in 2 gives ab). patchInt32 overwrites bytes already written
// without growing the buffer, so the -2 written first is replaced and the total stays 19 bytes.
void TestWireRecords::writerIsLittleEndian()
{
    ByteWriter writer;
    writer.writeInt32(-2);
    writer.writeDouble(-2.5);
    writer.writeFixed("abc", 5);
    writer.writeFixed("abcdef", 2);
    writer.patchInt32(0, 0x0a0b0c0d);
    QCOMPARE(writer.bytes().toHex(), QByteArray("0d0c0b0a"
                                                "00000000000004c0"
                                                "6162630000"
                                                "6162"));
}

// After the 12-byte header come five int32 from offset 12, two doubles, two int32 times, two
// doubles, four int32 from 72 and three doubles from 88, which leaves 112 to 143 for the 32-byte
// comment. Integer fields go into the double column, which holds these values exactly.
void TestWireRecords::orderOffsets_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("isReal");
    QTest::addColumn<double>("expected");
    const TcommandSendOrder o = sampleOrder();
    QTest::newRow("kod_command") << 0 << false << double(o.head.kod_command);
    QTest::newRow("length_command") << 4 << false << double(o.head.length_command);
    QTest::newRow("PK_Source") << 8 << false << double(o.head.PK_Source);
    QTest::newRow("pk_order") << 12 << false << double(o.pk_order);
    QTest::newRow("ident_oper") << 16 << false << double(o.ident_oper);
    QTest::newRow("ident_order") << 20 << false << double(o.ident_order);
    QTest::newRow("pk_symbol") << 24 << false << double(o.pk_symbol);
    QTest::newRow("value_order") << 28 << false << double(o.value_order);
    QTest::newRow("Price_open") << 32 << true << o.Price_open;
    QTest::newRow("Price_close") << 40 << true << o.Price_close;
    QTest::newRow("time_open") << 48 << false << double(o.time_open);
    QTest::newRow("time_close") << 52 << false << double(o.time_close);
    QTest::newRow("value_sl") << 56 << true << o.value_sl;
    QTest::newRow("value_tp") << 64 << true << o.value_tp;
    QTest::newRow("type_order") << 72 << false << double(o.type_order);
    QTest::newRow("login_user") << 76 << false << double(o.login_user);
    QTest::newRow("pk_group") << 80 << false << double(o.pk_group);
    QTest::newRow("AB_Copyer") << 84 << false << double(o.AB_Copyer);
    QTest::newRow("profit") << 88 << true << o.profit;
    QTest::newRow("storage") << 96 << true << o.storage;
    QTest::newRow("comission") << 104 << true << o.comission;
}

void TestWireRecords::orderOffsets()
{
    QFETCH(int, offset);
    QFETCH(bool, isReal);
    QFETCH(double, expected);
    const QByteArray bytes = sampleOrder().encoded();
    QCOMPARE(bytes.size(), TcommandSendOrder::Size);
    if (isReal)
        QCOMPARE(doubleAt(bytes, offset), expected);
    else
        QCOMPARE(double(intAt(bytes, offset)), expected);
}

// The 12-character comment is padded with 20 zeros to fill its 32-byte field. Decoding must
// consume exactly Size bytes and re-encode to the same bytes. A 143-byte view fails because the
// last comment byte is missing.
void TestWireRecords::orderRoundTrip()
{
    const TcommandSendOrder original = sampleOrder();
    const QByteArray bytes = original.encoded();
    QCOMPARE(bytes.mid(112, 32), QByteArray("manual close") + QByteArray(20, '\0'));
    ByteReader reader(bytes);
    const TcommandSendOrder back = TcommandSendOrder::decode(reader);
    QVERIFY(!reader.failed());
    QVERIFY(reader.atEnd());
    QCOMPARE(back.encoded(), bytes);
    QCOMPARE(back.ident_order, original.ident_order);
    QCOMPARE(back.comission, original.comission);

    ByteReader shortReader(QByteArrayView(bytes).first(143));
    TcommandSendOrder::decode(shortReader);
    QVERIFY(shortReader.failed());
}

// encoded alone cuts a 40-byte comment to the full 32 bytes and leaves no terminating zero.
void TestWireRecords::orderCommentIsCutOrPadded()
{
    TcommandSendOrder order = sampleOrder();
    order.Comment = QByteArray(40, 'x');
    const QByteArray bytes = order.encoded();
    QCOMPARE(bytes.size(), TcommandSendOrder::Size);
    QCOMPARE(bytes.mid(112), QByteArray(32, 'x'));
}

// The record has no header and no padding: symbol int32 at 0, a price at 4, priceAsk at 12 and the
// time at 20. The doubles at 4 and 12 are therefore not 8-byte aligned.
void TestWireRecords::tickRecordOffsets()
{
    ByteWriter writer;
    TTickSaveRec{17, 1.2345, 1.2347, 1700000123}.encode(writer);
    const QByteArray bytes = writer.take();
    QCOMPARE(bytes.size(), TTickSaveRec::Size);
    QCOMPARE(intAt(bytes, 0), 17);
    QCOMPARE(doubleAt(bytes, 4), 1.2345);
    QCOMPARE(doubleAt(bytes, 12), 1.2347);
    QCOMPARE(intAt(bytes, 20), 1700000123);
    ByteReader reader(bytes);
    const TTickSaveRec back = TTickSaveRec::decode(reader);
    QCOMPARE(back.PK_Symbol, 17);
    QCOMPARE(back.priceAsk, 1.2347);
    QCOMPARE(back.timeTick, 1700000123);
    QVERIFY(reader.atEnd() && !reader.failed());
}

// These rows spot-check fields spread across the large account record, from login at 0 to
// send_reports at 1048, including a negative double at 728.
void TestWireRecords::userRecordOffsets_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("isReal");
    QTest::addColumn<double>("expected");
    QTest::newRow("login") << 0 << false << 90017.0;
    QTest::newRow("enable_change_password") << 40 << false << 1.0;
    QTest::newRow("enable_read_only") << 44 << false << 1.0;
    QTest::newRow("leverage") << 676 << false << 100.0;
    QTest::newRow("interestrate") << 728 << true << -1520.75;
    QTest::newRow("send_reports") << 1048 << false << 33.0;
}

namespace {
// name holds two u-umlauts to exercise the 8-bit text conversion; group fits its 16-byte field
// with room left for the terminator.
TUserRecord sampleUser()
{
    TUserRecord user;
    user.login = 90017;
    user.group = QStringLiteral("demoforex");
    user.enable_change_password = 1;
    user.enable_read_only = 1;
    user.name = QStringLiteral("J\u00fcrgen M\u00fcller");
    user.leverage = 100;
    user.interestrate = -1520.75;
    user.send_reports = 33;
    return user;
}
} // namespace

void TestWireRecords::userRecordOffsets()
{
    QFETCH(int, offset);
    QFETCH(bool, isReal);
    QFETCH(double, expected);
    ByteWriter writer;
    sampleUser().encode(writer);
    const QByteArray bytes = writer.take();
    QCOMPARE(bytes.size(), TUserRecord::Size);
    if (isReal)
        QCOMPARE(doubleAt(bytes, offset), expected);
    else
        QCOMPARE(double(intAt(bytes, offset)), expected);
}

// A 4-byte prefix before the record shows that decode starts at the reader's position, not at
// offset 0, so every expected offset is shifted by 4. group starts at record offset 4 and name at
// 108, and each u-umlaut travels as the single byte 0xfc.
void TestWireRecords::userRecordRoundTripAndTexts()
{
    ByteWriter writer;
    writer.writeInt32(0x5a5a5a5a); // the record need not start at offset 0 of its message
    sampleUser().encode(writer);
    const QByteArray bytes = writer.take();
    QCOMPARE(bytes.mid(4 + 4, 10), QByteArray("demoforex\0", 10));
    // 8-bit text: one byte per character, zero-terminated.
    QCOMPARE(bytes.mid(4 + 108, 15), QByteArray("J\xfcrgen M\xfcller\0", 15));

    ByteReader reader(bytes);
    reader.skip(4);
    const TUserRecord back = TUserRecord::decode(reader);
    QVERIFY(!reader.failed());
    QVERIFY(reader.atEnd());
    QCOMPARE(back.login, 90017);
    QCOMPARE(back.group, QStringLiteral("demoforex"));
    QCOMPARE(back.name, QStringLiteral("J\u00fcrgen M\u00fcller"));
    QCOMPARE(back.enable_change_password, 1);
    QCOMPARE(back.enable_read_only, 1);
    QCOMPARE(back.leverage, 100);
    QCOMPARE(back.interestrate, -1520.75);
    QCOMPARE(back.send_reports, 33);

    // A group name that fills its 16 bytes without a terminator still stops at the field's end.
    QByteArray full = bytes.mid(4);
    // The group field spans record bytes 4 to 19, so offset 20 is the first byte after it, and a
    // field filled to its full width must not run on into it.
    full.replace(4, 16, QByteArray(16, 'G'));
    full[20] = 'X'; // the next byte belongs to another field
    ByteReader fullReader(full);
    QCOMPARE(TUserRecord::decode(fullReader).group, QString(16, u'G'));

    // Encoding keeps the terminator: a 20-character group travels as 15 characters.
    TUserRecord longGroup = sampleUser();
    // Fifteen characters plus the zero terminator fill the 16-byte field, so 5 of the 20 are lost.
    longGroup.group = QString(20, u'g');
    ByteWriter longWriter;
    longGroup.encode(longWriter);
    ByteReader longReader(longWriter.bytes());
    QCOMPARE(TUserRecord::decode(longReader).group, QString(15, u'g'));
}

// One byte short of Size, decode fails and returns default fields, login 0 and an empty name,
// instead of values built from the 0x01 bytes it could have read.
void TestWireRecords::userRecordShortSpanFails()
{
    const QByteArray bytes(TUserRecord::Size - 1, '\x01');
    ByteReader reader(bytes);
    const TUserRecord user = TUserRecord::decode(reader);
    QVERIFY(reader.failed());
    QCOMPARE(user.login, 0);
    QVERIFY(user.name.isEmpty());
}

// Each length is the 12-byte header plus the body: source status 12 + 2 x 4 = 20, tick price 12 +
// 4 + 2 x 8 = 32, account figures 12 + 4 + 4 x 8 = 48, and the precision reply 12 + 14 text bytes
// = 26. Server shutdown is header only, with PK_Source -1.
void TestWireRecords::builders_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("pkSource");
    QTest::newRow("source status") << buildSourceStatus(3, 1, 0) << 8 << 20 << 3;
    QTest::newRow("tick price") << buildTickPrice(4, 2, 1.1, 1.2) << 1 << 32 << 4;
    QTest::newRow("server shutdown") << buildServerShutdown() << 255 << 12 << -1;
    QTest::newRow("account figures") << buildAccountFigures(5, 1, 2, 3, 4, 5) << 24 << 48 << 5;
    QTest::newRow("precision request") << buildPrecisionRequest(6) << 17 << 12 << 6;
    QTest::newRow("precision reply") << buildPrecisionReply(6, "1,EURUSD,1,5\r\n") << 17 << 26 << 6;
}

void TestWireRecords::builders()
{
    QFETCH(QByteArray, message);
    QFETCH(int, code);
    QFETCH(int, length);
    QFETCH(int, pkSource);
    QCOMPARE(message.size(), length);
    QCOMPARE(intAt(message, 0), code);
    QCOMPARE(intAt(message, 4), length);
    QCOMPARE(intAt(message, 8), pkSource);
}

// Body fields start right after the header at offset 12 and are packed in argument order: an int32
// first, then int32 or double fields with no gaps.
void TestWireRecords::builderBodies()
{
    const QByteArray status = buildSourceStatus(3, 2, -7200);
    QCOMPARE(intAt(status, 12), 2);
    QCOMPARE(intAt(status, 16), -7200);

    const QByteArray price = buildTickPrice(4, 9, 1.08512, 1.08521);
    QCOMPARE(intAt(price, 12), 9);
    QCOMPARE(doubleAt(price, 16), 1.08512);
    QCOMPARE(doubleAt(price, 24), 1.08521);

    const QByteArray figures = buildAccountFigures(5, 90017, 1000.5, 990.25, 120, 870.25);
    QCOMPARE(intAt(figures, 12), 90017);
    QCOMPARE(doubleAt(figures, 16), 1000.5);
    QCOMPARE(doubleAt(figures, 24), 990.25);
    QCOMPARE(doubleAt(figures, 32), 120.0);
    QCOMPARE(doubleAt(figures, 40), 870.25);
}

// parsePrecisionReply splits on CRLF, a lone CR or a lone LF, and the last line needs no break. It
// takes the second field as the symbol and the fourth, up to the next comma and with blanks
// trimmed, as decimals, using 5 when that field is missing or not a whole number. Lines with no
// symbol name yield no entry, including a line with no comma and a blank line.
void TestWireRecords::precisionReply_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("symbols");
    QTest::addColumn<QList<int>>("decimals");
    QTest::newRow("crlf lines") << QByteArray("1,EURUSD,100000,5\r\n2,USDJPY,100000,3\r\n")
                                << QStringList{"EURUSD", "USDJPY"} << QList<int>{5, 3};
    QTest::newRow("lone cr and lf, no final break")
        << QByteArray("1,XAUUSD,100,2\r2,GBPUSD,100000,4\n3,US30,1,1")
        << QStringList{"XAUUSD", "GBPUSD", "US30"} << QList<int>{2, 4, 1};
    QTest::newRow("not an integer gives 5")
        << QByteArray("1,EURUSD,100000,x\r\n2,GBPUSD,100000,\r\n3,USDJPY,100000,3.5\r\n")
        << QStringList{"EURUSD", "GBPUSD", "USDJPY"} << QList<int>{5, 5, 5};
    QTest::newRow("missing fourth field gives 5")
        << QByteArray("1,EURUSD\r\n2,GBPUSD,100000") << QStringList{"EURUSD", "GBPUSD"}
        << QList<int>{5, 5};
    QTest::newRow("fourth field ends at the next comma")
        << QByteArray("1,EURUSD,100000,4,extra") << QStringList{"EURUSD"} << QList<int>{4};
    QTest::newRow("no symbol name is skipped")
        << QByteArray("header only\r\n1,,100000,3\r\n\r\n1,EURUSD,1, 2 \r\n")
        << QStringList{"EURUSD"} << QList<int>{2};
    // fromRawData with an explicit length keeps the embedded zero bytes, which a plain char
    // pointer constructor would stop at.
    QTest::newRow("text ends at a zero byte")
        << QByteArray::fromRawData("1,EURUSD,1,5\r\n\0\0002,JUNK,1,1", 26) << QStringList{"EURUSD"}
        << QList<int>{5};
    QTest::newRow("empty") << QByteArray() << QStringList{} << QList<int>{};
}

// Entries must come back in the order of the text, one for each line that is kept.
void TestWireRecords::precisionReply()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, symbols);
    QFETCH(QList<int>, decimals);
    const QList<PrecisionEntry> entries = parsePrecisionReply(text);
    QCOMPARE(entries.size(), symbols.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].symbol, symbols[i]);
        QCOMPARE(entries[i].decimals, decimals[i]);
    }
}

QTEST_GUILESS_MAIN(TestWireRecords)
#include "tst_wirerecords.moc"
