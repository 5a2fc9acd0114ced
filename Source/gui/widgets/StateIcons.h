#pragma once

#include "core/machines/MachineStates.h"

#include <QIcon>
#include <functional>
#include <memory>

// The list's small picture of a machine's state, painted once per state.
QIcon StateIcon(TFavouriteState aState);

// Where the main window gets its probe; tests put a fake or none.
using TProbeFactory = std::function<std::shared_ptr<IMachineProbe>()>;
void SetMachineProbeFactory(TProbeFactory aFactory);
std::shared_ptr<IMachineProbe> MakeMachineProbe();
