/*
 * Replays recorded steps against TMachineStates on a fake clock and checks the status texts,
 * states, probe order and tooltips that come out. Nothing goes over the network: a test sets FNow,
 * then calls Woken, ShuttingDown, Probed or Tick, and hand-built verdicts stand for probe results.
 * The clocks are put in place right after each object is made, and targets are set before verdicts
 * are fed in, because a verdict for a name that is not a target is dropped. Texts are collected
 * from the StatusText signal and compared as a whole list, so an extra or missing one fails the
 * row.
 */
#include "core/machines/MachineStates.h"
#include "platform/text/TimeText.h"

#include "FakeClocks.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One step of a recorded run: at a time on the fake clock, a wake, a probe's
// verdict or a tick of the window's second timer.
struct TStep
{
    // Milliseconds, copied to FNow as they stand. Steps run in list order and nothing sorts them,
    // so a row has to list them by rising time.
    qint64 At;
    char Kind; // 'w' wake, 's' shutdown, 'p' probe verdict, 't' tick
    // Read only for a 'p' step, as is How; the defaults let the other kinds be written as short as
    // {0, 'w'}.
    TMachineState Verdict = TMachineState::Unknown;
    const char* How = "";
};

// The one favourite of the wait rows. Its name is part of the expected status texts, so renaming
// it means changing them too.
const TWaitTarget Office{QStringLiteral("Office"), QStringLiteral("10.0.0.3"), QStringLiteral("02:00:00:00:00:0A")};

// Builds what a probe would hand over. Only OtherMachine carries a MAC, one that differs from
// Office's own; for the other states it stays null.
TProbeVerdict Verdict(TMachineState aState, const char* aHow)
{
    return TProbeVerdict{aState, QString::fromLatin1(aHow),
                         aState == TMachineState::OtherMachine ? QStringLiteral("02:00:00:00:00:99") : QString()};
}

} // namespace

// QTest keeps column values by their metatype; this lets a list of steps and a state be columns
// that QFETCH reads back.
Q_DECLARE_METATYPE(QList<TStep>)
Q_DECLARE_METATYPE(TFavouriteState)

class TestMachineStates : public QObject, protected TFakeClocks
{
    Q_OBJECT

private slots:
    // A row gives the wait's limit, the steps, the complete list of texts in order, and the state
    // and its "how" after the last step.
    void waitAfterAWake_data()
    {
        QTest::addColumn<int>("waitSeconds");
        QTest::addColumn<QList<TStep>>("steps");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<TFavouriteState>("state");
        QTest::addColumn<QString>("how");
        using S = TMachineState;
        // Times are cut to whole seconds: the answer at 23400 ms is reported as 23 s. The Down
        // verdict at 10000 adds no text and does not end the wait, and the tick at 24000 adds none
        // because the wait is over by then.
        QTest::newRow("up after 23 s") << 120 << QList<TStep>{{0, 'w'},
                                                              {1000, 't'},
                                                              {10000, 'p', S::Down, "no answer"},
                                                              {12000, 't'},
                                                              {23400, 'p', S::Up, "neighbour table"},
                                                              {24000, 't'}}
                                       << QStringList{QStringLiteral("Waiting for Office… 0 s"),
                                                      QStringLiteral("Waiting for Office… 1 s"),
                                                      QStringLiteral("Waiting for Office… 12 s"),
                                                      QStringLiteral("Office is up (after 23 s)")}
                                       << TFavouriteState::Up << QStringLiteral("neighbour table");
        // Pins the limit to the millisecond: at 119999 the wait still counts (119 s), at 120000 it
        // has ended, and the tick at 121000 does not repeat the outcome. The state then falls back
        // to the Down seen at 10000, with its "how".
        QTest::newRow("no answer within 120 s")
            << 120
            << QList<TStep>{{0, 'w'}, {10000, 'p', S::Down, "no answer"}, {119999, 't'}, {120000, 't'}, {121000, 't'}}
            << QStringList{QStringLiteral("Waiting for Office… 0 s"), QStringLiteral("Waiting for Office… 119 s"),
                           QStringLiteral("Office did not answer within 120 s")}
            << TFavouriteState::Down << QStringLiteral("no answer");
        // No verdict came during this wait, so there is nothing to fall back to: the state ends as
        // Unknown with an empty "how".
        QTest::newRow("the wait time is a setting")
            << 30 << QList<TStep>{{0, 'w'}, {29000, 't'}, {30000, 't'}}
            << QStringList{QStringLiteral("Waiting for Office… 0 s"), QStringLiteral("Waiting for Office… 29 s"),
                           QStringLiteral("Office did not answer within 30 s")}
            << TFavouriteState::Unknown << QString();
        // While the wait runs, the state stays Waking and its "how" stays empty, although two
        // verdicts have come in. They show only once the wait ends, as in the 120 s row.
        QTest::newRow("down and unknown verdicts keep it waking")
            << 120
            << QList<TStep>{{0, 'w'},
                            {5000, 'p', S::Unknown, ""},
                            {15000, 'p', S::Down, "neighbour table"},
                            {16000, 't'}}
            << QStringList{QStringLiteral("Waiting for Office… 0 s"), QStringLiteral("Waiting for Office… 16 s")}
            << TFavouriteState::Waking << QString();
        // OtherMachine does not end the wait as Up would; it runs its full 60 s and is reported as
        // unanswered. Only then does the state show what was found at the address.
        QTest::newRow("another machine at the address is not the woken one")
            << 60 << QList<TStep>{{0, 'w'}, {10000, 'p', S::OtherMachine, "neighbour table"}, {60000, 't'}}
            << QStringList{QStringLiteral("Waiting for Office… 0 s"),
                           QStringLiteral("Office did not answer within 60 s")}
            << TFavouriteState::OtherMachine << QStringLiteral("neighbour table");
        // The wake at 50000 replaces the first start, so the tick at 120000 shows 120 - 50 = 70 s
        // instead of ending the wait. The answer at 130500 comes 80500 ms after the second wake,
        // hence 80 s.
        QTest::newRow("a second wake counts from its own start")
            << 120 << QList<TStep>{{0, 'w'}, {50000, 'w'}, {120000, 't'}, {130500, 'p', S::Up, "ICMP echo"}}
            << QStringList{QStringLiteral("Waiting for Office… 0 s"), QStringLiteral("Waiting for Office… 0 s"),
                           QStringLiteral("Waiting for Office… 70 s"), QStringLiteral("Office is up (after 80 s)")}
            << TFavouriteState::Up << QStringLiteral("ICMP echo");
        // An Up from before the wake does not answer it: the wait starts at 1000 all the same and
        // ends with the next Up, 500 ms later, which is cut to 0 s.
        QTest::newRow("already up when woken")
            << 120 << QList<TStep>{{0, 'p', S::Up, "TCP"}, {1000, 'w'}, {1500, 'p', S::Up, "TCP"}}
            << QStringList{QStringLiteral("Waiting for Office… 0 s"), QStringLiteral("Office is up (after 0 s)")}
            << TFavouriteState::Up << QStringLiteral("TCP");
        // Verdicts change the state at once when no wait runs, but texts belong to waits, so
        // neither the probes nor the tick may emit one.
        QTest::newRow("probes without a wake say nothing")
            << 120 << QList<TStep>{{0, 'p', S::Down, "no answer"}, {10000, 't'}, {20000, 'p', S::Up, "TCP"}}
            << QStringList{} << TFavouriteState::Up << QStringLiteral("TCP");
        // A machine that answers only ARP, while the kernel has yet to check
        // its stale entry again: still up, never a flip to down.
        QTest::newRow("an unsettled verdict keeps what was seen")
            << 120
            << QList<TStep>{{0, 'p', S::Up, "neighbour table"},
                            {10000, 'p', S::Unsettled, "neighbour table"},
                            {20000, 'p', S::Up, "neighbour table"}}
            << QStringList{} << TFavouriteState::Up << QStringLiteral("neighbour table");
        // This verdict has no favourite state of its own: it becomes Unknown, and the reason is
        // kept in "how".
        QTest::newRow("no machine's address")
            << 120 << QList<TStep>{{0, 'p', S::NoMachineAddress, "not a machine's address"}} << QStringList{}
            << TFavouriteState::Unknown << QStringLiteral("not a machine's address");
        // A shutdown's wait: over once nothing answers; at its time, the
        // state is what was seen last, never "shutting down" for good.
        QTest::newRow("shut down")
            << 30 << QList<TStep>{{0, 's'}, {5000, 'p', S::Up, "TCP"}, {11000, 'p', S::Down, "no answer"}, {12000, 't'}}
            << QStringList{QStringLiteral("Office is down (after 11 s)")} << TFavouriteState::Down
            << QStringLiteral("no answer");
        // For a shutdown the meaning is reversed: Up does not end the wait, it only keeps it going
        // until the tick at 30000 reaches the limit. The start of a shutdown wait emits no text,
        // unlike a wake.
        QTest::newRow("still answers after a shutdown")
            << 30 << QList<TStep>{{0, 's'}, {10000, 'p', S::Up, "TCP"}, {20000, 'p', S::Up, "TCP"}, {30000, 't'}}
            << QStringList{QStringLiteral("Office still answers after 30 s")} << TFavouriteState::Up
            << QStringLiteral("TCP");
    }
    // Replays one row: each step first moves the clock, then makes the one call its kind stands
    // for, and the results are compared after the last step.
    void waitAfterAWake()
    {
        QFETCH(int, waitSeconds);
        QFETCH(QList<TStep>, steps);
        QFETCH(QStringList, statuses);
        QFETCH(TFavouriteState, state);
        QFETCH(QString, how);
        TMachineStates states;
        UseFakeClocks(states);
        states.WaitSeconds = waitSeconds;
        states.SetTargets({Office});
        QStringList shown;
        // Connected before the first step, because a wake emits its "0 s" text at once.
        connect(&states, &TMachineStates::StatusText, this, [&shown](const QString& aText) { shown.append(aText); });
        for (const TStep& step : steps) {
            // The clock has to move before the call, which takes its time from it.
            FNow = step.At;
            if (step.Kind == 'w')
                states.Woken(Office);
            else if (step.Kind == 's')
                states.ShuttingDown(Office);
            else if (step.Kind == 'p')
                states.Probed(Office.Name, Verdict(step.Verdict, step.How));
            else
                states.Tick();
        }
        QCOMPARE(shown, statuses);
        // Checked before the next two lines dereference the result; QVERIFY leaves the test when
        // it fails.
        QVERIFY(states.State(Office.Name));
        QCOMPARE(states.State(Office.Name)->State, state);
        QCOMPARE(states.State(Office.Name)->How, how);
    }

    // Which favourite is probed next: never one within 10 s of its last
    // probe, a woken one first, then the one probed longest ago.
    void probeOrder_data()
    {
        QTest::addColumn<QStringList>("steps"); // "time:name" asks for the next; "time:wake name" wakes
        // One entry for each step that asks; an empty one means that no favourite was due. Wake
        // steps add no entry.
        QTest::addColumn<QStringList>("probed");
        // Favourites not probed yet come in the order of the target list. At 9999 the first probe
        // is 1 ms too recent; at 10000 exactly 10 s have passed and A is due again.
        QTest::newRow("each once, then nothing until 10 s have passed")
            << QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"9999"_s, u"10000"_s, u"10000"_s}
            << QStringList{u"A"_s, u"B"_s, u"C"_s, QString(), QString(), u"A"_s, u"B"_s};
        // At 4000 and 8000 the ones never probed go first. At 20000 the last probes are 20, 16 and
        // 12 s ago, which gives A, B, C.
        QTest::newRow("the one probed longest ago")
            << QStringList{u"0"_s, u"4000"_s, u"8000"_s, u"20000"_s, u"20000"_s, u"20000"_s}
            << QStringList{u"A"_s, u"B"_s, u"C"_s, u"A"_s, u"B"_s, u"C"_s};
        // The wake at 2000 does not shorten C's 10 s, so asking then yields nothing. At 10000 all
        // three were probed equally long ago and the wake puts C before A.
        QTest::newRow("a woken one first, but not within its 10 s")
            << QStringList{u"0"_s, u"0"_s, u"0"_s, u"2000:wake C"_s, u"2000"_s, u"10000"_s, u"10000"_s}
            << QStringList{u"A"_s, u"B"_s, u"C"_s, QString(), u"C"_s, u"A"_s};
    }
    // Probed is never called here: being returned by NextProbe is what starts a favourite's 10 s.
    void probeOrder()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, probed);
        TMachineStates states;
        UseFakeClocks(states);
        // Gives each one-letter name an address of its own by using the letter's code as the last
        // number: A becomes 10.0.0.65. Called again for a wake, it yields the same target as the
        // one in the list.
        const auto target = [](const QString& aName) {
            return TWaitTarget{aName, QStringLiteral("10.0.0.") + QString::number(aName[0].unicode()),
                               QStringLiteral("02:00:00:00:00:01")};
        };
        // A favourite without an address is never probed.
        states.SetTargets(
            {target(u"A"_s), TWaitTarget{u"NoAddress"_s, QString(), QString()}, target(u"B"_s), target(u"C"_s)});
        QStringList seen;
        for (const QString& step : steps) {
            // "2000:wake C" splits into the time 2000 and the action "wake C"; a step without a
            // colon has an empty action and asks for the next probe.
            FNow = step.section(u':', 0, 0).toLongLong();
            const QString action = step.section(u':', 1);
            if (action.startsWith(u"wake "_s)) {
                // Skips the five characters of "wake ", leaving the name.
                states.Woken(target(action.mid(5)));
                continue;
            }
            const std::optional<TWaitTarget> next = states.NextProbe();
            seen.append(next ? next->Name : QString());
        }
        QCOMPARE(seen, probed);
    }

    // The tooltip says since when and how it was seen.
    void toolTip_data()
    {
        QTest::addColumn<TFavouriteState>("state");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("up") << TFavouriteState::Up << u"neighbour table"_s << u"Up since 10:00:05 (neighbour table)"_s;
        QTest::newRow("down") << TFavouriteState::Down << u"no answer"_s << u"Down since 10:00:05 (no answer)"_s;
        // Waking and unknown have wordings without a "how", so these rows leave it empty.
        QTest::newRow("waking") << TFavouriteState::Waking << QString()
                                << u"Woken at 10:00:05, waiting for an answer"_s;
        QTest::newRow("unknown") << TFavouriteState::Unknown << QString()
                                 << u"Unknown since 10:00:05: the address could not be probed"_s;
        // Here the text shows the MAC from the record instead of the "how".
        QTest::newRow("other machine")
            << TFavouriteState::OtherMachine << u"neighbour table"_s
            << u"Another machine answers at this address (MAC 02:00:00:00:00:99) since 10:00:05"_s;
    }
    // The rows write the time as 10:00:05; it is replaced by the locale's own form before
    // comparing, so the test does not depend on the user's settings.
    void toolTip()
    {
        QFETCH(TFavouriteState, state);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        // The time in the user's long format.
        expected.replace(u"10:00:05"_s, FormatLongTime(QTime(10, 0, 5)));
        TStateRecord record{state, QDateTime(QDate::currentDate(), QTime(10, 0, 5)), how, u"02:00:00:00:00:99"_s};
        QCOMPARE(TMachineStates::ToolTip(record), expected);
        // A record that was never filled in has a text of its own, without a time.
        QCOMPARE(TMachineStates::ToolTip(TStateRecord()), u"Not checked yet"_s);
    }

    // "Since" is when the state began: the same verdict again keeps it.
    void sinceIsWhenTheStateBegan()
    {
        TMachineStates states;
        UseFakeClocks(states);
        states.SetTargets({Office});
        QSignalSpy changes(&states, &TMachineStates::StateChanged);
        FNow = 1000;
        states.Probed(Office.Name, Verdict(TMachineState::Down, "no answer"));
        FNow = 11000;
        states.Probed(Office.Name, Verdict(TMachineState::Down, "no answer"));
        // The second Down has the same state and "how", so it signals nothing and does not move
        // Since.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(states.State(Office.Name)->Since, FWall.addMSecs(1000));
        FNow = 21000;
        // A new "how" for the same state is worth a signal, as the tooltip shows it, but Since
        // stays at 1000.
        states.Probed(Office.Name, Verdict(TMachineState::Down, "neighbour table"));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(states.State(Office.Name)->Since, FWall.addMSecs(1000));
        FNow = 31000;
        // Another state begins, so Since moves to the time of this verdict.
        states.Probed(Office.Name, Verdict(TMachineState::Up, "TCP"));
        QCOMPARE(changes.count(), 3);
        QCOMPARE(states.State(Office.Name)->Since, FWall.addMSecs(31000));
    }

    // A new address forgets what the old one showed; a deleted favourite's
    // late verdict and wait are dropped.
    void targetsChange()
    {
        TMachineStates states;
        UseFakeClocks(states);
        const TWaitTarget lab{u"Lab"_s, u"10.0.0.4"_s, u"02:00:00:00:00:0B"_s};
        states.SetTargets({Office, lab});
        states.Probed(Office.Name, Verdict(TMachineState::Up, "TCP"));
        states.Probed(lab.Name, Verdict(TMachineState::Up, "TCP"));
        // Starts a wait for Lab that has to go when Lab does.
        states.Woken(lab);
        // Created only now, so that it counts just the changes made by the new target list.
        QSignalSpy changes(&states, &TMachineStates::StateChanged);
        TWaitTarget moved = Office;
        // Name and MAC stay the same; the address alone is enough to drop the state.
        moved.Address = u"10.0.0.30"_s;
        states.SetTargets({moved});
        // Two known states went away: that of the moved Office and that of the deleted Lab.
        QCOMPARE(changes.count(), 2);
        QVERIFY(!states.State(Office.Name));
        QVERIFY(!states.State(lab.Name));
        QVERIFY(!states.Waiting());
        // Stands for a probe that was still under way when Lab was deleted; its verdict must not
        // bring the name back.
        states.Probed(lab.Name, Verdict(TMachineState::Up, "TCP"));
        QVERIFY(!states.State(lab.Name));
        // The moved one is due again at once.
        const std::optional<TWaitTarget> next = states.NextProbe();
        QVERIFY(next);
        QCOMPARE(next->Address, u"10.0.0.30"_s);
    }

    // Two waits: an outcome stays in the status bar for a tick before the
    // other wait's count comes back.
    void outcomeBeforeAnotherWaitsCount()
    {
        TMachineStates states;
        UseFakeClocks(states);
        const TWaitTarget lab{u"Lab"_s, u"10.0.0.4"_s, u"02:00:00:00:00:0B"_s};
        states.SetTargets({Office, lab});
        QStringList shown;
        connect(&states, &TMachineStates::StatusText, this, [&shown](const QString& aText) { shown.append(aText); });
        states.Woken(Office);
        FNow = 60000;
        // Lab's wait starts 60 s after Office's, so the two overlap and end at different times.
        states.Woken(lab);
        FNow = 120000;
        // Office reaches its limit. Lab's count would be 60 s now, but it is held back so that the
        // outcome is not overwritten in the same tick.
        states.Tick();
        FNow = 121000;
        // The count comes back one tick later: 121 - 60 = 61 s.
        states.Tick();
        FNow = 125000;
        states.Probed(lab.Name, Verdict(TMachineState::Up, "TCP"));
        QCOMPARE(shown, (QStringList{u"Waiting for Office… 0 s"_s, u"Waiting for Lab… 0 s"_s,
                                     u"Office did not answer within 120 s"_s, u"Waiting for Lab… 61 s"_s,
                                     u"Lab is up (after 65 s)"_s}));
        QVERIFY(!states.Waiting());
        // Office was never probed, so the end of its wait leaves it Unknown rather than Down.
        QCOMPARE(states.State(Office.Name)->State, TFavouriteState::Unknown);
        QCOMPARE(states.State(lab.Name)->State, TFavouriteState::Up);
    }

    // An address of blanks counts as none. Without one no probe could ever end the wait, so the
    // wake leaves no wait, no state and no text.
    void wakeWithoutAddressWaitsForNothing()
    {
        TMachineStates states;
        UseFakeClocks(states);
        QSignalSpy texts(&states, &TMachineStates::StatusText);
        states.Woken(TWaitTarget{u"Plain"_s, u"  "_s, u"02:00:00:00:00:0C"_s});
        QVERIFY(!states.Waiting());
        QVERIFY(!states.State(u"Plain"_s));
        QCOMPARE(texts.count(), 0);
    }
};

// Runs without a GUI application. The class with Q_OBJECT is defined in a .cpp file, so its moc
// output has to be included after it.
QTEST_GUILESS_MAIN(TestMachineStates)
#include "test_MachineStates.moc"
