// The decoders of the inbound wire records. The first byte picks the decoder, the rest is its
// input. Besides not crashing, a decoder must stay within its span and a decoded record must
// survive being written and read again.
#include "fuzzcheck.h"

#include "foundation/bytestream.h"
#include "link/wirerecords.h"
#include "model/records.h"

namespace {

template <typename Record> QByteArray encodedOf(const Record &record)
{
    ByteWriter writer;
    record.encode(writer);
    return writer.take();
}

// Decoding the bytes of an encoded record and encoding again gives the same bytes.
template <typename Record> void checkStable(const Record &record, qsizetype size)
{
    const QByteArray once = encodedOf(record);
    FUZZ_CHECK(once.size() == size);
    ByteReader again(once);
    const Record reread = Record::decode(again);
    FUZZ_CHECK(!again.failed() && again.atEnd());
    FUZZ_CHECK(encodedOf(reread) == once);
}

template <typename Record> void fuzzRecord(QByteArrayView input)
{
    ByteReader reader(input);
    const Record record = Record::decode(reader);
    FUZZ_CHECK(reader.position() <= input.size());
    FUZZ_CHECK(reader.failed() == (input.size() < Record::Size));
    if (!reader.failed()) {
        FUZZ_CHECK(reader.position() == Record::Size);
        checkStable(record, Record::Size);
    }
}

// The body of a tick-history reply: records until the span runs out.
void fuzzTickRecords(QByteArrayView input)
{
    ByteReader reader(input);
    qsizetype whole = 0;
    while (reader.remaining() >= TTickSaveRec::Size) {
        const TTickSaveRec tick = TTickSaveRec::decode(reader);
        FUZZ_CHECK(!reader.failed());
        checkStable(tick, TTickSaveRec::Size);
        ++whole;
    }
    FUZZ_CHECK(whole == input.size() / TTickSaveRec::Size);
    TTickSaveRec::decode(reader);
    FUZZ_CHECK(reader.failed() && reader.position() <= input.size());
}

void fuzzPrecisionReply(QByteArrayView input)
{
    const QList<PrecisionEntry> entries = parsePrecisionReply(input);
    for (const PrecisionEntry &entry : entries) {
        FUZZ_CHECK(!entry.symbol.isEmpty());
        FUZZ_CHECK(!entry.symbol.contains(u'\r') && !entry.symbol.contains(u'\n'));
    }
    // A whole message built around the text reads back to the same entries.
    const QByteArray message = buildPrecisionReply(7, input);
    ByteReader reader(message);
    const TcommandSend head = TcommandSend::decode(reader);
    FUZZ_CHECK(head.length_command == message.size());
    FUZZ_CHECK(parsePrecisionReply(reader.readBytes(reader.remaining())) == entries);
}

void fuzzWireText(QByteArrayView input)
{
    const QString text = decodeWireText(input);
    FUZZ_CHECK(text.size() <= input.size());
    FUZZ_CHECK(!text.contains(QChar(0)));
    FUZZ_CHECK(encodeWireText(text) == input.first(text.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView input = fuzzBytes(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        fuzzRecord<TcommandSend>(input);
        break;
    case 1:
        fuzzRecord<TcommandSendOrder>(input);
        break;
    case 2:
        fuzzTickRecords(input);
        break;
    case 3:
        fuzzRecord<TUserRecord>(input);
        break;
    case 4:
        fuzzPrecisionReply(input);
        break;
    case 5:
        fuzzWireText(input);
        break;
    }
    return 0;
}
