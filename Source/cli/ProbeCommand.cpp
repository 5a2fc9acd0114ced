#include "cli/ProbeCommand.h"

#include "cli/Output.h"
#include "core/machines/MachineProbe.h"
#include "core/remote/Relay.h"
#include "core/settings/uStartPara.h"
#include "platform/text/Catalog.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Rounds for several machines side by side, as a wait runs them: a silent
// address holds up only itself, and the probe paces the packets of all.
QList<TProbeVerdict> ProbeSideBySide(TNetworkProbe& aProbe, const QList<std::pair<QString, QString>>& aMachines)
{
    constexpr qsizetype MaxRounds = 32;
    QList<TProbeVerdict> verdicts(aMachines.size());
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < aMachines.size(); i = next++)
            verdicts[i] = ForMac(aProbe.Probe(aMachines[i].first, aMachines[i].second), aMachines[i].second);
    };
    std::vector<std::thread> threads;
    for (qsizetype t = 0; t < qMin(MaxRounds, aMachines.size()); ++t)
        threads.emplace_back(work);
    for (std::thread& thread : threads)
        thread.join();
    return verdicts;
}

} // namespace

int RunProbeCommand(const TStartPara& aParams)
{
    if (aParams.ProbeAddress().trimmed().isEmpty() || aParams.ProbeAddress().startsWith(u'-')) {
        WriteMessage(gettext(QStringLiteral("-probe needs an address")));
        return 1;
    }
    TNetworkProbe probe;
    const QList<std::pair<QString, QString>>& machines = aParams.ProbeMachines();
    if (machines.size() <= 1) {
        const TProbeVerdict verdict =
            ForMac(probe.Probe(aParams.ProbeAddress().trimmed(), aParams.ProbeMac()), aParams.ProbeMac());
        WriteOutput(ProbeLine(verdict) + u'\n');
        return verdict.State == TMachineState::Up ? 0 : 2;
    }
    // Several: each line names its machine's address, in the order asked.
    const QList<TProbeVerdict> verdicts = ProbeSideBySide(probe, machines);
    QString out;
    bool allUp = true;
    for (qsizetype i = 0; i < machines.size(); ++i) {
        out += ProbeAnswerLine(machines[i].first, verdicts[i]) + u'\n';
        allUp = allUp && verdicts[i].State == TMachineState::Up;
    }
    WriteOutput(out);
    return allUp ? 0 : 2;
}
