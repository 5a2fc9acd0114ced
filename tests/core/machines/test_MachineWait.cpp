/*
 * Checks which favourites the command-line waits leave out, what they report about them and which
 * exit code they return. Before each row, init writes a settings and a favourites file to a
 * temporary directory, from which a session is started. The row's arguments then go to the wait
 * for woken or for shut-down favourites, and a recording report keeps the messages for comparison.
 * The favourites have either no address or a loopback one, so there is nothing left to wait for.
 */
#include "core/machines/MachineWait.h"
#include "core/session/FavouritesWait.h"
#include "core/session/WakeSession.h"

#include "RecordingView.h"
#include "TestFiles.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Keeps what a wait reported, in order; "progress" and "end" stand for the
// progress line and its end.
class TRecordingReport final : public IWaitReport
{
public:
    // True, so that a progress line begun by mistake would show up in Reported and fail the
    // comparison.
    bool Shows = true;
    QStringList Reported;

    void Message(const QString& aText) override { Reported.append(aText); }
    bool ShowsProgress() const override { return Shows; }
    void Progress(const QStringList&, qint64) override { Reported.append(QStringLiteral("progress")); }
    void ProgressEnd() override { Reported.append(QStringLiteral("end")); }
};

} // namespace

// The waits of -wait and -shutdown -wait before any probe: which favourites
// are not waited for, and what is reported for them. Nothing here probes.
class TestMachineWait : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    // QTest calls this before each data row, so every row starts from the same files.
    void init()
    {
        WriteFile(FDir.filePath(QStringLiteral("settings.ini")), "[settings]\nhost=127.0.0.1\nport=9\n");
        // Plain is the one marked to be sent on start. Loop's address has blanks around it, which
        // must not appear in its message.
        WriteFile(FDir.filePath(QStringLiteral("Favourites.ini")),
                  "[Plain]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n"
                  "[Loop]\nMAC=00:00:00:00:00:02\nAddress= 127.0.0.1 \n"
                  "[Other]\nMAC=00:00:00:00:00:03\nAddress=\n");
    }

    void notWaitedFor_data()
    {
        QTest::addColumn<bool>("shutdown");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<int>("code");
        const QString plain = QStringLiteral("Plain has no address: not waiting for it");
        const QString loop =
            QStringLiteral("Loop: 127.0.0.1 is not the address of another machine: not waiting for it");
        const QString other = QStringLiteral("Other has no address: not waiting for it");
        // Without -fav, the favourite sent on start is the one considered. Being left out is no
        // error: the code stays 0.
        QTest::newRow("sent on start") << false << QStringList{u"-wait"_s, u"5"_s} << QStringList{plain} << 0;
        // "loop" finds Loop whatever its case, and the one sent on start is reported first.
        QTest::newRow("sent on start, then -fav")
            << false << QStringList{u"-fav"_s, u"loop"_s, u"-wait"_s, u"5"_s} << QStringList{plain, loop} << 0;
        // Plain is picked both by its start mark and by the *, yet is reported once.
        QTest::newRow("-fav *, each once")
            << false << QStringList{u"-fav"_s, u"*"_s, u"-wait"_s, u"5"_s} << QStringList{plain, loop, other} << 0;
        // A bad number is reported alone, before any favourite is looked at, and gives code 1.
        QTest::newRow("bad -wait") << false << QStringList{u"-fav"_s, u"*"_s, u"-wait"_s, u"soon"_s}
                                   << QStringList{u"-wait needs a number of seconds"_s} << 1;
        // Plain is not reported: being sent on start plays no part in a shutdown.
        QTest::newRow("shutdown: -fav only")
            << true << QStringList{u"-shutdown"_s, u"-fav"_s, u"Loop"_s, u"-wait"_s, u"5"_s} << QStringList{loop} << 0;
        QTest::newRow("shutdown: bad -wait")
            << true << QStringList{u"-shutdown"_s, u"-fav"_s, u"*"_s, u"-wait"_s, u"-3"_s}
            << QStringList{u"-wait needs a number of seconds"_s} << 1;
    }
    // With nothing to wait for, no progress line is begun, so none is ended.
    void notWaitedFor()
    {
        QFETCH(bool, shutdown);
        QFETCH(QStringList, arguments);
        TNullView view;
        TWakeSession session(view, FDir.path());
        // Started with the program name alone; the row's arguments reach only the wait below.
        session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        const TStartPara params(QStringList{u"rouzel"_s, u"-silent"_s} + arguments);
        TRecordingReport report;
        const int code = shutdown ? WaitForShutDownFavourites(session, params, report)
                                  : WaitForWokenFavourites(session, params, report);
        // QTEST compares with the current row's column of that name, so these two need no QFETCH.
        QTEST(report.Reported, "reported");
        QTEST(code, "code");
    }
};

QTEST_GUILESS_MAIN(TestMachineWait)
#include "test_MachineWait.moc"
