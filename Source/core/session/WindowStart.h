#pragma once

// What the entry hands the window library when a window is needed. QtCore
// only: the entry includes it without loading any GUI library.
#include "core/session/WakeSession.h"

#include <QString>
#include <optional>

// What a session last put in the MAC field, the output box and the status
// bar. A silent start keeps it, so that a window taking over after a failed
// step shows exactly what the start-up sends left, as a windowed start would.
class TLastTexts final : public IWakeView
{
public:
    void ShowMacText(const QString& aText) override { FMacText = aText; }
    void ShowOutputText(const QString& aText) override { FOutputText = aText; }
    void ShowStatusText(const QString& aText) override { FStatusText = aText; }

    // Shows the texts in aView; a field no send touched keeps what it has.
    void ShowTo(IWakeView& aView) const
    {
        if (FMacText)
            aView.ShowMacText(*FMacText);
        if (FOutputText)
            aView.ShowOutputText(*FOutputText);
        if (FStatusText)
            aView.ShowStatusText(*FStatusText);
    }

private:
    std::optional<QString> FMacText;
    std::optional<QString> FOutputText;
    std::optional<QString> FStatusText;
};

// A silent start whose step raised Error where a window can open: the window
// comes up over Session, shows Texts and the error, and stays open.
struct TSilentStartFailure
{
    TWakeSession* Session = nullptr;
    const TLastTexts* Texts = nullptr;
    QString Error;
};

class TFavouritesPrefetch;

// The windowed program; aFailure is null for a normal start, which may take
// its favourites from aPrefetch (or null). Returns the exit code.
using TRunWindowed = int (*)(int* argc, char** argv, const TSilentStartFailure* aFailure,
                             TFavouritesPrefetch* aPrefetch);
