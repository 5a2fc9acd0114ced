/*
 * Keeps one process-wide factory for machine probes, which SetMachineProbeFactory replaces; the
 * default makes a new TRelayProbe at every call, and an empty factory makes MakeMachineProbe
 * return null.
 */
#include "core/remote/ProbeFactory.h"

#include "core/remote/Relay.h"

namespace {

TProbeFactory& Factory()
{
    static TProbeFactory factory = [] {
        return std::make_shared<TRelayProbe>(std::make_shared<TSshRunner>(), std::make_shared<TNetworkProbe>());
    };
    return factory;
}

} // namespace

void SetMachineProbeFactory(TProbeFactory aFactory)
{
    Factory() = std::move(aFactory);
}

std::shared_ptr<IMachineProbe> MakeMachineProbe()
{
    return Factory() ? Factory()() : nullptr;
}
