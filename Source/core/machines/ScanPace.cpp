#include "core/machines/ScanPace.h"

TScanPace::TScanPace(int aPerSecond, int aWindowAddresses)
    : FIntervalUs(1000000 / qMax(1, aPerSecond)), FWindow(qMax(1, aWindowAddresses))
{
}

qint64 TScanPace::NextDue() const
{
    if (FTimes.size() < FWindow)
        return FNext;
    return qMax(FNext, FTimes[FOldest] + WindowUs);
}

void TScanPace::Sent(qint64 aNowUs)
{
    // A late wake-up catches up by one packet, never by a burst.
    FNext = qMax(FNext, aNowUs - FIntervalUs) + FIntervalUs;
    if (FTimes.size() < FWindow) {
        FTimes.append(aNowUs);
        return;
    }
    FTimes[FOldest] = aNowUs;
    FOldest = (FOldest + 1) % FWindow;
}
