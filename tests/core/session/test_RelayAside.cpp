/*
 * Drives a wake session with a fake remote runner whose runs block until released, to show that
 * relayed wakes and shutdowns leave the session's thread free. With relays set aside, a test asks
 * for commands, then turns the event loop while it watches the runner's counters and the recording
 * view. The runner is entered from other threads, so its counters sit behind one mutex. The timed
 * release has to be started before the first relayed call, since a call that waited would never
 * get to it.
 */
#include "core/remote/Relay.h"
#include "core/session/WakeSession.h"

#include "RecordingView.h"
#include "SessionFolder.h"

#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Holds every run until released, as ssh does with a relay that accepts the
// connection and then stalls; answers with Answer. Lets them all go by
// itself after a while, so that a run that holds the asking thread ends the
// test with a failure rather than a hang.
class TStallingRunner final : public IRemoteRunner
{
public:
    // Read by Run on another thread but set without the lock, so a test changes it before any
    // command is asked for.
    TRemoteResult Answer{true, false, 0, QByteArray(), QString()};

    ~TStallingRunner() override
    {
        // Ends the timed wait at once; without it the join would last for the rest of the delay. A
        // std::thread destroyed while still joinable would terminate the program.
        Release();
        if (FWatchdog.joinable())
            FWatchdog.join();
    }
    TRemoteResult Run(const QString& aDestination, const QString&, bool, const QByteArray&) override
    {
        std::unique_lock<std::mutex> guard(FLock);
        FDestinations.append(aDestination);
        ++FInside;
        // Keeps the peak, since FInside falls again as runs leave: four runs inside at once leave
        // 4 here even after all have ended.
        FMostInside = qMax(FMostInside, FInside);
        FChanged.notify_all();
        // The wait gives up FLock, which is what lets further runs enter and be counted while this
        // one stalls. FReleased is never set back, so a run that starts after the release passes
        // straight through.
        FChanged.wait(guard, [this] { return FReleased; });
        --FInside;
        ++FFinished;
        FChanged.notify_all();
        return Answer;
    }
    // Call it once per runner: assigning to FWatchdog while it still holds a joinable thread would
    // terminate the program. An earlier Release ends the wait before aMs is up.
    void ReleaseLater(int aMs)
    {
        FWatchdog = std::thread([this, aMs] {
            std::unique_lock<std::mutex> guard(FLock);
            FChanged.wait_for(guard, std::chrono::milliseconds(aMs), [this] { return FReleased; });
            FReleased = true;
            FChanged.notify_all();
        });
    }
    void Release()
    {
        const std::lock_guard<std::mutex> guard(FLock);
        FReleased = true;
        FChanged.notify_all();
    }
    // As ssh's runner: what runs ends now.
    void Cancel() override
    {
        // Counted outside FLock, hence the atomic; Release takes that lock itself, and the mutex
        // is not recursive.
        ++FCancels;
        Release();
    }
    int Cancels() const { return FCancels; }
    bool Released()
    {
        const std::lock_guard<std::mutex> guard(FLock);
        return FReleased;
    }
    int Inside()
    {
        const std::lock_guard<std::mutex> guard(FLock);
        return FInside;
    }
    int MostInside()
    {
        const std::lock_guard<std::mutex> guard(FLock);
        return FMostInside;
    }
    int Finished()
    {
        const std::lock_guard<std::mutex> guard(FLock);
        return FFinished;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FReleased = false;
    QStringList FDestinations;
    int FInside = 0, FMostInside = 0, FFinished = 0;
    std::atomic<int> FCancels{0};
    std::thread FWatchdog;
};

const TRemoteResult Refused{true, false, 255, {}, u"ssh: connect to host nas port 22: Connection refused"_s};
// Refused's own text with the relay's name put before it; status, send errors and failure reports
// are all compared with this form.
const QString RefusedText = u"Could not reach nas through ssh: ssh: connect to host nas port 22: Connection refused"_s;

} // namespace

class TestRelayAside : public QObject, protected TSessionFolder
{
    Q_OBJECT

    std::unique_ptr<TWakeSession> MakeSession(TRecordingView& aView, const std::shared_ptr<IRemoteRunner>& aRunner)
    {
        // Relay and Shutdown both name nas, so a wake and a shutdown of Far end up in the same
        // runner. The file has to exist before the session starts up.
        WriteFile("Favourites.ini", "[Far]\nMAC=00:11:22:33:44:55\nRelay=nas\nShutdown=nas\n"
                                    "SendOnSchedule=1\nSchedule=10:30:00\n");
        auto session = std::make_unique<TWakeSession>(aView, FDir.path());
        // This is what makes relayed calls return early; silentRunWaits leaves it out and gets a
        // call that waits.
        session->SetRelaysAside(true);
        session->Startup(TStartPara(QStringList{u"rouzel"_s}));
        session->SetRemoteRunner(aRunner);
        return session;
    }

private slots:
    // Qt Test calls this before each data row as well as before each plain test.
    void init() { ResetFolder(); }

    // While ssh stalls, the session's thread goes on with its events; the
    // outcome is reported once ssh is done, as a call that waited would have.
    void relayRunsAside_data()
    {
        QTest::addColumn<QString>("what"); // wake, schedule, shutdown
        QTest::addColumn<bool>("fails");
        // The status expected while the run stalls; the next column is the one expected after its
        // release.
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("woken");
        QTest::addColumn<QStringList>("shuttingDown");
        QTest::addColumn<QStringList>("relayFailures");
        QTest::addColumn<QStringList>("scheduleFailures");
        const QString sending = u"Sending to 00:11:22:33:44:55 through nas…"_s;
        QTest::newRow("wake") << u"wake"_s << false << sending << u"Packet sent to 00:11:22:33:44:55 through nas"_s
                              << QStringList{u"Far"_s} << QStringList() << QStringList() << QStringList();
        QTest::newRow("failed wake") << u"wake"_s << true << sending << RefusedText << QStringList() << QStringList()
                                     << QStringList{u"The wake of Far failed: "_s + RefusedText} << QStringList();
        QTest::newRow("scheduled wake") << u"schedule"_s << false << sending
                                        << u"Packet sent to 00:11:22:33:44:55 through nas"_s << QStringList{u"Far"_s}
                                        << QStringList() << QStringList() << QStringList();
        // A failed scheduled wake is told as a schedule failure only, so the relay failures stay
        // empty, the reverse of a failed direct wake.
        QTest::newRow("failed scheduled wake")
            << u"schedule"_s << true << sending << RefusedText << QStringList() << QStringList() << QStringList()
            << QStringList{u"Far: "_s + RefusedText};
        QTest::newRow("shutdown") << u"shutdown"_s << false << u"Asking Far to shut down…"_s
                                  << u"Far is shutting down"_s << QStringList() << QStringList{u"Far"_s}
                                  << QStringList() << QStringList();
        QTest::newRow("failed shutdown") << u"shutdown"_s << true << u"Asking Far to shut down…"_s << RefusedText
                                         << QStringList() << QStringList()
                                         << QStringList{u"The shutdown of Far failed: "_s + RefusedText}
                                         << QStringList();
    }
    void relayRunsAside()
    {
        QFETCH(QString, what);
        QFETCH(bool, fails);
        QFETCH(QString, pending);
        QFETCH(QString, status);
        QFETCH(QStringList, woken);
        QFETCH(QStringList, shuttingDown);
        QFETCH(QStringList, relayFailures);
        QFETCH(QStringList, scheduleFailures);
        TRecordingView view;
        auto runner = std::make_shared<TStallingRunner>();
        if (fails)
            runner->Answer = Refused;
        auto session = MakeSession(view, runner);
        const TRouzelFavouriteItem& far = (*session->Favourites())[0];

        bool turned = false;
        // Fires only when control is back in the event loop, so it stays false for as long as a
        // call holds this thread.
        QTimer::singleShot(0, this, [&turned] { turned = true; });
        runner->ReleaseLater(5000);
        if (what == u"wake") {
            QVERIFY(session->WakeUp(far.MAC(), &far));
        } else if (what == u"schedule") {
            // The expected warning has to be announced before the call that leads to it.
            if (fails)
                QTest::ignoreMessage(QtWarningMsg, qPrintable(u"Far: "_s + RefusedText));
            // The same time of day as Far's Schedule, 10:30:00, so the favourite is due.
            session->SendOnSchedule(QDateTime(QDate(2024, 5, 1), QTime(10, 30), Qt::UTC));
        } else {
            QVERIFY(session->ShutDown(far));
        }
        // No events have run since the call, so the pending text and the count must have been set
        // before it returned. The run itself starts on another thread, which is why Inside is
        // polled.
        QCOMPARE(view.Status, pending);
        QCOMPARE(session->RelayRunsPending(), 1);
        QTRY_COMPARE(runner->Inside(), 1);
        QTRY_VERIFY(turned);
        // Had the thread been held until the 5000 ms release, FReleased would be true by now.
        QVERIFY2(!runner->Released(), "the session's thread waited for ssh");
        QCOMPARE(view.Status, pending);

        runner->Release();
        // The outcome arrives through the event loop, so the status is polled. The checks after it
        // are not: everything else about the outcome must be in place by the time the new status
        // is seen.
        QTRY_COMPARE(view.Status, status);
        QCOMPARE(session->RelayRunsPending(), 0);
        QCOMPARE(view.Woken, woken);
        QCOMPARE(view.ShuttingDown, shuttingDown);
        QCOMPARE(view.RelayFailures, relayFailures);
        QCOMPARE(view.ScheduleFailures, scheduleFailures);
        QCOMPARE(session->SendErrors(), fails ? QStringList{RefusedText} : QStringList());
    }

    // Closed while ssh still runs: the runs are cancelled, and their
    // outcomes reach neither the gone session nor its view.
    void sessionGoneWhileRelayRuns()
    {
        TRecordingView view;
        auto runner = std::make_shared<TStallingRunner>();
        auto session = MakeSession(view, runner);
        const TRouzelFavouriteItem far = (*session->Favourites())[0];
        runner->ReleaseLater(5000);
        QVERIFY(session->WakeUp(far.MAC(), &far));
        QVERIFY(session->ShutDown(far));
        // Both runs go to nas and are inside together, so one destination does not make them take
        // turns. Waiting for both ensures that the session is destroyed in the middle of them.
        QTRY_COMPARE(runner->Inside(), 2);
        const QStringList statuses = view.Statuses;
        session.reset();
        // One cancel for the runner, not one per run; it releases both. They may end after the
        // session is gone, so Finished is polled on the runner the test still holds.
        QCOMPARE(runner->Cancels(), 1);
        QTRY_COMPARE(runner->Finished(), 2);
        // Time for an outcome that was posted all the same to arrive.
        QTest::qWait(100);
        QCOMPARE(view.Statuses, statuses);
        QVERIFY(view.Woken.isEmpty());
        QVERIFY(view.ShuttingDown.isEmpty());
    }

    // A bounded number of relay runs at once; the others wait their turn,
    // and every one is reported.
    void relayRunsBounded()
    {
        TRecordingView view;
        auto runner = std::make_shared<TStallingRunner>();
        auto session = MakeSession(view, runner);
        const TRouzelFavouriteItem far = (*session->Favourites())[0];
        runner->ReleaseLater(5000);
        for (int i = 0; i < 7; ++i)
            QVERIFY(session->WakeUp(far.MAC(), &far));
        // Repeated wakes of one favourite are not merged, and waiting ones count too: 4 running
        // and 3 queued make 7.
        QCOMPARE(session->RelayRunsPending(), 7);
        QTRY_COMPARE(runner->Inside(), 4);
        // Time for any further thread to get in.
        QTest::qWait(200);
        runner->Release();
        QTRY_COMPARE(view.Woken.size(), 7);
        // Asked after all seven have ended, so a fifth run entering at any moment, even after the
        // release, would show as 5.
        QCOMPARE(runner->MostInside(), 4);
        QCOMPARE(session->RelayRunsPending(), 0);
    }

    // Without a window the call returns with the outcome, as a silent start
    // needs it for its exit code.
    void silentRunWaits()
    {
        TRecordingView view;
        auto runner = std::make_shared<TStallingRunner>();
        runner->Answer = Refused;
        WriteFile("Favourites.ini", "[Far]\nMAC=00:11:22:33:44:55\nRelay=nas\n");
        TWakeSession session(view, FDir.path());
        // Set before Startup, unlike in MakeSession, because here Startup itself sends the wake.
        session.SetRemoteRunner(runner);
        runner->ReleaseLater(300);
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-silent"_s, u"-fav"_s, u"Far"_s}));
        // Compared without polling: the run must be over when Startup returns, and only the 300 ms
        // release can have ended it.
        QCOMPARE(runner->Finished(), 1);
        QCOMPARE(session.SendErrors(), QStringList{RefusedText});
        QCOMPARE(view.Status, RefusedText);
        // The failure is told through the send errors and the status, not as a relay failure.
        QVERIFY(view.RelayFailures.isEmpty());
    }
};

// Provides a QCoreApplication without a GUI; the zero timer and the polled outcomes need its event
// loop.
QTEST_GUILESS_MAIN(TestRelayAside)
#include "test_RelayAside.moc"
