#include "platform/files/AtomicFile.h"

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

void RemoveName(const QString& aName)
{
    // Removes the name only: a link there is removed, not what it points to.
    std::error_code ignored;
    std::filesystem::remove(FsPath(aName), ignored);
}

// Whether anything stands under the name, a dangling link included.
bool NameTaken(const QString& aName)
{
    std::error_code error;
    const auto type = std::filesystem::symlink_status(FsPath(aName), error).type();
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

// The file a link points to, through every link, as the save replaces it.
QString FollowLinks(const QString& aFileName)
{
    QFileInfo info(aFileName);
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? aFileName : info.filePath();
}

// Opens aFile as a new file under a fresh stage name of aFileName. NewOnly
// is O_CREAT|O_EXCL (and Qt adds O_CLOEXEC): an existing name is never
// taken and a link there is never followed, so a planted name only costs
// another draw.
bool OpenNew(QFile& aFile, const QString& aFileName, TAtomicFile::TStep aStep, QFileDevice::Permissions aRights,
             QString& aName)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        aName = TAtomicFile::StageName(aFileName, QCoreApplication::applicationPid());
        Step(aStep, aName);
        aFile.setFileName(aName);
        if (aFile.open(QIODevice::WriteOnly | QIODevice::NewOnly, aRights))
            return true;
        if (!NameTaken(aName))
            return false;
    }
    return false;
}

#ifdef Q_OS_UNIX
mode_t ModeOf(QFileDevice::Permissions aRights)
{
    const int v = aRights.toInt();
    return mode_t((((v >> 12) | (v >> 8)) & 7) << 6 | ((v >> 4) & 7) << 3 | (v & 7));
}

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
    const int fd = ::open(QFile::encodeName(aName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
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

// A new file under a stage name of aBackupFileName with a copy of aSource.
bool CopyNew(const QString& aSource, const QString& aBackupFileName, QFileDevice::Permissions aRights,
             QString& aTemporary, QString& aReason)
{
    QFile in(aSource);
    if (!in.open(QIODevice::ReadOnly)) {
        aReason = in.errorString();
        return false;
    }
    QFile out;
    if (!OpenNew(out, aBackupFileName, TAtomicFile::TStep::BackupStage, aRights, aTemporary)) {
        aReason = out.errorString();
        return false;
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray piece = in.read(64 * 1024);
        ok = !piece.isEmpty() && out.write(piece) == piece.size();
    }
    ok = ok && out.flush();
    if (!ok) {
        aReason = out.error() != QFileDevice::NoError ? out.errorString() : in.errorString();
        out.close();
        RemoveName(aTemporary);
    }
    return ok;
}

// Puts a complete copy of aFileName under aBackupFileName in one rename, so
// the backup is the old one or the new one at every instant, and no more
// readable than aMost allows. False when there is no file to keep.
bool KeepBackup(const QString& aFileName, const QString& aBackupFileName, QFileDevice::Permissions aMost,
                std::optional<TFileError>& aError)
{
    const QFileInfo info(aFileName);
    if (!info.exists())
        return false;
    // A link to a link would follow the file to its new content.
    const QString source = info.isSymLink() ? info.canonicalFilePath() : aFileName;
    const QFileDevice::Permissions rights = info.permissions() & aMost;
    QString temporary;
    std::error_code error;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        temporary = TAtomicFile::StageName(aBackupFileName, QCoreApplication::applicationPid());
        Step(TAtomicFile::TStep::BackupStage, temporary);
        // link() takes no existing name and the file itself, never what a link points to.
        std::filesystem::create_hard_link(FsPath(source), FsPath(temporary), error);
        if (error != std::errc::file_exists)
            break;
    }
    bool kept = !error;
#ifdef Q_OS_UNIX
    // A link shares the old file's rights; where the new file is narrower,
    // so is the old one from now on (it is replaced in a moment anyway).
    struct stat old;
    if (kept && ::lstat(QFile::encodeName(source).constData(), &old) == 0 && (old.st_mode & 07777 & ~ModeOf(aMost)) &&
        !Narrow(temporary, old, old.st_mode & 07777 & ModeOf(aMost))) {
        RemoveName(temporary);
        kept = false; // not ours to change: a copy of our own serves
    }
#endif
    QString reason;
    // Not every file system links; a copy serves as well.
    if (!kept && error != std::errc::file_exists)
        kept = CopyNew(source, aBackupFileName, rights, temporary, reason);
    else if (!kept)
        reason = ReasonOf(error);
    if (kept) {
        std::filesystem::rename(FsPath(temporary), FsPath(aBackupFileName), error);
        if (error)
            reason = ReasonOf(error);
        // When a killed save left the backup linked to the file itself, the
        // rename finds two links to one file and does nothing.
        RemoveName(temporary);
    }
    if (!kept || error)
        aError = TFileError{aBackupFileName, reason};
    return true;
}

} // namespace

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

TAtomicFile::TAtomicFile(const QString& aFileName) : FFileName(aFileName), FTarget(FollowLinks(aFileName))
{
    // Owner only until complete: a reader that opens it now cannot read
    // later what it may not.
    FOpen = OpenNew(FFile, FTarget, TStep::Stage, OwnerOnly, FStage);
}

TAtomicFile::~TAtomicFile()
{
    if (FOpen) {
        FFile.close();
        RemoveName(FStage);
    }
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
        RemoveName(FStage);
        FOpen = false;
        return TFileError{aFileName, aReason};
    };
    if (!FOpen)
        return TFileError{FFileName, FFile.errorString()};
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
    bool hadFile = false;
    if (!aBackupFileName.isEmpty()) {
        std::optional<TFileError> error;
        hadFile = KeepBackup(FFileName, aBackupFileName, rights, error);
        if (error)
            return fail(error->FileName, error->Reason);
    }
    Step(TStep::Replace, FStage);
#ifdef Q_OS_UNIX
    // Only our own file goes into place, never what someone put under its name.
    struct stat ours, there;
    if (::fstat(FFile.handle(), &ours) != 0 || ::lstat(QFile::encodeName(FStage).constData(), &there) != 0 ||
        ours.st_dev != there.st_dev || ours.st_ino != there.st_ino) {
        FFile.close();
        FOpen = false;
        return TFileError{FFileName, qt_error_string(EEXIST)};
    }
#endif
    FFile.close();
    std::error_code error;
    std::filesystem::rename(FsPath(FStage), FsPath(FTarget), error);
    if (error)
        return fail(FFileName, ReasonOf(error));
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
    // "<name>.<pid>.<random>.tmp"; "<name>.<pid>.tmp" and its "<that>.XXXXXX"
    // of earlier versions, which staged through QSaveFile.
    const QRegularExpression leftover(QStringLiteral("^(?:%1)\\.([0-9]{1,10})(?:\\.[A-Za-z0-9]{8})?\\.tmp(?:\\.[A-"
                                                     "Za-z0-9]{6})?$")
                                          .arg(patterns.join(u'|')));
    const qint64 self = QCoreApplication::applicationPid();
    const QDir dir = file.dir();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const auto match = leftover.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid != self && !ProcessRuns(pid))
            RemoveName(dir.filePath(name));
    }
}
