#include "platform/files/FileLock.h"

#include "platform/text/Catalog.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathEntry.h"
#include "platform/system/ProgramPaths.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

constexpr int PollMs = 50;

enum class TStale
{
    None,
    Removed,
    Stuck
};

// Takes a lock over that no program holds: anything at its name that is not
// a regular file, or an empty file older than a moment.
TStale TakeOverStale(QLockFile& aLock, const QString& aLockName)
{
    const TPathEntry entry = TPathEntry::At(aLockName);
    if (entry.Kind == TPathEntry::None)
        return TStale::None;
    if (entry.Kind != TPathEntry::RegularFile)
        // The name only: a link goes, not what it points to; a folder only when empty.
        return RemovePathEntry(aLockName, entry.Kind) ? TStale::Removed : TStale::Stuck;
    const qint64 ageMs = QDateTime::currentMSecsSinceEpoch() - entry.ModifiedMs;
    // Its maker holds a native lock on it from the start, so a lock just
    // made by a live process is never removed here.
    if (entry.Size == 0 && ageMs > TFileLock::EmptyStaleAfterMs && aLock.removeStaleLockFile())
        return TStale::Removed;
    return TStale::None;
}

} // namespace

TFileLock::TFileLock(const QString& aFileName) : FLock(aFileName + QStringLiteral(".lock"))
{
    const QString lockName = aFileName + QStringLiteral(".lock");
    FLock.setStaleLockTime(StaleAfterMs);
    // The first save into the per-user folder makes it; the lock lives there too.
    ForceDirectories(QFileInfo(aFileName).absolutePath());
    const QDeadlineTimer deadline(WaitMs);
    for (;;) {
        // No lock can be made there, so the file itself cannot be written
        // either, whatever lock another left.
        if (!FolderWritable(QFileInfo(aFileName).absolutePath()))
            throw TIniFile::WriteError(aFileName);
        // Before QLockFile looks: it would read a pipe there and wait forever.
        const TStale stale = TakeOverStale(FLock, lockName);
        if (stale == TStale::Removed)
            continue;
        if (FLock.tryLock(0))
            return;
        if (FLock.error() != QLockFile::LockFailedError)
            throw TIniFile::WriteError(aFileName);
        if (stale == TStale::Stuck || deadline.hasExpired())
            throw Exception(gettext(QStringLiteral("%1 is being changed by another program. Try again; if no other "
                                                   "program is changing it, remove %2."))
                                .arg(QDir::toNativeSeparators(aFileName), QDir::toNativeSeparators(lockName)));
        QThread::msleep(PollMs);
    }
}
