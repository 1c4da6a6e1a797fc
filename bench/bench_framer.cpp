// Framer throughput on the tick link's busiest traffic: a long stream of 32-byte price messages
// fed in read-sized chunks, handled the way the link handles a read (append to the receive
// buffer, cut into messages, keep the tail once). Compared with a plain copy of the same chunks,
// which is the least any receiver must do with the bytes.

#include "link/framer.h"
#include "link/wirerecords.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstring>

namespace {
constexpr qsizetype MessageCount = 1'000'000;

const QByteArray &tickStream()
{
    static const QByteArray stream = [] {
        QByteArray bytes;
        bytes.reserve(MessageCount * 32);
        double bid = 1.08500;
        for (qsizetype i = 0; i < MessageCount; ++i) {
            bid += (i % 7 - 3) * 0.00001;
            bytes += buildTickPrice(1 + qint32(i % 3), 1 + qint32(i % 4), bid, bid + 0.00008);
        }
        return bytes;
    }();
    return stream;
}

void setCounters(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * MessageCount);
    state.SetBytesProcessed(state.iterations() * tickStream().size());
}

// Framing only: headers found, message bounds checked, tail kept.
void BM_FrameTickStream(benchmark::State &state)
{
    const QByteArray &stream = tickStream();
    const qsizetype chunk = state.range(0);
    QByteArray buffer;
    FrameResult frames;
    for (auto _ : state) {
        qint64 seen = 0;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            buffer.append(QByteArrayView(stream).sliced(at, qMin(chunk, stream.size() - at)));
            frameMessages(LinkKind::Tick, buffer, frames);
            seen += qint64(frames.messages.size());
            buffer.remove(0, frames.keepFrom);
        }
        benchmark::DoNotOptimize(seen);
        if (seen != MessageCount)
            state.SkipWithError("lost messages");
    }
    setCounters(state);
}

// Framing plus decoding each price body with the bounded reader, as the price handler does.
void BM_FrameAndDecodeTickStream(benchmark::State &state)
{
    const QByteArray &stream = tickStream();
    const qsizetype chunk = state.range(0);
    QByteArray buffer;
    FrameResult frames;
    for (auto _ : state) {
        double sum = 0;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            buffer.append(QByteArrayView(stream).sliced(at, qMin(chunk, stream.size() - at)));
            frameMessages(LinkKind::Tick, buffer, frames);
            for (const FramedMessage &frame : frames.messages) {
                ByteReader body(QByteArrayView(buffer).sliced(frame.offset, frame.length));
                body.skip(TcommandSend::Size);
                sum += body.readInt32();
                sum += body.readDouble();
                sum += body.readDouble();
            }
            buffer.remove(0, frames.keepFrom);
        }
        benchmark::DoNotOptimize(sum);
    }
    setCounters(state);
}

// The floor: the same chunks copied into a buffer and nothing else.
void BM_CopyTickStream(benchmark::State &state)
{
    const QByteArray &stream = tickStream();
    const qsizetype chunk = state.range(0);
    QByteArray buffer(chunk, '\0');
    for (auto _ : state) {
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            const qsizetype n = qMin(chunk, stream.size() - at);
            std::memcpy(buffer.data(), stream.constData() + at, size_t(n));
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    setCounters(state);
}
} // namespace

// 1460: one loopback segment of a typical path MTU; 16 KiB and 64 KiB + 7: large reads, the
// odd one so that messages straddle chunk edges.
BENCHMARK(BM_FrameTickStream)->Arg(1460)->Arg(16384)->Arg(65543)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameAndDecodeTickStream)
    ->Arg(1460)
    ->Arg(16384)
    ->Arg(65543)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTickStream)->Arg(1460)->Arg(16384)->Arg(65543)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
