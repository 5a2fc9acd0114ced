#pragma once

#include "core/machines/MachineStates.h"

#include <QIcon>

// The list's small picture of a machine's state, painted once per state.
QIcon StateIcon(TFavouriteState aState);
