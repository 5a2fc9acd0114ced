/*
 * Fills a stamp from what the file system says of a name, links followed; a name that cannot be
 * queried gives the default stamp, Exists false.
 */
#include "platform/files/FileStamp.h"

#include <QDateTime>
#include <QFile>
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
    // Device and Inode stay 0 here, so size and time must show a change.
    stamp.ModifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return stamp;
}
