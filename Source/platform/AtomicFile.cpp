#include "AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <limits>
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

QString ReasonOf(const std::error_code& aError)
{
    return QString::fromLocal8Bit(aError.message());
}

// The file a link points to, through every link, as QSaveFile would write it.
QString FollowLinks(const QString& aFileName)
{
    QFileInfo info(aFileName);
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? aFileName : info.filePath();
}

// Puts a complete copy of aFileName under aBackupFileName in one rename, so
// the backup is the old one or the new one at every instant. False when there
// is no file to keep.
bool KeepBackup(const QString& aFileName, const QString& aBackupFileName, std::optional<TFileError>& aError)
{
    const QFileInfo info(aFileName);
    if (!info.exists())
        return false;
    // A link to a link would follow the file to its new content.
    const QString source = info.isSymLink() ? info.canonicalFilePath() : aFileName;
    const QString temporary = TAtomicFile::StageName(aBackupFileName, QCoreApplication::applicationPid());
    std::error_code error;
    std::filesystem::remove(FsPath(temporary), error);
    std::filesystem::create_hard_link(FsPath(source), FsPath(temporary), error);
    if (error) {
        // Not every file system links; a copy serves as well.
        error.clear();
        std::filesystem::copy_file(FsPath(source), FsPath(temporary), std::filesystem::copy_options::overwrite_existing,
                                   error);
    }
    if (!error)
        std::filesystem::rename(FsPath(temporary), FsPath(aBackupFileName), error);
    if (error) {
        aError = TFileError{aBackupFileName, ReasonOf(error)};
        std::filesystem::remove(FsPath(temporary), error);
    } else {
        // When a killed save left the backup linked to the file itself, the
        // rename finds two links to one file and does nothing.
        std::error_code ignored;
        std::filesystem::remove(FsPath(temporary), ignored);
    }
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
    return aFileName + QStringLiteral(".%1.tmp").arg(aPid);
}

TAtomicFile::TAtomicFile(const QString& aFileName)
    : FFileName(aFileName), FTarget(FollowLinks(aFileName)),
      FStage(StageName(FTarget, QCoreApplication::applicationPid())), FFile(std::make_unique<QSaveFile>(FStage))
{
    // Only ours, or left by a dead process that had our id.
    QFile::remove(FStage);
    FOpen = FFile->open(QIODevice::WriteOnly);
}

TAtomicFile::~TAtomicFile() = default;

QIODevice& TAtomicFile::Device()
{
    return *FFile;
}

bool TAtomicFile::SetPermissions(QFileDevice::Permissions aPermissions)
{
    FPermissions = aPermissions;
    return FOpen && FFile->setPermissions(aPermissions);
}

std::optional<TFileError> TAtomicFile::Commit(const QString& aBackupFileName)
{
    // QSaveFile commits even after its buffer failed to reach the disk, so
    // the flush is checked here: a short file must never replace a whole one.
    if (!FOpen || !FFile->flush() || FFile->error() != QFileDevice::NoError) {
        // Qt may not know why a buffered write failed; the system still does.
        const QString reason = FOpen ? qt_error_string() : FFile->errorString();
        FFile->cancelWriting();
        return TFileError{FFileName, reason};
    }
    const QFileInfo before(FTarget);
    if (!FFile->commit()) {
        QFile::remove(FStage);
        return TFileError{FFileName, FFile->errorString()};
    }
    // The staged file is new; it takes the place of the old one with its rights.
    if (FPermissions)
        QFile::setPermissions(FStage, *FPermissions);
    else if (before.exists())
        QFile::setPermissions(FStage, before.permissions());
    bool hadFile = false;
    if (!aBackupFileName.isEmpty()) {
        std::optional<TFileError> error;
        hadFile = KeepBackup(FFileName, aBackupFileName, error);
        if (error) {
            QFile::remove(FStage);
            return error;
        }
    }
    std::error_code error;
    std::filesystem::rename(FsPath(FStage), FsPath(FTarget), error);
    if (error) {
        QFile::remove(FStage);
        return TFileError{FFileName, ReasonOf(error)};
    }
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
    // "<name>.<pid>.tmp", and QSaveFile's own "<that>.XXXXXX" where it could
    // not stage without a name.
    const QRegularExpression leftover(
        QStringLiteral("^(?:%1)\\.([0-9]{1,10})\\.tmp(?:\\.[A-Za-z0-9]{6})?$").arg(patterns.join(u'|')));
    const qint64 self = QCoreApplication::applicationPid();
    const QDir dir = file.dir();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const auto match = leftover.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid != self && !ProcessRuns(pid))
            QFile::remove(dir.filePath(name));
    }
}
