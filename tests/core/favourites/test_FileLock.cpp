#include "platform/files/FileLock.h"
#include "platform/system/Exception.h"

#include "ExpectException.h"
#include "TestFiles.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Sets the file's time (a link's own) aSeconds into the past.
bool Age(const QString& aPath, int aSeconds)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= aSeconds;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(aPath).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

QString Busy(const QString& aFile)
{
    return aFile + u" is being changed by another program. Try again; if no other program is changing it, remove "_s +
           aFile + u".lock."_s;
}

} // namespace

class TestFileLock : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    QString FFile, FLock;

private slots:
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        FFile = FDir->filePath(u"Favourites.ini"_s);
        FLock = FFile + u".lock"_s;
        WriteFile(FFile, "[a]\nMAC=00:00:00:00:00:01\n");
    }

    // Locks no program holds are taken over at once (or, when empty, after
    // a moment), never after half a minute or never: an empty file left by
    // a process killed between making and writing it, and anything at the
    // name that is not a regular file. What a link points to stays.
    void staleLocksAreTakenOver_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"empty, old", "empty, just made", "empty folder", "dangling link", "link to a file",
                                 "link to a folder", "pipe"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void staleLocksAreTakenOver()
    {
        QFETCH(QString, kind);
        const QString other = FDir->filePath(u"other"_s);
        if (kind.startsWith(u"empty,"_s)) {
            WriteFile(FLock, QByteArray());
            if (kind == u"empty, old")
                QVERIFY(Age(FLock, 10));
        } else if (kind == u"empty folder") {
            QVERIFY(QDir().mkdir(FLock));
        } else if (kind == u"pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(FLock).constData(), 0600), 0);
        } else {
            if (kind == u"link to a file")
                WriteFile(other, "kept\n");
            else if (kind == u"link to a folder")
                QVERIFY(QDir().mkdir(other));
            QVERIFY(QFile::link(other, FLock));
        }
        bool ours = false;
        const auto raised = RaisedMessage<Exception>([&] {
            const TFileLock lock(FFile);
            ours = QFileInfo(FLock).isFile() && !QFileInfo(FLock).isSymLink();
        });
        QCOMPARE(raised.value_or(QString()), QString());
        QVERIFY(ours);
        QVERIFY(!QFileInfo::exists(FLock) && !QFileInfo(FLock).isSymLink());
        if (kind == u"link to a file")
            QCOMPARE(ReadFile(other), QByteArray("kept\n"));
        else if (kind == u"link to a folder")
            QVERIFY(QFileInfo(other).isDir());
    }

    // A lock that another holds, or that cannot be taken over, is named in
    // the message, so the user knows what to remove.
    void busyLockIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("held") << u"held"_s;
        QTest::newRow("folder with a file in it") << u"folder"_s;
    }
    void busyLockIsNamed()
    {
        QFETCH(QString, kind);
        QLockFile holder(FLock);
        if (kind == u"held") {
            QVERIFY(holder.tryLock(0));
        } else {
            QVERIFY(QDir().mkdir(FLock));
            WriteFile(FLock + u"/inside"_s, "x");
        }
        VERIFY_THROWS_MESSAGE(Exception, Busy(FFile), TFileLock lock(FFile));
        QVERIFY(QFileInfo::exists(FLock));
    }

    // In a folder that refuses every change (a read-only bind mount in a
    // mount namespace of the helper's own), a lock left there gives the
    // write error: nothing could be written, whoever held the lock.
    void readOnlyFolderGivesTheWriteError_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<bool>("pipe");
        QTest::newRow("of a running process")
            << QByteArray::number(::getppid()) + "\nbash\n" + QSysInfo::machineHostName().toUtf8() + "\n"
            << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("of a process long gone") << QByteArray("999999999\nrouzel\nnowhere\n") << false;
        QTest::newRow("pipe") << QByteArray() << true;
    }
    void readOnlyFolderGivesTheWriteError()
    {
        QFETCH(QByteArray, lock);
        QFETCH(bool, pipe);
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(FLock).constData(), 0600), 0);
        else
            WriteFile(FLock, lock);
        QVERIFY(Age(FLock, 10));
        const QString script = u"mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$2\" lock "
                               u"\"$1/Favourites.ini\""_s;
        QProcess p;
        p.start(u"unshare"_s, {u"--mount"_s, u"--propagation"_s, u"private"_s, u"--"_s, u"sh"_s, u"-c"_s, script,
                               u"sh"_s, FDir->path(), QStringLiteral(FAVOURITES_HELPER)});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 u"error: In "_s + FFile + u" kann nicht geschrieben werden\n"_s);
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(QFileInfo(FLock).isFile(), !pipe);
        if (!pipe)
            QCOMPARE(ReadFile(FLock), lock);
    }
};

QTEST_GUILESS_MAIN(TestFileLock)
#include "test_FileLock.moc"
