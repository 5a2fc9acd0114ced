#pragma once

#include <QFile>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

// What went wrong in a write: the file the system refused and its reason,
// and a message of its own where the usual write error would not say what
// is wrong.
struct TFileError
{
    QString FileName;
    QString Reason;
    QString Message = QString();
};

// Writes a file anew and puts it in place in one rename, so that killed at
// any instant the old or the new file stands complete, never a short one. The
// new content is staged in a folder of the save's own beside the file,
// "<file>.<pid>.<random>.tmp/", made new and open to its owner alone: in a
// folder others can write to, nobody can plant anything in it, read what goes
// into it or swap what is renamed out of it. The pid names the process a
// killed save's leftover belongs to; every commit removes such leftovers of
// processes that no longer run. The new file is on the disk before it is
// renamed, and the folder's names after: a power cut leaves the old or the
// new file whole too, and the new one once Commit has returned. A link at the file itself is followed, and
// the file it points to replaced, only where the system would follow it in a
// folder shared with others: the link is the user's own or the folder
// owner's, or nobody else may write into its folder. Any other link is
// refused, and the message names it.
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

    // A new name for the stage folder of aFileName in process aPid; each
    // call draws another random part.
    static QString StageName(const QString& aFileName, qint64 aPid);
    // Removes what killed saves of aFileName (and its backup) left behind,
    // where the process that left it no longer runs: stage folders of this
    // user and the stage files of earlier versions.
    static void RemoveLeftovers(const QString& aFileName, const QString& aBackupFileName = QString());

    // For tests: called with each name a save is about to make (the stage
    // folder, the backup's name in it), and with the staged file just before
    // it is renamed into place, so that a test can put something there at
    // the worst moment.
    enum class TStep
    {
        Stage,
        BackupStage,
        Replace
    };
    using TStepHook = std::function<void(TStep aStep, const QString& aName)>;
    static void SetStepHook(TStepHook aHook);

    // Why nothing can be written, known before the first byte: a link at the
    // file that is not followed.
    const std::optional<TFileError>& Refusal() const { return FRefusal; }

    class TStageFolder;

private:
    QString FFileName; // as given, for messages
    QString FTarget;   // the file replaced, links followed
    std::unique_ptr<TStageFolder> FFolder;
    QString FStage; // the staged file in it
    QFile FFile;
    bool FOpen = false;
    QString FOpenError;
    std::optional<QFileDevice::Permissions> FPermissions;
    std::optional<TFileError> FRefusal;
};

// A file name as the standard library takes it.
std::filesystem::path FsPath(const QString& aFileName);

// Whether a process of this id runs (or might: never false on a guess).
bool ProcessRuns(qint64 aPid);
