#pragma once

#include <QList>

// When the next provoking packet of a scan may leave. An address costs at
// most three packets on the wire, a second apart: the kernel's ARP request
// and, when nothing answers, its two retries. So the packets on the wire in
// any second are at most the addresses sent in the three seconds before: at
// most WindowAddresses of them, and never more than PerSecond in one second.
class TScanPace
{
public:
    static constexpr qint64 WindowUs = 3000000;

    TScanPace(int aPerSecond, int aWindowAddresses);
    // Microseconds since the start of the scan.
    qint64 NextDue() const;
    void Sent(qint64 aNowUs);

private:
    qint64 FIntervalUs;
    qsizetype FWindow;
    qint64 FNext = 0;
    QList<qint64> FTimes; // the last FWindow sends, oldest first
    qsizetype FOldest = 0;
};
