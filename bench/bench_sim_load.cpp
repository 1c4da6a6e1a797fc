// Reading bridge-sim's load mode over loopback: the raw read rate of the byte stream, and the
// rate with the console's framer and record decoding on top. The ratio of the two is what the
// link costs per message; the handlers' own cost comes on top of the framed figure.
//
// bridge-sim is taken from BRIDGE_SIM, else from beside this program.

#include "link/framer.h"
#include "link/wirerecords.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 Ticks = 400000;
constexpr qint64 Orders = 100000;

QString simProgram()
{
    const QString fromEnv = qEnvironmentVariable("BRIDGE_SIM");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bridge-sim");
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One simulator in load mode and a connected socket on the link that carries the load.
struct LoadRun
{
    QProcess sim;
    QTcpSocket socket;

    bool start(bool ticks, qint64 count)
    {
        const quint16 mainPort = freePort();
        const quint16 tickPort = freePort();
        sim.start(simProgram(), {"--main-port", QString::number(mainPort), "--tick-port",
                                 QString::number(tickPort), "--sources", "3",
                                 ticks ? "--load-ticks" : "--load-orders", QString::number(count)});
        if (!sim.waitForStarted(5000))
            return false;
        QByteArray said;
        while (!said.contains("listening on") && sim.waitForReadyRead(5000))
            said += sim.readAllStandardOutput();
        if (!said.contains("listening on"))
            return false;
        socket.connectToHost(QHostAddress::LocalHost, ticks ? tickPort : mainPort);
        return socket.waitForConnected(5000);
    }
    ~LoadRun()
    {
        socket.abort();
        sim.kill();
        sim.waitForFinished(5000);
    }
};

// Reads until `bytes` arrived; with `frame`, cuts and decodes every message as the console does.
qint64 readStream(QTcpSocket &socket, LinkKind kind, qint64 bytes, bool frame)
{
    QByteArray buffer;
    FrameResult frames;
    qint64 received = 0;
    qint64 messages = 0;
    double checksum = 0;
    while (received < bytes && socket.waitForReadyRead(5000)) {
        const QByteArray chunk = socket.readAll();
        received += chunk.size();
        if (!frame)
            continue;
        buffer.append(chunk);
        frameMessages(kind, buffer, frames);
        for (const FramedMessage &message : frames.messages) {
            ByteReader reader(QByteArrayView(buffer).sliced(message.offset, message.length));
            if (message.code == LinkCode::TickPrice) {
                reader.skip(TcommandSend::Size);
                reader.readInt32();
                checksum += reader.readDouble() + reader.readDouble();
            } else {
                checksum += TcommandSendOrder::decode(reader).Price_open;
            }
            ++messages;
        }
        buffer.remove(0, frames.keepFrom);
    }
    benchmark::DoNotOptimize(checksum);
    return frame ? messages : received;
}

void runLoad(benchmark::State &state, bool ticks, bool frame)
{
    const qint64 count = ticks ? Ticks : Orders;
    const qint64 size = ticks ? 32 : TcommandSendOrder::Size;
    for (auto _ : state) {
        state.PauseTiming();
        LoadRun run;
        if (!run.start(ticks, count)) {
            state.SkipWithError("bridge-sim did not start (BRIDGE_SIM)");
            return;
        }
        state.ResumeTiming();
        const qint64 got =
            readStream(run.socket, ticks ? LinkKind::Tick : LinkKind::Main, count * size, frame);
        if (got != (frame ? count : count * size)) {
            state.SkipWithError("the load stream was cut short");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * size);
}

void BM_TickLoadRawRead(benchmark::State &state)
{
    runLoad(state, true, false);
}
void BM_TickLoadFramed(benchmark::State &state)
{
    runLoad(state, true, true);
}
void BM_OrderLoadRawRead(benchmark::State &state)
{
    runLoad(state, false, false);
}
void BM_OrderLoadFramed(benchmark::State &state)
{
    runLoad(state, false, true);
}

} // namespace

BENCHMARK(BM_TickLoadRawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TickLoadFramed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrderLoadRawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrderLoadFramed)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
