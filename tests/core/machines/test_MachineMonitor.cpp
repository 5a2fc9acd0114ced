#include "core/machines/MachineMonitor.h"

#include "FakeClocks.h"

#include <QMutex>
#include <QSignalSpy>
#include <QWaitCondition>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const TWaitTarget Office{QStringLiteral("Office"), QStringLiteral("10.0.0.3"), QStringLiteral("02:00:00:00:00:0A")};

TProbeVerdict Verdict(TMachineState aState, const char* aHow)
{
    return TProbeVerdict{aState, QString::fromLatin1(aHow),
                         aState == TMachineState::OtherMachine ? QStringLiteral("02:00:00:00:00:99") : QString()};
}

// Answers from a table, from any thread, and counts what it was asked.
class TFakeProbe final : public IMachineProbe
{
public:
    TProbeVerdict Probe(const QString& aAddress, const QString&) override
    {
        const QMutexLocker lock(&FMutex);
        FAsked.append(aAddress);
        return Verdict(TMachineState::Up, "TCP");
    }
    QStringList Asked()
    {
        const QMutexLocker lock(&FMutex);
        return FAsked;
    }

private:
    QMutex FMutex;
    QStringList FAsked;
};

// Holds every round until released, and counts the rounds held at once.
class TLatchProbe final : public IMachineProbe
{
public:
    TProbeVerdict Probe(const QString& aAddress, const QString&) override
    {
        QMutexLocker lock(&FMutex);
        FAsked.append(aAddress);
        ++FWaiting;
        while (!FReleased)
            FRelease.wait(&FMutex);
        --FWaiting;
        return Verdict(TMachineState::Up, "neighbour table");
    }
    void Cancel() override { Release(); }
    void Release()
    {
        const QMutexLocker lock(&FMutex);
        FReleased = true;
        FRelease.wakeAll();
    }
    int Waiting()
    {
        const QMutexLocker lock(&FMutex);
        return FWaiting;
    }
    QStringList Asked()
    {
        const QMutexLocker lock(&FMutex);
        return FAsked;
    }

private:
    QMutex FMutex;
    QWaitCondition FRelease;
    QStringList FAsked;
    int FWaiting = 0;
    bool FReleased = false;
};

// Records the age limit of each round (-1: none) and answers down.
class TAgeProbe final : public IMachineProbe
{
public:
    TProbeVerdict Probe(const QString&, const QString&) override { return Record(-1); }
    TProbeVerdict ProbeFresh(const QString&, const QString&, const QString&, qint64 aMaxAgeMs) override
    {
        return Record(aMaxAgeMs);
    }
    QList<qint64> Ages()
    {
        const QMutexLocker lock(&FMutex);
        return FAges;
    }

private:
    TProbeVerdict Record(qint64 aAge)
    {
        const QMutexLocker lock(&FMutex);
        FAges.append(aAge);
        return Verdict(TMachineState::Down, "no answer");
    }
    QMutex FMutex;
    QList<qint64> FAges;
};

// Answers up and records each round: the relay and the addresses it had.
class TRoundsProbe final : public IMachineProbe
{
public:
    TProbeVerdict Probe(const QString& aAddress, const QString&) override
    {
        const QMutexLocker lock(&FMutex);
        FRounds.append(u"here: "_s + aAddress);
        return Verdict(TMachineState::Up, "TCP");
    }
    QList<TProbeVerdict> ProbeAllVia(const QString& aRelay, const QList<TProbeTarget>& aMachines, qint64) override
    {
        QStringList addresses;
        for (const TProbeTarget& machine : aMachines)
            addresses.append(machine.Address);
        const QMutexLocker lock(&FMutex);
        FRounds.append(aRelay + u": "_s + addresses.join(u' '));
        return QList<TProbeVerdict>(aMachines.size(), Verdict(TMachineState::Up, "neighbour table"));
    }
    QStringList Rounds()
    {
        const QMutexLocker lock(&FMutex);
        return FRounds;
    }

private:
    QMutex FMutex;
    QStringList FRounds;
};

} // namespace

Q_DECLARE_METATYPE(TFavouriteState)

class TestMachineMonitor : public QObject, protected TFakeClocks
{
    Q_OBJECT

private slots:
    // A relay's favourites go in one round, and a relay takes one of the
    // rounds at once however many favourites it has: three relays of four
    // and a favourite probed from here fit a monitor of four rounds.
    void monitorProbesARelaysFavouritesTogether()
    {
        auto probe = std::make_shared<TRoundsProbe>();
        QList<TWaitTarget> targets;
        for (const QString& relay : {u"r1"_s, u"r2"_s, u"r3"_s})
            for (int i = 1; i <= 4; ++i)
                targets.append(
                    TWaitTarget{relay + u"-"_s + QString::number(i), u"10.0.0.%1"_s.arg(i), QString(), relay});
        targets.append(TWaitTarget{u"Here"_s, u"10.0.9.1"_s, QString()});
        TMachineMonitor monitor(probe);
        UseFakeClocks(monitor.States());
        monitor.Concurrency = 4;
        monitor.SetTargetSource([&targets] { return targets; });
        monitor.SetActive(true);
        QTRY_VERIFY(!monitor.Probing());
        QStringList rounds = probe->Rounds();
        rounds.sort();
        QCOMPARE(rounds, (QStringList{u"here: 10.0.9.1"_s, u"r1: 10.0.0.1 10.0.0.2 10.0.0.3 10.0.0.4"_s,
                                      u"r2: 10.0.0.1 10.0.0.2 10.0.0.3 10.0.0.4"_s,
                                      u"r3: 10.0.0.1 10.0.0.2 10.0.0.3 10.0.0.4"_s}));
        for (const TWaitTarget& target : targets)
            QCOMPARE(monitor.States().State(target.Name)->State, TFavouriteState::Up);
    }

    // The monitor probes only while active, on another thread, one at a time.
    void monitorProbesOnlyWhileActive()
    {
        auto probe = std::make_shared<TFakeProbe>();
        TMachineMonitor monitor(probe);
        UseFakeClocks(monitor.States());
        monitor.SetTargetSource([] { return QList<TWaitTarget>{Office}; });
        monitor.Tick();
        QVERIFY(!monitor.Probing());
        QCOMPARE(probe->Asked(), QStringList());

        QSignalSpy changes(&monitor.States(), &TMachineStates::StateChanged);
        monitor.SetActive(true);
        QVERIFY(monitor.Probing());
        QTRY_COMPARE(changes.count(), 1);
        QVERIFY(!monitor.Probing());
        QCOMPARE(probe->Asked(), QStringList{Office.Address});
        QCOMPARE(monitor.States().State(Office.Name)->State, TFavouriteState::Up);
        // Within 10 s nothing is probed again; then once more.
        monitor.Tick();
        QVERIFY(!monitor.Probing());
        FNow = 10000;
        monitor.SetActive(false);
        monitor.Tick();
        QVERIFY(!monitor.Probing());
        QCOMPARE(probe->Asked().size(), 1);
        monitor.SetActive(true);
        QVERIFY(monitor.Probing());
        QTRY_VERIFY(!monitor.Probing());
        QCOMPARE(probe->Asked().size(), 2);
    }

    // The tray menu probes while it is open, and for MenuProbeMs at most: a
    // menu whose closing never comes does not keep a hidden window probing.
    void menuProbesForALimitedTime()
    {
        auto probe = std::make_shared<TFakeProbe>();
        TMachineMonitor monitor(probe);
        UseFakeClocks(monitor.States());
        monitor.MenuProbeMs = 30000;
        monitor.SetTargetSource([] { return QList<TWaitTarget>{Office}; });
        monitor.SetMenuOpen(true);
        QVERIFY(monitor.Active());
        QTRY_COMPARE(probe->Asked().size(), 1);
        QTRY_VERIFY(!monitor.Probing());
        FNow = 20000;
        monitor.Tick();
        QTRY_COMPARE(probe->Asked().size(), 2);
        QTRY_VERIFY(!monitor.Probing());
        // The closing never came: past the limit nothing more is probed.
        FNow = 30000;
        monitor.Tick();
        QVERIFY(!monitor.Active());
        FNow = 90000;
        monitor.Tick();
        QVERIFY(!monitor.Probing());
        QCOMPARE(probe->Asked().size(), 2);

        // Opened again: probed again; closed: at once no more.
        monitor.SetMenuOpen(true);
        QTRY_COMPARE(probe->Asked().size(), 3);
        QTRY_VERIFY(!monitor.Probing());
        monitor.SetMenuOpen(false);
        QVERIFY(!monitor.Active());
        FNow = 100000;
        monitor.Tick();
        QVERIFY(!monitor.Probing());
        QCOMPARE(probe->Asked().size(), 3);
        // The window's own activity is not cut short by the menu's end.
        monitor.SetActive(true);
        monitor.SetMenuOpen(true);
        QTRY_COMPARE(probe->Asked().size(), 4);
        QTRY_VERIFY(!monitor.Probing());
        FNow = 200000;
        monitor.Tick();
        QVERIFY(monitor.Active());
        QTRY_COMPARE(probe->Asked().size(), 5);
    }

    // Rounds run side by side: a silent address does not hold up the others,
    // and a round still running is not started twice.
    void monitorProbesSideBySide()
    {
        auto probe = std::make_shared<TLatchProbe>();
        QList<TWaitTarget> targets;
        for (int i = 1; i <= 12; ++i)
            targets.append(
                TWaitTarget{u"M%1"_s.arg(i), u"10.0.0.%1"_s.arg(i), u"02:00:00:00:00:%1"_s.arg(i, 2, 10, QChar(u'0'))});
        TMachineMonitor monitor(probe);
        UseFakeClocks(monitor.States());
        monitor.Concurrency = 10;
        monitor.SetTargetSource([&targets] { return targets; });
        monitor.SetActive(true);
        QCOMPARE(monitor.RoundsRunning(), 10);
        // All ten are asked before any of them answers.
        QTRY_COMPARE(probe->Waiting(), 10);
        // Due again, but still running: not asked twice.
        FNow = 20000;
        monitor.Tick();
        QCOMPARE(monitor.RoundsRunning(), 10);
        monitor.SetActive(false);
        probe->Release();
        QTRY_VERIFY(!monitor.Probing());
        const QStringList asked = probe->Asked();
        QCOMPARE(QSet<QString>(asked.cbegin(), asked.cend()).size(), 10);
        QCOMPARE(asked.size(), 10);
        for (qsizetype i = 0; i < 10; ++i)
            QCOMPARE(monitor.States().State(targets[i].Name)->State, TFavouriteState::Up);
    }

    // Hidden (inactive), a woken favourite is still probed and its wait ends
    // with an outcome; the others are not probed at all.
    void inactiveMonitorProbesOnlyTheWoken()
    {
        auto probe = std::make_shared<TFakeProbe>();
        TMachineMonitor monitor(probe);
        UseFakeClocks(monitor.States());
        const TWaitTarget lab{u"Lab"_s, u"10.0.0.4"_s, u"02:00:00:00:00:0B"_s};
        monitor.SetTargetSource([lab] { return QList<TWaitTarget>{Office, lab}; });
        monitor.Tick();
        QCOMPARE(probe->Asked(), QStringList());

        QSignalSpy outcomes(&monitor.States(), &TMachineStates::WaitEnded);
        monitor.Woken(Office);
        monitor.Tick();
        QTRY_COMPARE(outcomes.count(), 1);
        QCOMPARE(outcomes.at(0).at(0).toString(), u"Office is up (after 0 s)"_s);
        FNow = 60000;
        monitor.Tick();
        QVERIFY(!monitor.Probing());
        QCOMPARE(probe->Asked(), QStringList{Office.Address});
    }

    void monitorWithoutProbeStillCounts()
    {
        TMachineMonitor monitor(nullptr);
        UseFakeClocks(monitor.States());
        monitor.States().WaitSeconds = 5;
        monitor.SetTargetSource([] { return QList<TWaitTarget>{Office}; });
        monitor.SetActive(true);
        QSignalSpy texts(&monitor.States(), &TMachineStates::StatusText);
        QSignalSpy outcomes(&monitor.States(), &TMachineStates::WaitEnded);
        monitor.Woken(Office);
        FNow = 5000;
        monitor.Tick();
        QVERIFY(!monitor.Probing());
        QCOMPARE(texts.count(), 2);
        QCOMPARE(texts.at(1).at(0).toString(), u"Office did not answer within 5 s"_s);
        QCOMPARE(outcomes.count(), 1);
        QCOMPARE(outcomes.at(0).at(0).toString(), u"Office did not answer within 5 s"_s);
    }

    // While a shutdown is waited for, a round may take only what came after
    // the command as a sign of life; other rounds take what the table holds.
    void shutdownWaitTakesOnlyNewerAnswers()
    {
        auto probe = std::make_shared<TAgeProbe>();
        TMachineMonitor monitor(probe);
        UseFakeClocks(monitor.States());
        monitor.SetTargetSource([] { return QList<TWaitTarget>{Office}; });
        monitor.SetActive(true);
        QTRY_VERIFY(!monitor.Probing());
        FNow = 20000;
        monitor.ShuttingDown(Office);
        FNow = 31000;
        monitor.Tick();
        QTRY_VERIFY(!monitor.Probing());
        QCOMPARE(probe->Ages(), (QList<qint64>{-1, 11000}));
        QCOMPARE(monitor.States().State(Office.Name)->State, TFavouriteState::Down);
        FNow = 45000;
        monitor.Tick();
        QTRY_VERIFY(!monitor.Probing());
        QCOMPARE(probe->Ages(), (QList<qint64>{-1, 11000, -1}));
    }
};

QTEST_GUILESS_MAIN(TestMachineMonitor)
#include "test_MachineMonitor.moc"
