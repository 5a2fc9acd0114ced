#include "platform/files/AtomicFile.h"

#include "OtherUser.h"
#include "TestFiles.h"

#include <QtTest>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Every change to the names in one folder, as the system made it: the
// record misses nothing, however short the moment between two changes.
class TFolderLog
{
public:
    struct TChange
    {
        quint32 Mask;
        quint32 Cookie;
        QString Name;
    };

    explicit TFolderLog(const QString& aFolder)
        : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          FWatch(FFd < 0 ? -1
                         : inotify_add_watch(FFd, QFile::encodeName(aFolder).constData(),
                                             IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                                 IN_MOVED_TO | IN_ATTRIB))
    {
    }
    ~TFolderLog()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFolderLog(const TFolderLog&) = delete;
    TFolderLog& operator=(const TFolderLog&) = delete;

    bool Watching() const { return FWatch >= 0; }

    // What happened since the last call; the queue overflowing counts as
    // a failure, as it would hide changes.
    QList<TChange> Read(bool& aComplete)
    {
        QList<TChange> changes;
        aComplete = true;
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            if (n <= 0) {
                aComplete = aComplete && n < 0 && errno == EAGAIN;
                return changes;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW)
                    aComplete = false;
                changes.append(
                    {event->mask, event->cookie, event->len ? QFile::decodeName(QByteArray(event->name)) : QString()});
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int FFd;
    int FWatch;
};

QString MaskText(quint32 aMask)
{
    QStringList names;
    const std::pair<quint32, const char*> known[] = {{IN_CREATE, "create"},         {IN_DELETE, "delete"},
                                                     {IN_MODIFY, "modify"},         {IN_CLOSE_WRITE, "close-write"},
                                                     {IN_MOVED_FROM, "moved-from"}, {IN_MOVED_TO, "moved-to"},
                                                     {IN_ATTRIB, "attrib"}};
    for (const auto& [bit, name] : known)
        if (aMask & bit)
            names << QString::fromLatin1(name);
    return names.join(u'|');
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { TAtomicFile::SetStepHook({}); }

    // The file's name holds the whole old file or the whole new one at every
    // instant of a save. A reader at each of the save's steps finds the old
    // file whole; between the steps, the folder's record shows the name
    // taking the new file in one rename of the staged file, and nothing else
    // touching it: never removed, made anew or written to in place.
    void nameAlwaysHoldsAWholeFile_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("backup");
        QTest::newRow("replaced") << true << false;
        QTest::newRow("replaced, old one kept") << true << true;
        QTest::newRow("made") << false << false;
        QTest::newRow("made, with a backup name") << false << true;
    }
    void nameAlwaysHoldsAWholeFile()
    {
        QFETCH(bool, before);
        QFETCH(bool, backup);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = u"Favourites.ini"_s;
        const QString file = dir.filePath(name);
        // Large enough that any copy takes many writes.
        const QByteArray old = QByteArray("[old]\nk=o\n").repeated(20000);
        const QByteArray fresh = QByteArray("[new]\nk=n\n").repeated(30000);
        if (before)
            WriteFile(file, old);
        const QString absent = u"(missing)"_s;
        const auto state = [&] {
            if (!QFileInfo::exists(file))
                return absent;
            const QByteArray now = ReadFile(file);
            return now == old ? u"old"_s : now == fresh ? u"new"_s : u"%1 other bytes"_s.arg(now.size());
        };
        const QString was = before ? u"old"_s : absent;

        TFolderLog log(dir.path());
        QVERIFY(log.Watching());
        QString stage;
        std::unique_ptr<TFolderLog> stageLog; // the folder the new file is staged in
        QStringList pauses;
        TAtomicFile::SetStepHook([&](TAtomicFile::TStep aStep, const QString& aName) {
            if (aStep == TAtomicFile::TStep::Replace) {
                stage = aName;
                stageLog = std::make_unique<TFolderLog>(QFileInfo(aName).path());
            }
            pauses << u"%1: %2"_s.arg(int(aStep)).arg(state());
        });
        {
            TAtomicFile save(file);
            QCOMPARE(save.Device().write(fresh), fresh.size());
            const std::optional<TFileError> error = save.Commit(backup ? dir.filePath(name + u".bak"_s) : QString());
            QVERIFY2(!error, qPrintable(error ? error->Reason : QString()));
        }
        TAtomicFile::SetStepHook({});
        bool complete = false;
        const QList<TFolderLog::TChange> changes = log.Read(complete);
        QVERIFY(complete);

        // At each step, as a reader there finds it.
        QCOMPARE(pauses.size(), backup && before ? 3 : 2);
        for (const QString& pause : pauses)
            QCOMPARE(pause.section(u": "_s, 1), was);
        QCOMPARE(state(), u"new"_s);

        // Between the steps: the name's one change is the staged file moved there.
        QStringList touched;
        QList<quint32> arrivals;
        for (const TFolderLog::TChange& change : changes) {
            if (change.Name != name)
                continue;
            // New rights or another link to it leave its bytes as they are.
            if (change.Mask & ~quint32(IN_ATTRIB | IN_ISDIR))
                touched << MaskText(change.Mask);
            if (change.Mask & IN_MOVED_TO)
                arrivals << change.Cookie;
        }
        QCOMPARE(touched.join(u", "_s), u"moved-to"_s);
        QCOMPARE(arrivals.size(), 1);
        QVERIFY(!stage.isEmpty() && stageLog && stageLog->Watching());
        const QList<TFolderLog::TChange> staged = stageLog->Read(complete);
        QVERIFY(complete);
        QStringList from;
        for (const TFolderLog::TChange& change : staged)
            if ((change.Mask & IN_MOVED_FROM) && change.Cookie == arrivals.first())
                from << change.Name;
        QCOMPARE(from, QStringList{QFileInfo(stage).fileName()});
        // Nothing of the save is left beside the file.
        QStringList left =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.removeAll(name);
        left.removeAll(name + u".bak"_s);
        QCOMPARE(left, QStringList());
    }

    // A save outlives a power cut: the staged file is on the disk before it
    // is renamed into place, and the folder's names after the renames (the
    // backup's included). The system calls as strace records them, save
    // after save.
    void savesAreOnTheDisk()
    {
        if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
            QSKIP("needs strace");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(u"Favourites.ini"_s), backup = file + u".bak"_s;
        WriteFile(file, "[s]\nk=0\n");
        const QString log = dir.filePath(u"strace.log"_s);
        QProcess strace;
        strace.setProcessChannelMode(QProcess::ForwardedChannels);
        strace.start(u"strace"_s,
                     {u"-y"_s, u"-s"_s, u"4096"_s, u"-e"_s, u"trace=fsync,fdatasync,rename,renameat,renameat2"_s,
                      u"-o"_s, log, u"-p"_s, QString::number(QCoreApplication::applicationPid())});
        QVERIFY(strace.waitForStarted());
        const auto traced = [] {
            QFile status(u"/proc/self/status"_s);
            return status.open(QIODevice::ReadOnly) && !status.readAll().contains("TracerPid:\t0\n");
        };
        QTRY_VERIFY_WITH_TIMEOUT(traced() || strace.state() != QProcess::Running, 20000);
        if (!traced())
            QSKIP("strace cannot attach here");
        const int saves = 3;
        for (int save = 1; save <= saves; ++save) {
            TAtomicFile next(file);
            next.Device().write("[s]\nk=" + QByteArray::number(save) + "\n");
            const std::optional<TFileError> error = next.Commit(backup);
            QVERIFY2(!error, qPrintable(error ? error->Reason : QString()));
        }
        strace.terminate(); // detaches
        QVERIFY(strace.waitForFinished(20000));

        // One word per call: what it synced or what it renamed to.
        const QRegularExpression sync(u"^f(?:data)?sync\\(\\d+<(.*)>\\)\\s+= 0$"_s);
        const QRegularExpression rename(u"^rename\\w*\\(.*\"([^\"]+)\"(?:, \\w+)?\\)\\s+= 0$"_s);
        const QString stage = QRegularExpression::escape(file) + u"\\.\\d+\\.[A-Za-z0-9]{8}\\.tmp/Favourites\\.ini"_s;
        QStringList calls;
        for (const QByteArray& line : ReadFile(log).split('\n')) {
            const QString text = QString::fromLocal8Bit(line);
            if (const auto m = sync.match(text); m.hasMatch())
                calls << (m.captured(1) == dir.path() ? u"sync folder"_s
                          : QRegularExpression(u"^"_s + stage + u"$"_s).match(m.captured(1)).hasMatch()
                              ? u"sync staged"_s
                              : u"sync "_s + m.captured(1));
            else if (const auto r = rename.match(text); r.hasMatch())
                calls << (r.captured(1) == file     ? u"rename file"_s
                          : r.captured(1) == backup ? u"rename backup"_s
                                                    : u"rename to "_s + r.captured(1));
        }
        QStringList expected;
        for (int save = 1; save <= saves; ++save)
            expected << u"sync staged"_s << u"rename backup"_s << u"rename file"_s << u"sync folder"_s;
        QCOMPARE(calls, expected);
        QCOMPARE(ReadFile(file), "[s]\nk=3\n"_ba);
    }

    // Another user who may write into the folder watches every save and, the
    // moment the staged file is complete, renames it away and puts a link of
    // theirs under its name; or renames away the folder it is staged in and
    // puts one of theirs there, with a link at the file's name in it. Save
    // after save, no link of theirs ever becomes the file: each save puts
    // its own file in place.
    void stageSwappedByAnotherUser()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to be another user too");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString shared = dir.filePath(u"portable"_s);
        QVERIFY(QDir().mkdir(shared) && QDir().mkdir(shared + u"/aside"_s));
        for (const QString& folder : QStringList{shared, shared + u"/aside"_s})
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const QString file = shared + u"/Favourites.ini"_s;
        WriteFile(file, "[s]\nk=0\n");

        // All the other user's process needs, made before it starts.
        const QByteArray folder = QFile::encodeName(shared), prefix = "Favourites.ini.", theirs = "/tmp/theirs.ini";
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t other = StartAsOtherUser([&] {
            const int fd = inotify_init1(IN_CLOEXEC);
            if (fd < 0 || inotify_add_watch(fd, folder.constData(), IN_CREATE | IN_CLOSE_WRITE) < 0 ||
                ::write(ready[1], "r", 1) != 1)
                return false;
            alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
            char path[PATH_MAX], aside[PATH_MAX + 16], inside[PATH_MAX + 16];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    return false;
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    at += ssize_t(sizeof(inotify_event) + event->len);
                    const std::size_t length = event->len ? std::strlen(event->name) : 0;
                    if (length < std::size_t(prefix.size()) + 4 ||
                        std::strncmp(event->name, prefix.constData(), std::size_t(prefix.size())) != 0 ||
                        std::strcmp(event->name + length - 4, ".tmp") != 0)
                        continue;
                    std::snprintf(path, sizeof path, "%s/%s", folder.constData(), event->name);
                    std::snprintf(aside, sizeof aside, "%s/aside/%s", folder.constData(), event->name);
                    if ((event->mask & IN_CREATE) && (event->mask & IN_ISDIR)) {
                        std::snprintf(inside, sizeof inside, "%s/Favourites.ini", path);
                        if (::rename(path, aside) == 0 && ::mkdir(path, 0777) == 0 &&
                            ::symlink(theirs.constData(), inside) != 0)
                            continue; // too late: the race goes on
                    } else if (event->mask & IN_CLOSE_WRITE) {
                        if (::rename(path, aside) == 0 && ::symlink(theirs.constData(), path) != 0)
                            continue;
                    }
                }
            }
        });
        QVERIFY(other > 0);
        const auto stop = qScopeGuard([other] {
            ::kill(other, SIGKILL);
            ::waitpid(other, nullptr, 0);
        });
        ::close(ready[1]);
        char byte = 0;
        const bool watching = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        QVERIFY(watching);

        const int saves = 400;
        for (int save = 1; save <= saves; ++save) {
            TAtomicFile next(file);
            const QByteArray content = "[s]\nk=" + QByteArray::number(save) + "\n";
            QCOMPARE(next.Device().write(content), content.size());
            const std::optional<TFileError> error = next.Commit();
            QVERIFY2(!QFileInfo(file).isSymLink(), qPrintable(u"their link is the file after %1 saves"_s.arg(save)));
            QVERIFY2(!error, qPrintable(u"save %1: %2"_s.arg(save).arg(error ? error->Reason : QString())));
            QCOMPARE(ReadFile(file), content);
        }
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_AtomicFile.moc"
