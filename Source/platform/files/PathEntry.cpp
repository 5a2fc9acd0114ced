/*
 * Each function turns one path into a single system call on Unix, while other platforms get Qt
 * calls or fixed answers; failures come back as a value, with errno left in place on Unix.
 */
#include "platform/files/PathEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

TPathEntry TPathEntry::At(const QString& aPath)
{
    TPathEntry entry;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::lstat(QFile::encodeName(aPath).constData(), &st) != 0)
        return entry;
    entry.Kind = S_ISREG(st.st_mode) ? RegularFile : S_ISDIR(st.st_mode) ? Directory : Other;
    entry.Size = qint64(st.st_size);
    // Widened before multiplying, so a 32-bit time_t cannot overflow; the nanoseconds are cut, not
    // rounded: 5 s and 1999999 ns give 5001.
    entry.ModifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    entry.Ours = st.st_uid == ::getuid();
    entry.Permissions = int(st.st_mode & 0777);
#else
    Q_UNUSED(aPath);
#endif
    return entry;
}

bool RemovePathEntry(const QString& aPath, TPathEntry::TKind aKind)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(aPath);
    // If a file has replaced the folder since At looked, rmdir fails and the file stays.
    const int rc = aKind == TPathEntry::Directory ? ::rmdir(name.constData()) : ::unlink(name.constData());
    return rc == 0 || errno == ENOENT;
#else
    Q_UNUSED(aKind);
    return QFile::remove(aPath) || !QFile::exists(aPath);
#endif
}

bool FolderWritable(const QString& aFolder)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(aFolder).constData(), W_OK) == 0;
#else
    Q_UNUSED(aFolder);
    return true;
#endif
}

bool MakeFolder(const QString& aPath, int aPermissions)
{
#ifdef Q_OS_UNIX
    // The umask narrows the mode: 0777 under umask 022 makes 0755. On EEXIST the existing entry
    // keeps its own permissions.
    return ::mkdir(QFile::encodeName(aPath).constData(), mode_t(aPermissions)) == 0 || errno == EEXIST;
#else
    Q_UNUSED(aPermissions);
    return QDir().mkdir(aPath) || QFileInfo(aPath).exists();
#endif
}

bool SetPermissions(const QString& aPath, int aPermissions)
{
#ifdef Q_OS_UNIX
    // Unlike lstat in At, chmod follows a link and changes its target.
    return ::chmod(QFile::encodeName(aPath).constData(), mode_t(aPermissions)) == 0;
#else
    Q_UNUSED(aPath);
    Q_UNUSED(aPermissions);
    return true;
#endif
}

qint64 CurrentUserId()
{
#ifdef Q_OS_UNIX
    return qint64(::getuid());
#else
    return 0;
#endif
}
