#include "cli/ProbeCommand.h"

#include "cli/Output.h"
#include "core/machines/MachineProbe.h"
#include "core/remote/Relay.h"
#include "core/settings/uStartPara.h"
#include "platform/text/Catalog.h"

int RunProbeCommand(const TStartPara& aParams)
{
    if (aParams.ProbeAddress().trimmed().isEmpty() || aParams.ProbeAddress().startsWith(u'-')) {
        WriteMessage(gettext(QStringLiteral("-probe needs an address")));
        return 1;
    }
    TNetworkProbe probe;
    const TProbeVerdict verdict =
        ForMac(probe.Probe(aParams.ProbeAddress().trimmed(), aParams.ProbeMac()), aParams.ProbeMac());
    WriteOutput(ProbeLine(verdict) + u'\n');
    return verdict.State == TMachineState::Up ? 0 : 2;
}
