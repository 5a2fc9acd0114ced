#pragma once

#include <QDateTime>
#include <functional>

class TFavouritesStore;
class TWaker;

// The daily schedule: each tick checks at most once a minute, and a check
// sends every scheduled favourite of the store whose time of day lies
// within a minute of it, through the waker. Times are the local wall clock,
// so setting the clock back repeats a minute.
class TWakeScheduler
{
public:
    TWakeScheduler(const TFavouritesStore& aStore, TWaker& aWaker);

    void Tick();
    void SendAt(const QDateTime& aTime);
    void SetClock(std::function<QDateTime()> aClock) { FClock = std::move(aClock); }
    // The minute of the last check; invalid (day zero) before the first.
    const QDateTime& LastTimeCheck() const { return FLastTimeCheck; }
    // Whole minutes of the absolute difference, counted in milliseconds.
    static qint64 MinutesBetween(const QDateTime& a, const QDateTime& b);

private:
    const TFavouritesStore& FStore;
    TWaker& FWaker;
    std::function<QDateTime()> FClock;
    QDateTime FLastTimeCheck;
};
