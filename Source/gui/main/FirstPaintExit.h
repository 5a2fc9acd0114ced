#pragma once

// Ends the process at once after a window's first painting has reached the
// screen: the windowed start is timed to this moment, without the teardown.
// Header-only, so the minimal reference window of the benchmarks ends the
// same way without linking the window module.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

class TFirstPaintExit : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override
    {
        if (aEvent->type() == QEvent::Paint && !FSeen) {
            FSeen = true;
            // Queued: the painting of this round is flushed before it runs.
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(aWatched, aEvent);
    }

private:
    bool FSeen = false;
};
