#pragma once

#include "core/machines/MachineWait.h"

#include <QList>
#include <QString>
#include <QStringList>

class TWakeSession;
class TStartPara;

// The favourites a start woke: those sent on start, then those -fav named,
// then the members of -group's group; each once.
QList<TWaitTarget> WokenFavourites(const TWakeSession& aSession, const TStartPara& aParams);

// Where a wait of the command line reports as it goes.
class IWaitReport
{
public:
    virtual ~IWaitReport() = default;
    // A favourite not waited for, or not there in time.
    virtual void Message(const QString& aText) = 0;
    // Whether to show the progress: then Progress comes as TMachineWait's
    // does, and ProgressEnd once the wait is over, before its outcomes.
    virtual bool ShowsProgress() const { return false; }
    virtual void Progress(const QStringList& aWaiting, qint64 aSeconds)
    {
        Q_UNUSED(aWaiting);
        Q_UNUSED(aSeconds);
    }
    virtual void ProgressEnd() {}
};

// -wait after a silent start: waits for the woken favourites that have an
// address and reports what happened to aReport. Returns the exit code:
// 0 when all came up in time, 2 when one did not, 1 for a bad -wait value.
int WaitForWokenFavourites(const TWakeSession& aSession, const TStartPara& aParams, IWaitReport& aReport);
// -shutdown -wait: the same for the favourites -fav named, until they no
// longer answer; 2 names one that still does.
int WaitForShutDownFavourites(const TWakeSession& aSession, const TStartPara& aParams, IWaitReport& aReport);
