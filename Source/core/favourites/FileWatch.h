#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

// Calls back a moment after any of some files changed on disk: a save by
// another window, a hand edit. Saves replace a file by renaming a new one
// over it, which ends the watch on the old file, so the folder is watched
// too and each file is watched again whenever it reappears. A burst of
// changes (write, rename, backup) calls back once.
class TFileWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int SettleMs = 250;

    TFileWatch(const QStringList& aFileNames, std::function<void()> aChanged, QObject* aParent = nullptr);
    ~TFileWatch() override;

private:
    void Arm();
    void Touched();

    QStringList FFileNames;
    std::function<void()> FChanged;
    QFileSystemWatcher FWatcher;
    QTimer FSettle;
};
