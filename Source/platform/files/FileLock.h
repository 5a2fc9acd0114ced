#pragma once

#include <QLockFile>
#include <QString>

// The lock that every change of a file holds from reading it to replacing
// it: "<file>.lock" beside it. A lock left by a process that no longer runs
// is taken over at once, one older than StaleAfterMs whatever its holder; so
// is anything at that name that is not a regular file (a folder, a link, a
// pipe), and an empty lock older than EmptyStaleAfterMs: its maker was
// killed between making and writing it.
class TFileLock
{
public:
    static constexpr int StaleAfterMs = 30000;
    static constexpr int EmptyStaleAfterMs = 1000;
    static constexpr int WaitMs = 5000;

    // Raises the write error of aFileName when no lock can be made there (a
    // folder that cannot be written, whatever lock is left in it), and
    // "... is being changed by another program", naming the lock file, when
    // another holds it.
    explicit TFileLock(const QString& aFileName);
    ~TFileLock() = default;
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    QLockFile FLock;
};
