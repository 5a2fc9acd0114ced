#pragma once

#include <QList>
#include <QString>
#include <functional>

// The remote commands of one run of the command line (relayed wakes, shutdowns),
// gathered and then run together: each destination's commands in their order
// over its one connection, the destinations side by side, so that a slow or
// dead relay holds up no other. The outcomes come back in the order given.
class TRelayBatch
{
public:
    // Raises an Exception when the command failed.
    using TCall = std::function<void()>;
    using TDone = std::function<void(bool aDone, const QString& aError)>;

    void Add(const QString& aDestination, TCall aCall, TDone aDone);
    // Runs what was added, up to DestinationsAtOnce destinations at a time,
    // then hands each outcome to its TDone here; empty afterwards.
    void Run();
    bool IsEmpty() const { return FCalls.isEmpty(); }

    int DestinationsAtOnce = 32;

private:
    struct TEntry
    {
        QString Destination;
        TCall Call;
        TDone Done;
        bool Succeeded = false;
        QString Error;
    };
    QList<TEntry> FCalls;
};
