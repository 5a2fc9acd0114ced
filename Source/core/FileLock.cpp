#include "FileLock.h"

#include "../platform/Catalog.h"
#include "../platform/IniFile.h"
#include "../platform/SysUtils.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

TFileStamp TFileStamp::Of(const QString& aFileName)
{
    TFileStamp stamp;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(aFileName).constData(), &st) != 0)
        return stamp;
    stamp.Exists = true;
    stamp.Size = qint64(st.st_size);
    stamp.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.Device = quint64(st.st_dev);
    stamp.Inode = quint64(st.st_ino);
#else
    const QFileInfo info(aFileName);
    if (!info.exists())
        return stamp;
    stamp.Exists = true;
    stamp.Size = info.size();
    stamp.ModifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return stamp;
}

TFileLock::TFileLock(const QString& aFileName) : FLock(aFileName + QStringLiteral(".lock"))
{
    FLock.setStaleLockTime(StaleAfterMs);
    // The first save into the per-user folder makes it; the lock lives there too.
    ForceDirectories(QFileInfo(aFileName).absolutePath());
    if (FLock.tryLock(WaitMs))
        return;
    if (FLock.error() == QLockFile::LockFailedError)
        throw Exception(ReplaceFirst(gettext(QStringLiteral("%s is being changed by another program. Try again.")),
                                     QStringLiteral("%s"), QDir::toNativeSeparators(aFileName)));
    // No lock file can be made there, so the file itself cannot be written either.
    throw TIniFile::WriteError(aFileName);
}
