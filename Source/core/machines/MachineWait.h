#pragma once

#include "core/machines/MachineProbe.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// A woken machine to wait for.
struct TWaitTarget
{
    QString Name;
    QString Address;
    QString Mac;
    // An ssh destination the machine is probed from; empty: here. Has its own
    // initializer, so that a target written as {name, address, MAC} stays complete.
    QString Relay = QString();
};

struct TWaitOutcome
{
    TWaitTarget Target;
    TProbeVerdict Verdict; // of the last whole round
    qint64 AfterMs = -1;   // when it was seen up; -1 when it was not
    int Rounds = 0;        // whole rounds
};

// Probes the targets side by side until every one is up or the time is
// over: each target's first round starts at once (as far as Concurrency and
// the probe's packet budget allow), and a target not up is probed again
// RepeatMs after its last round began. A silent address holds up only its
// own rounds. The targets of one relay go in one round, probed with one
// command, and the relays' rounds run side by side, so a slow or dead relay
// holds up only its own machines. Every target gets at least one whole
// round, so no time, 0 s, means "check once"; a round still running for a
// target already checked when the time is over is cancelled.
class TMachineWait
{
public:
    explicit TMachineWait(IMachineProbe& aProbe);

    QList<TWaitOutcome> Run(const QList<TWaitTarget>& aTargets, int aSeconds);
    // Waits the same way until every target no longer answers; only what is
    // seen after the wait began may say a target is up.
    bool UntilDown = false;

    // Milliseconds on a steady clock, and the progress (the names still
    // waited for, seconds so far): once a second, as soon as a target is
    // up, and at the end.
    std::function<qint64()> Clock;
    std::function<void(const QStringList&, qint64)> Progress;
    int RepeatMs = 2000;
    // Rounds at once: of relays, and of machines probed from here.
    int Concurrency = 64;

private:
    IMachineProbe& FProbe;
};

class TRouzelFavouriteItem;
// What a probe of aFavourite needs.
TWaitTarget WaitTargetOf(const TRouzelFavouriteItem& aFavourite);
