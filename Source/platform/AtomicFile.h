#pragma once

#include <QFileDevice>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

class QIODevice;
class QSaveFile;

// What went wrong in a write: the file the system refused and its reason.
struct TFileError
{
    QString FileName;
    QString Reason;
};

// Writes a file anew and puts it in place in one rename, so that killed at
// any instant the old or the new file stands complete, never a short one. The
// new content is staged under "<file>.<pid>.tmp" through QSaveFile, so what a
// killed save leaves behind names the process that left it; every commit
// removes such leftovers of processes that no longer run. A link is followed:
// the file it points to is replaced.
class TAtomicFile
{
public:
    explicit TAtomicFile(const QString& aFileName);
    ~TAtomicFile(); // an uncommitted file leaves no trace
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Where the new content goes; a failed write is noticed by Commit.
    QIODevice& Device();
    // The rights of the new file, in place of the old file's; set before
    // writing, so the content is never readable by others.
    bool SetPermissions(QFileDevice::Permissions aPermissions);

    // Flushes the new content and puts it in place. With aBackupFileName the
    // replaced file is kept under that name: it is linked (or copied) aside and
    // renamed into place while the file itself still stands, so a complete
    // file exists at every instant; without a previous file the backup is
    // removed afterwards. On failure the old file and backup are as they were.
    std::optional<TFileError> Commit(const QString& aBackupFileName = QString());

    // The names a save of aFileName (with that backup) stages under; for
    // the clean-up and for tests.
    static QString StageName(const QString& aFileName, qint64 aPid);
    // Removes what killed saves of aFileName (and its backup) left behind,
    // where the process that left it no longer runs.
    static void RemoveLeftovers(const QString& aFileName, const QString& aBackupFileName = QString());

private:
    QString FFileName; // as given, for messages
    QString FTarget;   // the file replaced, links followed
    QString FStage;
    std::unique_ptr<QSaveFile> FFile;
    bool FOpen = false;
    std::optional<QFileDevice::Permissions> FPermissions;
};

// A file name as the standard library takes it.
std::filesystem::path FsPath(const QString& aFileName);

// Whether a process of this id runs (or might: never false on a guess).
bool ProcessRuns(qint64 aPid);
