#pragma once

#include "core/machines/MachineStates.h"

#include <QDateTime>

// The states' two clocks, moved by the test alone.
class TFakeClocks
{
protected:
    qint64 FNow = 0;
    QDateTime FWall;

    void UseFakeClocks(TMachineStates& aStates)
    {
        FNow = 0;
        FWall = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
        aStates.Clock = [this] { return FNow; };
        aStates.WallClock = [this] { return FWall.addMSecs(FNow); };
    }
};
