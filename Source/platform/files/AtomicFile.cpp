#include "platform/files/AtomicFile.h"

#include "platform/text/Catalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::filesystem::path FsPath(const QString& aFileName)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(aFileName.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(aFileName).toStdString());
#endif
}

// A folder of one save's own, made new beside the file and open to its
// owner alone. Nobody else can put, swap or rename anything inside it, and
// it is held open, so what is renamed out of it is the very file written
// there, even when someone renames the folder itself or plants another
// under its name.
class TAtomicFile::TStageFolder
{
public:
    TStageFolder() = default;
    ~TStageFolder() { Remove(); }
    TStageFolder(const TStageFolder&) = delete;
    TStageFolder& operator=(const TStageFolder&) = delete;

    // Makes the folder aPath; false with errno set when it cannot.
    bool Make(const QString& aPath);
    QString PathOf(const QString& aName) const { return FPath + u'/' + aName; }
    // Opens aFile as the new file aName in it.
    bool Create(QFile& aFile, const QString& aName, QFileDevice::Permissions aRights);
    // Links the file aSource (not what a link there points to) in as aName.
    bool Link(const QString& aSource, const QString& aName, std::error_code& aError);
    // Whether aName in it still is the file open as aFd.
    bool Holds(const QString& aName, int aFd) const;
    // Removes aName from it.
    void Drop(const QString& aName);
    // Renames aName in it to aTarget.
    bool MoveOut(const QString& aName, const QString& aTarget, std::error_code& aError);
    // Removes what was put in it and the folder itself.
    void Remove();

private:
    QString FPath;
    QStringList FNames;
    bool FMade = false;
#ifdef Q_OS_UNIX
    int FFd = -1;
    struct stat FStat = {};
#endif
};

namespace {

// Names tried before a save gives up; another process, or someone planting
// names, takes one only by chance.
constexpr int Attempts = 16;
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

TAtomicFile::TStepHook& StepHook()
{
    static TAtomicFile::TStepHook hook;
    return hook;
}

void Step(TAtomicFile::TStep aStep, const QString& aName)
{
    if (StepHook())
        StepHook()(aStep, aName);
}

QString ReasonOf(const std::error_code& aError)
{
    return QString::fromLocal8Bit(aError.message());
}

std::error_code LastError()
{
    return std::error_code(errno, std::generic_category());
}

#ifdef Q_OS_UNIX
QByteArray Native(const QString& aName)
{
    return QFile::encodeName(aName);
}

mode_t ModeOf(QFileDevice::Permissions aRights)
{
    const int v = aRights.toInt();
    return mode_t((((v >> 12) | (v >> 8)) & 7) << 6 | ((v >> 4) & 7) << 3 | (v & 7));
}

// The rule the system applies to links in folders shared with others
// (protected_symlinks), for every folder: a link is followed when it is the
// user's own or the folder owner's, or when nobody else may write into the
// folder, so that nobody else can have put it there.
bool MayFollow(const QString& aLink)
{
    struct stat link, folder;
    if (::lstat(Native(aLink).constData(), &link) != 0 ||
        ::stat(Native(QFileInfo(aLink).absolutePath()).constData(), &folder) != 0)
        return false;
    return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid || (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
#else
bool MayFollow(const QString&)
{
    return true;
}
#endif

// The file a link points to, through every link, as the save replaces it;
// aRefused names a link on the way that is not to be followed.
QString FollowLinks(const QString& aFileName, QString& aRefused)
{
    QFileInfo info(aFileName);
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth) {
        if (!MayFollow(info.filePath())) {
            aRefused = info.filePath();
            return aFileName;
        }
        info.setFile(info.symLinkTarget());
    }
    return info.isSymLink() ? aFileName : info.filePath();
}

#ifdef Q_OS_UNIX
// 0666 less the umask, as a file made by open() gets it. The umask is read
// where the system shows it, as setting it would touch other threads' files.
QFileDevice::Permissions NewFilePermissions()
{
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    bool found = false;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                mask = mode_t(line.mid(6).trimmed().toUInt(&found, 8));
    }
    if (!found) {
        mask = ::umask(077); // narrower for the blink of an eye, never wider
        ::umask(mask);
    }
    const mode_t mode = 0666 & ~mask;
    return QFileDevice::Permissions(int(((mode >> 6) & 7) << 12 | ((mode >> 3) & 7) << 4 | (mode & 7)));
}

// Takes from the old file, linked at aName, the rights aMode does not grant:
// through no link, and only when aName still is that file.
bool Narrow(const QString& aName, const struct stat& aOld, mode_t aMode)
{
    const int fd = ::open(Native(aName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    const bool done =
        ::fstat(fd, &st) == 0 && st.st_dev == aOld.st_dev && st.st_ino == aOld.st_ino && ::fchmod(fd, aMode) == 0;
    ::close(fd);
    return done;
}
#else
QFileDevice::Permissions NewFilePermissions()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
           QFileDevice::ReadOther | QFileDevice::WriteOther;
}
#endif

// Puts what was written to aFile on the disk, so that after a power cut
// the name it is renamed to holds all of it.
bool SyncFile(QFile& aFile)
{
#ifdef Q_OS_UNIX
    return ::fsync(aFile.handle()) == 0;
#else
    Q_UNUSED(aFile);
    return true;
#endif
}

// Puts the names in aFolder on the disk: a rename just made outlives a
// power cut. The file is in place by then, whatever happens here.
void SyncFolder(const QString& aFolder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(Native(aFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(aFolder);
#endif
}

// Makes aFolder as a new stage folder beside aFileName, under a fresh name:
// a name someone planted only costs another draw.
bool MakeStageFolder(TAtomicFile::TStageFolder& aFolder, const QString& aFileName, std::error_code& aError)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const QString name = TAtomicFile::StageName(aFileName, QCoreApplication::applicationPid());
        Step(TAtomicFile::TStep::Stage, name);
        if (aFolder.Make(name))
            return true;
        aError = LastError();
        if (aError != std::errc::file_exists)
            return false;
    }
    return false;
}

// A copy of aSource as the new file aName in aFolder.
bool CopyNew(const QString& aSource, TAtomicFile::TStageFolder& aFolder, const QString& aName,
             QFileDevice::Permissions aRights, QString& aReason)
{
    QFile in(aSource);
    if (!in.open(QIODevice::ReadOnly)) {
        aReason = in.errorString();
        return false;
    }
    QFile out;
    if (!aFolder.Create(out, aName, aRights)) {
        aReason = qt_error_string();
        return false;
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray piece = in.read(64 * 1024);
        ok = !piece.isEmpty() && out.write(piece) == piece.size();
    }
    ok = ok && out.flush() && SyncFile(out);
    if (!ok)
        aReason = out.error() != QFileDevice::NoError ? out.errorString() : in.errorString();
    return ok;
}

// Puts a complete copy of aSource under aBackupFileName in one rename from
// a stage folder, so the backup is the old one or the new one at every
// instant, and no more readable than aMost allows. False when there is no
// file to keep.
bool KeepBackup(const QString& aSource, const QString& aBackupFileName, QFileDevice::Permissions aMost,
                TAtomicFile::TStageFolder& aSameFolder, bool aSame, std::optional<TFileError>& aError)
{
    const QFileInfo info(aSource);
    if (!info.exists())
        return false;
    // A backup elsewhere (the file is a link) is staged beside the backup,
    // where a rename can take it.
    TAtomicFile::TStageFolder other;
    std::error_code error;
    if (!aSame && !MakeStageFolder(other, aBackupFileName, error)) {
        aError = TFileError{aBackupFileName, ReasonOf(error)};
        return true;
    }
    TAtomicFile::TStageFolder& folder = aSame ? aSameFolder : other;
    const QString name = QFileInfo(aBackupFileName).fileName();
    const QFileDevice::Permissions rights = info.permissions() & aMost;
    Step(TAtomicFile::TStep::BackupStage, folder.PathOf(name));
    bool kept = folder.Link(aSource, name, error);
#ifdef Q_OS_UNIX
    // A link shares the old file's rights; where the new file is narrower,
    // so is the old one from now on (it is replaced in a moment anyway).
    struct stat old;
    if (kept && ::lstat(Native(aSource).constData(), &old) == 0 && (old.st_mode & 07777 & ~ModeOf(aMost)) &&
        !Narrow(folder.PathOf(name), old, old.st_mode & 07777 & ModeOf(aMost))) {
        folder.Drop(name);
        kept = false; // not ours to change: a copy of our own serves
    }
#endif
    QString reason;
    // Not every file system links; a copy serves as well.
    if (!kept && error != std::errc::file_exists)
        kept = CopyNew(aSource, folder, name, rights, reason);
    else if (!kept)
        reason = ReasonOf(error);
    // When a killed save left the backup linked to the file itself, the
    // rename finds two links to one file and does nothing; the stage
    // folder's removal takes the name that stays.
    if (kept && !folder.MoveOut(name, aBackupFileName, error))
        reason = ReasonOf(error);
    else if (kept && !aSame)
        SyncFolder(QFileInfo(aBackupFileName).absolutePath()); // beside the file, after its rename
    if (!kept || error)
        aError = TFileError{aBackupFileName, reason};
    return true;
}

// Removes a killed save's leftover: a stage file of an earlier version, or a
// stage folder of this user's with what is in it.
void RemoveLeftover(const QString& aPath)
{
#ifdef Q_OS_UNIX
    const QByteArray path = Native(aPath);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held;
    if (::fstat(fd, &held) == 0 && held.st_uid == ::geteuid()) {
        for (const QString& name : QDir(aPath).entryList(QDir::Files | QDir::Hidden | QDir::System))
            ::unlinkat(fd, Native(name).constData(), 0);
        ::rmdir(path.constData());
    }
    ::close(fd);
#else
    if (QFileInfo(aPath).isDir())
        QDir(aPath).removeRecursively();
    else
        QFile::remove(aPath);
#endif
}

} // namespace

bool TAtomicFile::TStageFolder::Make(const QString& aPath)
{
    Remove();
    FPath = aPath;
#ifdef Q_OS_UNIX
    if (::mkdir(Native(aPath).constData(), 0700) != 0)
        return false;
    FMade = true;
    // Held from now on; a folder someone put under the name in the moment
    // between is not ours and is refused.
    FFd = ::open(Native(aPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (FFd < 0 || ::fstat(FFd, &FStat) != 0 || FStat.st_uid != ::geteuid() || ::fchmod(FFd, 0700) != 0) {
        const int why = FFd < 0 ? errno : EEXIST;
        Remove();
        errno = why;
        return false;
    }
    return true;
#else
    FMade = QDir().mkdir(aPath);
    return FMade;
#endif
}

bool TAtomicFile::TStageFolder::Create(QFile& aFile, const QString& aName, QFileDevice::Permissions aRights)
{
    FNames.append(aName);
#ifdef Q_OS_UNIX
    const int fd =
        ::openat(FFd, Native(aName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ModeOf(aRights));
    if (fd < 0)
        return false;
    if (!aFile.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    aFile.setFileName(PathOf(aName));
    return aFile.open(QIODevice::WriteOnly | QIODevice::NewOnly, aRights);
#endif
}

bool TAtomicFile::TStageFolder::Link(const QString& aSource, const QString& aName, std::error_code& aError)
{
    aError.clear();
    FNames.append(aName);
#ifdef Q_OS_UNIX
    // linkat() without AT_SYMLINK_FOLLOW takes the file itself, never what a link points to.
    if (::linkat(AT_FDCWD, Native(aSource).constData(), FFd, Native(aName).constData(), 0) == 0)
        return true;
    aError = LastError();
#else
    std::filesystem::create_hard_link(FsPath(aSource), FsPath(PathOf(aName)), aError);
#endif
    return !aError;
}

bool TAtomicFile::TStageFolder::Holds(const QString& aName, int aFd) const
{
#ifdef Q_OS_UNIX
    struct stat ours, there;
    return ::fstat(aFd, &ours) == 0 && ::fstatat(FFd, Native(aName).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           ours.st_dev == there.st_dev && ours.st_ino == there.st_ino;
#else
    Q_UNUSED(aName);
    Q_UNUSED(aFd);
    return true;
#endif
}

bool TAtomicFile::TStageFolder::MoveOut(const QString& aName, const QString& aTarget, std::error_code& aError)
{
    aError.clear();
#ifdef Q_OS_UNIX
    if (::renameat(FFd, Native(aName).constData(), AT_FDCWD, Native(aTarget).constData()) == 0)
        return true;
    aError = LastError();
#else
    std::filesystem::rename(FsPath(PathOf(aName)), FsPath(aTarget), aError);
#endif
    return !aError;
}

void TAtomicFile::TStageFolder::Drop(const QString& aName)
{
#ifdef Q_OS_UNIX
    ::unlinkat(FFd, Native(aName).constData(), 0);
#else
    QFile::remove(PathOf(aName));
#endif
}

void TAtomicFile::TStageFolder::Remove()
{
    if (!FMade)
        return;
    FMade = false;
#ifdef Q_OS_UNIX
    if (FFd >= 0) {
        for (const QString& name : std::as_const(FNames))
            ::unlinkat(FFd, Native(name).constData(), 0);
        // Only the folder we made: someone may have put another under its name.
        struct stat there;
        if (::lstat(Native(FPath).constData(), &there) == 0 && there.st_dev == FStat.st_dev &&
            there.st_ino == FStat.st_ino)
            ::rmdir(Native(FPath).constData());
        ::close(FFd);
        FFd = -1;
    } else {
        ::rmdir(Native(FPath).constData());
    }
#else
    for (const QString& name : std::as_const(FNames))
        QFile::remove(PathOf(name));
    QDir().rmdir(FPath);
#endif
    FNames.clear();
}

bool ProcessRuns(qint64 aPid)
{
#ifdef Q_OS_UNIX
    // 0 and negative ids name process groups: never a process of ours.
    if (aPid <= 0 || aPid > std::numeric_limits<pid_t>::max())
        return true;
    return ::kill(pid_t(aPid), 0) == 0 || errno != ESRCH;
#else
    Q_UNUSED(aPid);
    return true;
#endif
}

QString TAtomicFile::StageName(const QString& aFileName, qint64 aPid)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString random(8, u'0');
    for (QChar& c : random)
        c = QLatin1Char(Letters[QRandomGenerator::system()->bounded(int(sizeof(Letters) - 1))]);
    return aFileName + QStringLiteral(".%1.%2.tmp").arg(aPid).arg(random);
}

void TAtomicFile::SetStepHook(TStepHook aHook)
{
    StepHook() = std::move(aHook);
}

TAtomicFile::TAtomicFile(const QString& aFileName) : FFileName(aFileName), FFolder(std::make_unique<TStageFolder>())
{
    QString refused;
    FTarget = FollowLinks(aFileName, refused);
    if (!refused.isEmpty()) {
        const QString message = gettext(QStringLiteral("Unable to write to %1: it is a link that another user put in a "
                                                       "folder others may write to."))
                                    .arg(QDir::toNativeSeparators(refused));
        FRefusal = TFileError{aFileName, message, message};
        return;
    }
    std::error_code error;
    if (!MakeStageFolder(*FFolder, FTarget, error)) {
        FOpenError = ReasonOf(error);
        return;
    }
    FStage = FFolder->PathOf(QFileInfo(FTarget).fileName());
    // Owner only until complete: a reader that opens it now cannot read
    // later what it may not.
    FOpen = FFolder->Create(FFile, QFileInfo(FTarget).fileName(), OwnerOnly);
    if (!FOpen) {
        FOpenError = qt_error_string();
        FFolder->Remove();
    }
}

TAtomicFile::~TAtomicFile()
{
    FFile.close();
    FFolder->Remove();
}

QIODevice& TAtomicFile::Device()
{
    return FFile;
}

bool TAtomicFile::SetPermissions(QFileDevice::Permissions aPermissions)
{
    FPermissions = aPermissions;
    return FOpen;
}

std::optional<TFileError> TAtomicFile::Commit(const QString& aBackupFileName)
{
    const auto fail = [this](const QString& aFileName, const QString& aReason) {
        FFile.close();
        FFolder->Remove();
        FOpen = false;
        return TFileError{aFileName, aReason};
    };
    if (FRefusal)
        return FRefusal;
    if (!FOpen)
        return TFileError{FFileName, FOpenError.isEmpty() ? FFile.errorString() : FOpenError};
    // A short file must never replace a whole one.
    if (!FFile.flush() || FFile.error() != QFileDevice::NoError) {
        // Qt may not know why a buffered write failed; the system still does.
        return fail(FFileName, qt_error_string());
    }
    // The staged file is new; it takes the place of the old one with its rights.
    const QFileInfo before(FTarget);
    const QFileDevice::Permissions rights = FPermissions      ? *FPermissions
                                            : before.exists() ? before.permissions()
                                                              : NewFilePermissions();
#ifdef Q_OS_UNIX
    ::fchmod(FFile.handle(), ModeOf(rights));
#else
    FFile.setPermissions(rights);
#endif
    // On the disk before its name is: a power cut never leaves the name on a
    // file whose bytes were still to be written.
    if (!SyncFile(FFile))
        return fail(FFileName, qt_error_string());
    bool hadFile = false;
    if (!aBackupFileName.isEmpty()) {
        std::error_code ignored;
        const bool sameFolder = std::filesystem::equivalent(FsPath(QFileInfo(FTarget).absolutePath()),
                                                            FsPath(QFileInfo(aBackupFileName).absolutePath()), ignored);
        std::optional<TFileError> error;
        hadFile = KeepBackup(FTarget, aBackupFileName, rights, *FFolder, sameFolder, error);
        if (error)
            return fail(error->FileName, error->Reason);
    }
    Step(TStep::Replace, FStage);
    const QString name = QFileInfo(FTarget).fileName();
    // Only our own file goes into place, never what was put under its name.
    if (!FFolder->Holds(name, FFile.handle()))
        return fail(FFileName, qt_error_string(EEXIST));
    FFile.close();
    std::error_code error;
    if (!FFolder->MoveOut(name, FTarget, error))
        return fail(FFileName, ReasonOf(error));
    // The new name, and the backup's beside it, outlive a power cut from here on.
    SyncFolder(QFileInfo(FTarget).absolutePath());
    FFolder->Remove();
    FOpen = false;
    if (!aBackupFileName.isEmpty() && !hadFile)
        QFile::remove(aBackupFileName);
    RemoveLeftovers(FTarget, aBackupFileName);
    return std::nullopt;
}

void TAtomicFile::RemoveLeftovers(const QString& aFileName, const QString& aBackupFileName)
{
    const QFileInfo file(aFileName);
    QStringList patterns;
    for (const QString& name : {aFileName, aBackupFileName})
        if (!name.isEmpty())
            patterns.append(QRegularExpression::escape(QFileInfo(name).fileName()));
    // Stage folders "<name>.<pid>.<random>.tmp"; the stage files of earlier
    // versions under that name, "<name>.<pid>.tmp" and its "<that>.XXXXXX".
    const QRegularExpression leftover(QStringLiteral("^(?:%1)\\.([0-9]{1,10})(?:\\.[A-Za-z0-9]{8})?\\.tmp(?:\\.[A-"
                                                     "Za-z0-9]{6})?$")
                                          .arg(patterns.join(u'|')));
    const qint64 self = QCoreApplication::applicationPid();
    const QDir dir = file.dir();
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const auto match = leftover.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid != self && !ProcessRuns(pid))
            RemoveLeftover(dir.filePath(name));
    }
}
