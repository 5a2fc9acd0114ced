/*
 * Turns bursts of file and folder notices into one callback. Each notice renews the watches
 * through Arm and restarts the FSettle timer, so FChanged runs once SettleMs have passed without
 * another notice.
 */
#include "core/favourites/FileWatch.h"

#include <QFileInfo>

TFileWatch::TFileWatch(const QStringList& aFileNames, std::function<void()> aChanged, QObject* aParent)
    : QObject(aParent), FFileNames(aFileNames), FChanged(std::move(aChanged))
{
    FSettle.setSingleShot(true);
    FSettle.setInterval(SettleMs);
    connect(&FSettle, &QTimer::timeout, this, [this] {
        // Armed again before the callback, as a file may have reappeared since the last notice
        // without one of its own.
        Arm();
        FChanged();
    });
    connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, &TFileWatch::Touched);
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, &TFileWatch::Touched);
    Arm();
}

TFileWatch::~TFileWatch() = default;

void TFileWatch::Arm()
{
    for (const QString& name : FFileNames) {
        const QString folder = QFileInfo(name).absolutePath();
        if (!FWatcher.directories().contains(folder) && QFileInfo::exists(folder))
            FWatcher.addPath(folder);
        // A watch follows the file it was put on, which a save renames away.
        FWatcher.removePath(name);
        if (QFileInfo::exists(name))
            FWatcher.addPath(name);
    }
}

void TFileWatch::Touched()
{
    Arm();
    FSettle.start();
}
