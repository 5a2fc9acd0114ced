#pragma once

#include "core/machines/MachineProbe.h"

#include <functional>
#include <memory>

// Where a window gets its probe: a favourite with a relay is probed through
// it, any other from here. Tests put a fake or none.
using TProbeFactory = std::function<std::shared_ptr<IMachineProbe>()>;
void SetMachineProbeFactory(TProbeFactory aFactory);
std::shared_ptr<IMachineProbe> MakeMachineProbe();
