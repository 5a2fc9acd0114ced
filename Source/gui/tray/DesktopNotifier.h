#pragma once

#include "core/session/Background.h"

// Notifications through org.freedesktop.Notifications on the session bus.
// Without a bus, or without a notification service on it, nothing is shown
// and nothing waits: the call is sent without waiting for an answer.
class TDesktopNotifier final : public INotifier
{
public:
    void Notify(const QString& aSummary, const QString& aBody) override;
};

// Whether a session bus is there to connect to, without starting one.
bool SessionBusKnown();
