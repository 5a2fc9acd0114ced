/*
 * Times two paths with Google Benchmark: making a packet object and its text, and a session's
 * complete wake sent to a receiver on the same machine. The second path takes its destination from
 * a settings file in a temporary directory. That file has to be written and closed before the
 * session starts, and the session started before the first timed wake.
 */
#include "core/session/WakeSession.h"
#include "core/packet/uMyRouzel.h"

#include "RecordingView.h"
#include "UdpReceiver.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_PacketWithHexText(benchmark::State& state)
{
    const QString mac = QStringLiteral("00:1A:2B:3C:4D:5E");
    for (auto _ : state) {
        const auto rouzel = TRouzelI::Create(mac);
        QString text;
        rouzel->GetPacketText(text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PacketWithHexText);

// One whole WakeUp (packet, socket, bind, send) to a loopback receiver.
void BM_WakeUpLoopback(benchmark::State& state)
{
    QTemporaryDir dir;
    TUdpReceiver receiver;
    QFile settings(dir.filePath(QStringLiteral("settings.ini")));
    if (!settings.open(QIODevice::WriteOnly))
        state.SkipWithError("cannot write settings.ini");
    settings.write("[settings]\nhost=127.0.0.1\nport=" + QByteArray::number(receiver.Port()) + "\n");
    settings.close();
    TNullView view;
    TWakeSession session(view, dir.path());
    session.Startup(TStartPara(QStringList{QStringLiteral("bench")}));
    int sent = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.WakeUp(QStringLiteral("00:1A:2B:3C:4D:5E")));
        // The receiver runs after each 64th wake with the clock stopped, which keeps its work out
        // of the measured time.
        if (++sent % 64 == 0) {
            state.PauseTiming();
            receiver.Receive(0);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_WakeUpLoopback);

} // namespace

BENCHMARK_MAIN();
