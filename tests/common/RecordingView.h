#pragma once

#include "core/session/WakeSession.h"

#include <QStringList>

// Views for driving a session without a window.
class TNullView final : public IWakeView
{
public:
    void ShowMacText(const QString&) override {}
    void ShowOutputText(const QString&) override {}
    void ShowStatusText(const QString&) override {}
};

// Keeps what the session showed: the last text of each part and their history.
class TRecordingView final : public IWakeView
{
public:
    QString Mac, Output, Status;
    QStringList MacHistory; // MAC texts in the order the session showed them
    QStringList Statuses;
    int Retranslations = 0;
    int Refills = 0;
    QStringList ScheduleFailures; // "name: reason"

    void ShowMacText(const QString& aText) override
    {
        Mac = aText;
        MacHistory.append(aText);
    }
    void ShowOutputText(const QString& aText) override { Output = aText; }
    void ShowStatusText(const QString& aText) override
    {
        Status = aText;
        Statuses.append(aText);
    }
    void FavouriteWoken(const TRouzelFavouriteItem& aFavourite) override
    {
        Woken.append(aFavourite.Name());
        WokenAfter.append(Statuses.size());
    }
    QStringList Woken;     // favourites whose packet left, in order
    QList<int> WokenAfter; // how many status texts each came after
    void LanguageApplied() override { ++Retranslations; }
    void FavouritesChanged() override { ++Refills; }
    void ScheduledWakeFailed(const QString& aFavourite, const QString& aReason) override
    {
        ScheduleFailures.append(aFavourite + QStringLiteral(": ") + aReason);
    }
    QStringList RelayFailures; // "summary: reason"
    void RelayFailed(const QString& aSummary, const QString& aReason) override
    {
        RelayFailures.append(aSummary + QStringLiteral(": ") + aReason);
    }
    QStringList ShuttingDown;
    void FavouriteShuttingDown(const TRouzelFavouriteItem& aFavourite) override
    {
        ShuttingDown.append(aFavourite.Name());
    }
};
