#pragma once

#include "core/session/FavouritesWait.h"

// What -wait prints on standard error: a message for each favourite not
// waited for or not there in time and, on a terminal, one line of progress
// rewritten in place and cleared before the outcomes.
class TWaitProgress final : public IWaitReport
{
public:
    TWaitProgress();

    void Message(const QString& aText) override;
    bool ShowsProgress() const override { return FTerminal; }
    void Progress(const QStringList& aWaiting, qint64 aSeconds) override;
    void ProgressEnd() override;

    // The names shown on the line at most.
    static constexpr qsizetype NamesLimit = 60;

private:
    bool FTerminal;
    qsizetype FTotal = 0; // the most waited for at once: all there are
};
