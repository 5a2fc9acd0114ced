#include "platform/files/AtomicFile.h"

#include "TestFiles.h"

#include <QtTest>

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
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
        QStringList pauses;
        TAtomicFile::SetStepHook([&](TAtomicFile::TStep aStep, const QString& aName) {
            if (aStep == TAtomicFile::TStep::Stage)
                stage = aName;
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
        QStringList from;
        for (const TFolderLog::TChange& change : changes)
            if ((change.Mask & IN_MOVED_FROM) && change.Cookie == arrivals.first())
                from << change.Name;
        QVERIFY(!stage.isEmpty());
        QCOMPARE(from, QStringList{QFileInfo(stage).fileName()});
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_AtomicFile.moc"
