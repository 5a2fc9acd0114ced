#pragma once

#include <QFile>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

class QIODevice;

// What went wrong in a write: the file the system refused and its reason.
struct TFileError
{
    QString FileName;
    QString Reason;
};

// Writes a file anew and puts it in place in one rename, so that killed at
// any instant the old or the new file stands complete, never a short one. The
// new content is staged under "<file>.<pid>.<random>.tmp", made new (never an
// existing name, never through a link) and readable by the owner alone until
// it is complete: in a folder others can write to, nobody can plant that name
// beforehand or read what goes into it. The pid names the process a killed
// save's leftover belongs to; every commit removes such leftovers of
// processes that no longer run. A link at the file itself is followed: the
// file it points to is replaced.
class TAtomicFile
{
public:
    explicit TAtomicFile(const QString& aFileName);
    ~TAtomicFile(); // an uncommitted file leaves no trace
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Where the new content goes; a failed write is noticed by Commit.
    QIODevice& Device();
    // The rights of the new file, in place of the old file's.
    bool SetPermissions(QFileDevice::Permissions aPermissions);

    // Flushes the new content and puts it in place. With aBackupFileName the
    // replaced file is kept under that name: it is linked (or copied) aside and
    // renamed into place while the file itself still stands, so a complete
    // file exists at every instant; the backup is never more readable than
    // the new file. Without a previous file the backup is removed afterwards.
    // On failure the old file stands as it was.
    std::optional<TFileError> Commit(const QString& aBackupFileName = QString());

    // A new name for staging aFileName in process aPid; each call draws
    // another random part.
    static QString StageName(const QString& aFileName, qint64 aPid);
    // Removes what killed saves of aFileName (and its backup) left behind,
    // where the process that left it no longer runs.
    static void RemoveLeftovers(const QString& aFileName, const QString& aBackupFileName = QString());

    // For tests: called with each name a save is about to make, and with the
    // staged file just before it is renamed into place, so that a test can
    // put something there at the worst moment.
    enum class TStep
    {
        Stage,
        BackupStage,
        Replace
    };
    using TStepHook = std::function<void(TStep aStep, const QString& aName)>;
    static void SetStepHook(TStepHook aHook);

private:
    QString FFileName; // as given, for messages
    QString FTarget;   // the file replaced, links followed
    QString FStage;
    QFile FFile;
    bool FOpen = false;
    std::optional<QFileDevice::Permissions> FPermissions;
};

// A file name as the standard library takes it.
std::filesystem::path FsPath(const QString& aFileName);

// Whether a process of this id runs (or might: never false on a guess).
bool ProcessRuns(qint64 aPid);
