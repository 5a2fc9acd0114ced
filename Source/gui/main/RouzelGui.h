#pragma once

// The window library's side of the hand-over from the entry.
#include "core/session/WindowStart.h"

#include <QStringList>

extern "C" Q_DECL_EXPORT int RouzelRunWindowed(int* argc, char** argv, const TSilentStartFailure* aFailure,
                                               TFavouritesPrefetch* aPrefetch);

class TMainform;
// The main window over the session of a failed silent start, showing its
// texts; the caller owns it.
TMainform* CreateMainformOverSilentStart(const TSilentStartFailure& aFailure);

// Whether the user chose a Qt style (-style NAME, -style=NAME or
// QT_STYLE_OVERRIDE); our own look is then left out.
bool UserStyleRequested(const QStringList& aArguments);
