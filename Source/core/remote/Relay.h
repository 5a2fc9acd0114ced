#pragma once

#include "core/machines/MachineProbe.h"
#include "core/remote/ProbeAnswer.h"
#include "core/remote/RemoteCommands.h"
#include "core/remote/RemoteRunner.h"
#include "core/remote/SshRunner.h"

#include <QString>
#include <memory>

// The message for a failed run at aDestination, with ssh's own reason.
QString RemoteFailureText(const QString& aDestination, const TRemoteResult& aResult);

// Each raises ERelayException with RemoteFailureText's message on failure.
void WakeThroughRelay(IRemoteRunner& aRunner, const QString& aRelay, const TRelayWake& aWake);
TProbeVerdict ProbeThroughRelay(IRemoteRunner& aRunner, const QString& aRelay, const QString& aAddress,
                                const QString& aMac);
// A verdict for each of aMachines, probed with one command per
// MaxProbeBatch of them: raises ERelayException when the run failed; a
// machine left unanswered gets Unknown with the reason.
QList<TProbeVerdict> ProbeAllThroughRelay(IRemoteRunner& aRunner, const QString& aRelay,
                                          const QList<TProbeTarget>& aMachines);
// Machines one command probes at most: the answers stay well within an output's limit.
inline constexpr qsizetype MaxProbeBatch = 64;
void ShutDownThrough(IRemoteRunner& aRunner, const QString& aDestination, const QString& aCommand);

// Probes a machine itself or through its relay: relayed targets go to the
// runner, the others to the local probe.
class TRelayProbe final : public IMachineProbe
{
public:
    TRelayProbe(std::shared_ptr<IRemoteRunner> aRunner, std::shared_ptr<IMachineProbe> aLocal);
    TProbeVerdict Probe(const QString& aAddress, const QString& aMac) override;
    TProbeVerdict ProbeVia(const QString& aRelay, const QString& aAddress, const QString& aMac) override;
    // A relay's probe has no such limit: through a relay, as ProbeVia.
    TProbeVerdict ProbeFresh(const QString& aRelay, const QString& aAddress, const QString& aMac,
                             qint64 aMaxAgeMs) override;
    void Cancel() override;
    QList<TProbeVerdict> ProbeAllVia(const QString& aRelay, const QList<TProbeTarget>& aMachines,
                                     qint64 aMaxAgeMs = -1) override;

private:
    std::shared_ptr<IRemoteRunner> FRunner;
    std::shared_ptr<IMachineProbe> FLocal;
};
