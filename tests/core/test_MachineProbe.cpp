/*
 * Tests how a machine's state is decided from network evidence, how the kernel's neighbour entries
 * are read, which addresses are accepted and how the wait for several machines runs. The decision
 * is tested as a table: evidence goes in, and a verdict with its reason comes out. The wait runs
 * on simulated time: the scripted probe and the wait's Sleep both add to one variable, which its
 * Clock reads, so a minute passes at once. The last test alone uses the real network probe, on
 * loopback.
 */
#include "core/MachineProbe.h"
#include "core/MachineWait.h"
#include "core/uRouzelFavourite.h"

#include <QtTest>
#include <sys/socket.h>

// The data tables carry TMachineState as a column type. The declaration must stand at global scope
// and before the first use.
Q_DECLARE_METATYPE(TMachineState)

namespace {

// The two addresses differ in their last byte only, so a comparison that stops early would take
// one machine for the other.
const QString FavMac = QStringLiteral("00:1A:2B:3C:4D:5E");
const QString OtherMac = QStringLiteral("00:1A:2B:3C:4D:99");

// The address, family and interface are fixed. The rows vary the MAC and the state, which are what
// the expected verdicts turn on.
std::optional<TNeighbour> Entry(const QString& aMac, TNeighbourState aState)
{
    return TNeighbour{QStringLiteral("10.0.0.5"), aMac, aState, AF_INET, 2};
}

// Answers from a script: each address has its verdicts in turn, the last one
// repeating; every probe costs the given time on the shared clock.
class TScriptedProbe final : public IMachineProbe
{
public:
    // The lists are used up while the probe runs, so a script serves one run.
    QHash<QString, QList<TMachineState>> Script;
    // Points to the clock variable of the test and is not owned. It must be set before the first
    // Probe, which adds to it.
    qint64* Now = nullptr;
    // The times expected in wait_data are worked out from these 2000 ms a probe.
    int CostMs = 2000;
    QStringList Calls;

    TProbeVerdict Probe(const QString& aAddress, const QString&) override
    {
        Calls.append(aAddress);
        *Now += CostMs;
        // A reference is needed: takeFirst has to shorten the stored list, and with a copy the
        // script would stay at its first verdict.
        QList<TMachineState>& states = Script[aAddress];
        // The last entry is read but not removed. Down, Down, Up gives Down twice and then Up for
        // good. An address without a script gets the value-initialised state.
        const TMachineState state = states.size() > 1 ? states.takeFirst() : states.value(0);
        return {state, QStringLiteral("script"), state == TMachineState::OtherMachine ? OtherMac : QString()};
    }
};

} // namespace

class TestMachineProbe : public QObject
{
    Q_OBJECT

private slots:
    // An entry that is reachable or permanent decides by itself. A stale or delayed one needs an
    // answer beside it, and then its MAC tells whose answer it was. Without an entry the answers
    // decide alone.
    void decide_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<QString>("mac"); // "none": no entry for the address
        QTest::addColumn<TNeighbourState>("state");
        QTest::addColumn<QString>("favourite");
        QTest::addColumn<TMachineState>("result");
        QTest::addColumn<QString>("how");
        using S = TNeighbourState;
        using M = TMachineState;
        // "none" means no entry at all. An empty MAC still makes an entry, as the rows for failed
        // and pending resolution need.
        const QString none = QStringLiteral("none");
        // A machine that drops everything: only the table tells.
        QTest::newRow("silent, reachable, its MAC")
            << true << false << false << FavMac << S::Reachable << FavMac << M::Up << "neighbour table";
        // MACs are compared by value, not as text: case and the separator do not matter.
        QTest::newRow("favourite written lower case with dashes")
            << true << false << false << FavMac << S::Reachable << "00-1a-2b-3c-4d-5e" << M::Up << "neighbour table";
        QTest::newRow("silent, reachable, another MAC")
            << true << false << false << OtherMac << S::Reachable << FavMac << M::OtherMachine << "neighbour table";
        // The stale entry would not count alone, but an answer came through it, so its MAC shows
        // that another machine replied. The same entry without an answer gives Down further below.
        QTest::newRow("TCP answer through another MAC")
            << true << true << false << OtherMac << S::Stale << FavMac << M::OtherMachine << "neighbour table";
        QTest::newRow("echo answer through another MAC")
            << true << false << true << OtherMac << S::Delay << FavMac << M::OtherMachine << "neighbour table";
        QTest::newRow("permanent entry of another MAC")
            << true << false << false << OtherMac << S::Permanent << FavMac << M::OtherMachine << "neighbour table";
        // A leftover entry the kernel is still checking says nothing yet.
        QTest::newRow("stale entry of another MAC, no answer")
            << true << false << false << OtherMac << S::Stale << FavMac << M::Down << "no answer";
        QTest::newRow("stale entry of its MAC, no answer")
            << true << false << false << FavMac << S::Stale << FavMac << M::Down << "no answer";
        // A refused connection is an answer too, since somebody had to refuse it. The MAC fits, so
        // the machine is up and the reason given is TCP.
        QTest::newRow("delay entry of its MAC, TCP refused")
            << true << true << false << FavMac << S::Delay << FavMac << M::Up << "TCP";
        QTest::newRow("resolution failed")
            << true << false << false << "" << S::Failed << FavMac << M::Down << "neighbour table";
        QTest::newRow("resolution pending")
            << true << false << false << "" << S::Incomplete << FavMac << M::Down << "neighbour table";
        // Behind a router: no entry, the answers alone decide.
        QTest::newRow("routed, TCP") << true << true << false << none << S::None << FavMac << M::Up << "TCP";
        QTest::newRow("routed, echo") << true << false << true << none << S::None << FavMac << M::Up << "ICMP echo";
        QTest::newRow("routed, nothing") << true << false << false << none << S::None << FavMac << M::Down
                                         << "no answer";
        // Silence means something only if a question went out. With nothing sent the state is
        // Unknown rather than Down, and no reason is given.
        QTest::newRow("nothing could be sent")
            << false << false << false << none << S::None << FavMac << M::Unknown << "";
    }
    void decide()
    {
        QFETCH(bool, sent);
        QFETCH(bool, tcp);
        QFETCH(bool, echo);
        QFETCH(QString, mac);
        QFETCH(TNeighbourState, state);
        QFETCH(QString, favourite);
        QFETCH(TMachineState, result);
        QFETCH(QString, how);
        TProbeEvidence evidence;
        evidence.Sent = sent;
        evidence.TcpAnswered = tcp;
        evidence.EchoAnswered = echo;
        // For "none" the optional entry stays empty, which is not the same as an entry in state
        // None.
        if (mac != QStringLiteral("none"))
            evidence.Neighbour = Entry(mac, state);
        const TProbeVerdict verdict = DecideMachineState(evidence, favourite);
        QCOMPARE(verdict.State, result);
        QCOMPARE(verdict.How, how);
        // The foreign MAC is reported together with OtherMachine and left empty for other results,
        // even where the entry holds one.
        QCOMPARE(verdict.OtherMac, result == TMachineState::OtherMachine ? mac : QString());
    }

    // The states are single bits of the Linux neighbour table. The machine column tells whether a
    // machine stands behind the entry: not while resolution is pending, after it failed, or with
    // no state set.
    void stateFromKernelBits_data()
    {
        QTest::addColumn<uint>("bits");
        QTest::addColumn<TNeighbourState>("state");
        QTest::addColumn<bool>("machine");
        QTest::newRow("incomplete") << 0x01u << TNeighbourState::Incomplete << false;
        QTest::newRow("reachable") << 0x02u << TNeighbourState::Reachable << true;
        QTest::newRow("stale") << 0x04u << TNeighbourState::Stale << true;
        QTest::newRow("delay") << 0x08u << TNeighbourState::Delay << true;
        QTest::newRow("probe") << 0x10u << TNeighbourState::Probe << true;
        QTest::newRow("failed") << 0x20u << TNeighbourState::Failed << false;
        QTest::newRow("noarp") << 0x40u << TNeighbourState::NoArp << true;
        QTest::newRow("permanent") << 0x80u << TNeighbourState::Permanent << true;
        QTest::newRow("none") << 0x00u << TNeighbourState::None << false;
    }
    void stateFromKernelBits()
    {
        QFETCH(uint, bits);
        QFETCH(TNeighbourState, state);
        QFETCH(bool, machine);
        QCOMPARE(NeighbourStateFromBits(bits), state);
        QCOMPARE(NeighbourHasMachine(state), machine);
        // The row's tag doubles as the expected name, so renaming a row changes what is tested.
        QCOMPARE(NeighbourStateName(state), QString::fromLatin1(QTest::currentDataTag()));
    }

    void macText()
    {
        // Seven bytes, so that the length 7 below stays inside the array. The leading 0x00 shows
        // that zeros are padded to two digits.
        const unsigned char bytes[] = {0x00, 0x1a, 0x2b, 0xc3, 0x4d, 0xff, 0x01};
        QCOMPARE(MacText(bytes, 6), QStringLiteral("00:1A:2B:C3:4D:FF"));
        // An InfiniBand or tunnel address is not a MAC.
        QCOMPARE(MacText(bytes, 7), QString());
        QCOMPARE(MacText(bytes, 0), QString());
    }

    // The wait, on a clock of its own.
    // A machine's address is an IP address or a host name; a name of one
    // label must resolve (there is no DNS in the tests' namespace).
    void machineAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        // An address may be left blank, and text of blanks alone counts as empty.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks") << "  " << true;
        QTest::newRow("IPv4") << " 192.168.1.20 " << true;
        QTest::newRow("IPv6") << "fe80::1" << true;
        QTest::newRow("IPv6 with zone") << "fe80::1%eth0" << true;
        QTest::newRow("dotted name") << "office.lan" << true;
        QTest::newRow("mDNS name") << "my-pc.local" << true;
        QTest::newRow("one label that resolves") << "localhost" << true;
        QTest::newRow("one label that does not") << "abc" << false;
        // Classic resolver functions read 1.2.3 as 1.2.0.3. Here numbers with dots must be a full
        // IPv4 address, and they do not pass as a host name either.
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("part too large") << "300.1.1.1" << false;
        QTest::newRow("blank inside") << "office lan" << false;
        QTest::newRow("empty label") << "office..lan" << false;
        QTest::newRow("hyphen at a label's end") << "office-.lan" << false;
        QTest::newRow("URL") << "http://office.lan" << false;
        QTest::newRow("empty zone") << "fe80::1%" << false;
        // U+009B is a control character above the ASCII range, so a test for codes below 32 would
        // miss it.
        QTest::newRow("control character") << QStringLiteral("office\u009B.lan") << false;
    }
    void machineAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QString message;
        // CheckMachineAddress reports a refusal by its exception alone, so an empty message
        // afterwards means the address was accepted.
        try {
            CheckMachineAddress(address);
        } catch (const ERouzelFavouriteException& e) {
            message = e.Message();
        }
        QCOMPARE(message.isEmpty(), accepted);
        if (!accepted)
            QCOMPARE(message, QStringLiteral("The machine's address must be an IP address or a host name: ") +
                                  address.trimmed());
    }

    // Office is probed first and ends at 2000 ms, Lab at 4000. In the row of the third round, two
    // more Office probes bring 8000, and the pauses between the rounds add the other 2000, which
    // gives 10000.
    void wait_data()
    {
        QTest::addColumn<QList<TMachineState>>("office");
        QTest::addColumn<QList<TMachineState>>("lab");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("officeAfter"); // -1: not up
        QTest::addColumn<qint64>("labAfter");
        QTest::addColumn<qint64>("endsBy");
        using M = TMachineState;
        // The LL suffix is needed: QtTest checks that a value has exactly the type of its column,
        // here qint64.
        QTest::newRow("both up at once") << QList<M>{M::Up} << QList<M>{M::Up} << 60 << 2000LL << 4000LL << 4000LL;
        QTest::newRow("office wakes in the third round")
            << QList<M>{M::Down, M::Down, M::Up} << QList<M>{M::Up} << 60 << 10000LL << 4000LL << 10000LL;
        // The limit is 10 seconds, but a probe begun just before it still runs to its end, so the
        // clock may reach 12000.
        QTest::newRow("office never") << QList<M>{M::Down} << QList<M>{M::Up} << 10 << -1LL << 4000LL << 12000LL;
        QTest::newRow("another machine never counts")
            << QList<M>{M::OtherMachine} << QList<M>{M::Up} << 10 << -1LL << 4000LL << 12000LL;
        // A single probe would move the clock to 2000, so an end at 0 demands that none is made.
        QTest::newRow("no time at all") << QList<M>{M::Up} << QList<M>{M::Up} << 0 << -1LL << -1LL << 0LL;
    }
    void wait()
    {
        QFETCH(QList<TMachineState>, office);
        QFETCH(QList<TMachineState>, lab);
        QFETCH(int, seconds);
        QFETCH(qint64, officeAfter);
        QFETCH(qint64, labAfter);
        QFETCH(qint64, endsBy);
        // Declared before the probe and the wait, which both keep hold of it until they are
        // destroyed.
        qint64 now = 0;
        TScriptedProbe probe;
        probe.Now = &now;
        probe.Script.insert(QStringLiteral("10.0.0.5"), office);
        probe.Script.insert(QStringLiteral("10.0.0.6"), lab);
        TMachineWait wait(probe);
        // Clock and Sleep must be replaced before Run. If Sleep did not move the same variable,
        // the pauses would be missing from the measured times.
        wait.Clock = [&now] { return now; };
        wait.Sleep = [&now](int aMs) { now += aMs; };
        QList<QStringList> progress;
        wait.Progress = [&progress](const QStringList& aWaiting, qint64) { progress.append(aWaiting); };
        const QList<TWaitOutcome> outcomes = wait.Run({{QStringLiteral("Office"), QStringLiteral("10.0.0.5"), FavMac},
                                                       {QStringLiteral("Lab"), QStringLiteral("10.0.0.6"), FavMac}},
                                                      seconds);
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(outcomes[0].AfterMs, officeAfter);
        QCOMPARE(outcomes[1].AfterMs, labAfter);
        // An upper bound and not an exact value, since the wait may also stop sooner.
        QVERIFY2(now <= endsBy, qPrintable(QString::number(now)));
        // A machine that is up is not probed again.
        QCOMPARE(probe.Calls.count(QStringLiteral("10.0.0.6")), labAfter < 0 ? 0 : 1);
        // Office did not come up in time, so the last report still names it as waiting, and its
        // outcome keeps the last verdict. For OtherMachine the caller can thus tell a wrong
        // machine from a silent one.
        if (officeAfter < 0 && seconds > 0) {
            QCOMPARE(progress.last(), QStringList{QStringLiteral("Office")});
            QCOMPARE(outcomes[0].Verdict.State, office.last());
        } else if (seconds > 0) {
            // Once all machines are up, one more report comes with an empty list.
            QVERIFY(progress.last().isEmpty());
        }
    }

    // A cancelled probe sends nothing more: loopback refuses the connection
    // (an answer) until the probe is cancelled, then nothing leaves.
    void cancelEndsTheRounds()
    {
        TNetworkProbe probe;
        probe.Ports = {9};
        probe.SpacingMs = 10;
        QCOMPARE(probe.Probe(QStringLiteral("127.0.0.1"), FavMac).State, TMachineState::Up);
        // Cancelling lasts: Gather and Probe, called later on the same object, send nothing.
        probe.Cancel();
        const TProbeEvidence evidence = probe.Gather(QStringLiteral("127.0.0.1"));
        QVERIFY(!evidence.Sent);
        // With nothing sent the verdict is Unknown, as in the decide row where nothing could be
        // sent. A cancelled probe must not report the machine as down.
        QCOMPARE(probe.Probe(QStringLiteral("127.0.0.1"), FavMac).State, TMachineState::Unknown);
    }
};

// This variant creates a QCoreApplication, without any GUI, before the tests run.
QTEST_GUILESS_MAIN(TestMachineProbe)
#include "test_MachineProbe.moc"
