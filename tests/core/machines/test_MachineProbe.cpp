/*
 * Tests how a machine's state is worked out, from one neighbour table entry up to a wait over many
 * machines. The decision itself is checked against tables of made-up evidence. Network rounds run
 * on loopback, with the kernel's table replaced by a lambda and, where silence is needed, a port
 * that drops connection attempts. The wait runs on scripted probes whose rounds may overlap, so
 * what they record is guarded by a mutex or is atomic.
 */
#include "core/machines/MachineProbe.h"
#include "core/machines/MachineWait.h"
#include "core/favourites/uRouzelFavourite.h"

#include "ExpectException.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// QTest passes the values of a data table through QVariant, which must know the type. The macro
// specialises a Qt template and so has to stand at global scope, outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(TMachineState)

namespace {

// Upper case with colons is the form MacText gives. The two addresses differ in the last byte
// alone, so a comparison that stopped early would take one for the other.
const QString FavMac = QStringLiteral("00:1A:2B:3C:4D:5E");
const QString OtherMac = QStringLiteral("00:1A:2B:3C:4D:99");

// Returns an optional because TProbeEvidence holds its neighbour that way: no value there means
// the table has no entry at all, which is not the same as an entry with an empty MAC. The entry's
// confirmation age stays at its default.
std::optional<TNeighbour> Entry(const QString& aMac, TNeighbourState aState)
{
    return TNeighbour{QStringLiteral("10.0.0.5"), aMac, aState, AF_INET, 2};
}

// Answers from a script, from any thread: each address has its verdicts in
// turn, the last one repeating.
class TScriptedProbe final : public IMachineProbe
{
public:
    // Fill this before the wait starts: the tests write it without the lock, while the rounds
    // consume it under the lock.
    QHash<QString, QList<TMachineState>> Script;
    // Each round waits until this many rounds were asked for (at most 5 s).
    int HoldUntilAsked = 0;
    // Set by the first round whose 5 s run out. Rounds that start later then no longer hold, so a
    // wait that runs its rounds one after another fails after about 5 s in all, not 5 s for each
    // address.
    bool HeldTooLong = false;
    // Every round after an address's first waits for the cancel.
    bool SlowAfterFirst = false;
    // Atomic because Cancel() sets it without taking FMutex while a held round reads it.
    std::atomic<bool> Cancelled{false};

    // One round: note the call, hold if the test asks for it, then take the next verdict of the
    // script. The order matters, since rounds held by HoldUntilAsked count the calls noted so far,
    // their own included.
    TProbeVerdict Probe(const QString& aAddress, const QString&) override
    {
        // Held for the whole round except inside FChanged.wait(), which gives it back. That is
        // what lets other rounds come in and add their calls while this one is held.
        QMutexLocker lock(&FMutex);
        // Must be looked up before the append below, or an address's first round would count as a
        // repeat too.
        const bool again = FCalls.contains(aAddress);
        FCalls.append(aAddress);
        FChanged.wakeAll();
        // One deadline for the whole hold: each new call wakes the waiting rounds, and a fresh
        // timeout per wake would stretch the 5 s.
        QDeadlineTimer deadline(5000);
        while (FCalls.size() < HoldUntilAsked && !HeldTooLong)
            if (!FChanged.wait(&FMutex, deadline))
                HeldTooLong = true;
        // Wakes every 50 ms to look at Cancelled, because Cancel() does not signal the condition.
        // If the wait under test never cancelled, this loop would not end.
        while (SlowAfterFirst && again && !Cancelled)
            FChanged.wait(&FMutex, 50);
        // Takes from the front as long as more than one verdict is left, so Down, Down, Up answers
        // Down, Down, Up, Up and so on. An address without a script gets an empty list here, and
        // value(0) then gives a default state instead of reading past the end.
        QList<TMachineState>& states = Script[aAddress];
        const TMachineState state = states.size() > 1 ? states.takeFirst() : states.value(0);
        // A round cut short has nothing to say; make it look like an answer
        // so that taking it would show.
        if (SlowAfterFirst && again)
            return {TMachineState::Up, QStringLiteral("script"), QString()};
        return {state, QStringLiteral("script"), state == TMachineState::OtherMachine ? OtherMac : QString()};
    }
    void Cancel() override { Cancelled = true; }
    // A copy in the order the rounds began. It includes rounds that were cut short later, so it
    // can be longer than the number of rounds the wait reports.
    QStringList Calls()
    {
        const QMutexLocker lock(&FMutex);
        return FCalls;
    }

private:
    QMutex FMutex;
    QWaitCondition FChanged;
    QStringList FCalls;
};

// A loopback port that never answers a connection attempt: its listener's
// queue is full, so the kernel drops further attempts without a word.
class TSilentPort
{
public:
    // If binding, listening or reading back the port fails, the constructor returns early and the
    // port number stays 0. The test checks for that before it relies on the silence.
    TSilentPort()
    {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and the kernel picks a free one at bind; getsockname() then
        // reads back which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A backlog of 0 keeps the queue as short as it gets. Linux still lets one finished
        // connection into it, which is why clients have to fill it before attempts are dropped.
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(FListener, 0) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        FPort = ntohs(address.sin_port);
        // Fill the queue; these are never accepted.
        for (int i = 0; i < 2; ++i) {
            // Non-blocking, because an attempt that the full queue drops would otherwise hold up
            // the constructor. connect() returns before the handshake is done, so its result is of
            // no use here.
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), length);
            // Kept open until the destructor: the clients must hold their places in the queue for
            // as long as the port has to stay silent.
            FClients.push_back(client);
        }
        // Gives the handshakes begun above time to finish, so that the queue is full before the
        // first probe tries the port.
        QThread::msleep(50);
    }
    ~TSilentPort()
    {
        for (const int fd : FClients)
            ::close(fd);
        ::close(FListener);
    }
    // In host byte order; 0 means the setup failed.
    quint16 Number() const { return FPort; }

private:
    int FListener = -1;
    quint16 FPort = 0;
    std::vector<int> FClients;
};

} // namespace

// Each private slot is a test, and a slot ending in _data fills the table for the slot it is named
// after, which then runs once a row. The class has no fields, so tests pass nothing on to each
// other.
class TestMachineProbe : public QObject
{
    Q_OBJECT

private slots:
    // The first five columns are what a round saw, followed by the favourite's MAC and the verdict
    // expected. The "how" column matters as much as the state: it tells which piece of evidence
    // settled the case, and it is empty where the state is unknown.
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
        // decide() compares with the same text to leave the entry out. An empty MAC is another
        // case: an entry exists, but no machine was resolved for it.
        const QString none = QStringLiteral("none");
        // A machine that drops everything: only the table tells.
        QTest::newRow("silent, reachable, its MAC")
            << true << false << false << FavMac << S::Reachable << FavMac << M::Up << "neighbour table";
        // The favourite's MAC may be written in another case and with other separators; the
        // comparison must see past both.
        QTest::newRow("favourite written lower case with dashes")
            << true << false << false << FavMac << S::Reachable << "00-1a-2b-3c-4d-5e" << M::Up << "neighbour table";
        QTest::newRow("silent, reachable, another MAC")
            << true << false << false << OtherMac << S::Reachable << FavMac << M::OtherMachine << "neighbour table";
        // An answer does not outweigh the MAC it came through: the address is alive, but the
        // machine is not the favourite. The same stale entry without an answer only gives
        // Unsettled, as a row below shows.
        QTest::newRow("TCP answer through another MAC")
            << true << true << false << OtherMac << S::Stale << FavMac << M::OtherMachine << "neighbour table";
        QTest::newRow("echo answer through another MAC")
            << true << false << true << OtherMac << S::Delay << FavMac << M::OtherMachine << "neighbour table";
        // A permanent entry counts as it stands, without any answer.
        QTest::newRow("permanent entry of another MAC")
            << true << false << false << OtherMac << S::Permanent << FavMac << M::OtherMachine << "neighbour table";
        // An entry the kernel has yet to check again says nothing yet: not down.
        QTest::newRow("stale entry of another MAC, no answer")
            << true << false << false << OtherMac << S::Stale << FavMac << M::Unsettled << "neighbour table";
        QTest::newRow("stale entry of its MAC, no answer")
            << true << false << false << FavMac << S::Stale << FavMac << M::Unsettled << "neighbour table";
        QTest::newRow("delay entry of its MAC, no answer")
            << true << false << false << FavMac << S::Delay << FavMac << M::Unsettled << "neighbour table";
        QTest::newRow("probe entry of its MAC, no answer")
            << true << false << false << FavMac << S::Probe << FavMac << M::Unsettled << "neighbour table";
        // The loopback device's entries: an all-zero address is no machine.
        QTest::newRow("zero MAC, TCP") << true << true << false << "00:00:00:00:00:00" << S::NoArp << FavMac << M::Up
                                       << "TCP";
        // The zero MAC is neither the favourite nor another machine, so the entry drops out and
        // silence after a sent packet means down.
        QTest::newRow("zero MAC, nothing")
            << true << false << false << "00:00:00:00:00:00" << S::NoArp << FavMac << M::Down << "no answer";
        // A refused connection is an answer too. It settles what a delay entry of the right MAC
        // leaves open, and the verdict then names TCP, not the table.
        QTest::newRow("delay entry of its MAC, TCP refused")
            << true << true << false << FavMac << S::Delay << FavMac << M::Up << "TCP";
        // Both rows below are down by the table's word, since no MAC could be resolved after our
        // packet. "no answer" is kept for cases where the table has nothing to say.
        QTest::newRow("resolution failed")
            << true << false << false << "" << S::Failed << FavMac << M::Down << "neighbour table";
        QTest::newRow("resolution pending")
            << true << false << false << "" << S::Incomplete << FavMac << M::Down << "neighbour table";
        // Only a failure after our own attempt counts.
        QTest::newRow("failed before, nothing sent")
            << false << false << false << "" << S::Failed << FavMac << M::Unknown << "";
        // Behind a router: no entry, the answers alone decide.
        QTest::newRow("routed, TCP") << true << true << false << none << S::None << FavMac << M::Up << "TCP";
        QTest::newRow("routed, echo") << true << false << true << none << S::None << FavMac << M::Up << "ICMP echo";
        QTest::newRow("routed, nothing") << true << false << false << none << S::None << FavMac << M::Down
                                         << "no answer";
        // Silence proves nothing when nothing was asked, so this is Unknown and not Down.
        QTest::newRow("nothing could be sent")
            << false << false << false << none << S::None << FavMac << M::Unknown << "";
    }
    // Builds the evidence from the row and checks all three parts of the verdict. ConfirmedInRound
    // stays at its default here; decideFreshResolution covers it.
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
        if (mac != QStringLiteral("none"))
            evidence.Neighbour = Entry(mac, state);
        const TProbeVerdict verdict = DecideMachineState(evidence, favourite);
        QCOMPARE(verdict.State, result);
        QCOMPARE(verdict.How, how);
        // The foreign MAC is reported only together with OtherMachine. A stale entry of another
        // MAC that is still unsettled must leave it empty.
        QCOMPARE(verdict.OtherMac, result == TMachineState::OtherMachine ? mac : QString());
    }

    // A stale, delay or probe entry that the kernel confirmed during the
    // round, after our packet, is a fresh resolution.
    void decideFreshResolution_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<TNeighbourState>("state");
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<TMachineState>("result");
        using S = TNeighbourState;
        using M = TMachineState;
        QTest::newRow("stale, its MAC, fresh") << FavMac << S::Stale << true << M::Up;
        QTest::newRow("delay, its MAC, fresh") << FavMac << S::Delay << true << M::Up;
        QTest::newRow("probe, its MAC, fresh") << FavMac << S::Probe << true << M::Up;
        // The same entry as two rows above without the confirmation: that flag alone moves the
        // verdict from Unsettled to Up.
        QTest::newRow("delay, its MAC, old") << FavMac << S::Delay << false << M::Unsettled;
        // A confirmation in the round settles the entry whichever MAC it holds, so it can also
        // prove that another machine has the address.
        QTest::newRow("stale, another MAC, fresh") << OtherMac << S::Stale << true << M::OtherMachine;
        // The flag does not rescue a failed entry, which has no machine to confirm.
        QTest::newRow("failed after our attempt") << QString() << S::Failed << true << M::Down;
    }
    // Neither a TCP nor an echo answer is set, so the entry and its freshness decide alone.
    void decideFreshResolution()
    {
        QFETCH(QString, mac);
        QFETCH(TNeighbourState, state);
        QFETCH(bool, fresh);
        TProbeEvidence evidence;
        evidence.Sent = true;
        evidence.Neighbour = Entry(mac, state);
        evidence.ConfirmedInRound = fresh;
        // QTEST compares with the column of that name in the current row, so "result" needs no
        // QFETCH.
        QTEST(DecideMachineState(evidence, FavMac).State, "result");
    }

    void isMachineAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("machine");
        // Unspecified, loopback, multicast and broadcast addresses cannot belong to another
        // machine. An IPv4 address mapped into IPv6 is judged by the IPv4 part: mapped loopback is
        // refused here, a mapped private address is accepted below. Blanks around the text must
        // not hide a match.
        for (const char* no : {"0.0.0.0", "0.1.2.3", "127.0.0.1", "127.1.2.3", "224.0.0.1", "239.255.255.250",
                               "255.255.255.255", "::", "::1", "ff02::1", "::ffff:127.0.0.1", " 0.0.0.0 "})
            QTest::newRow(no) << QString::fromLatin1(no) << false;
        // An address ending in 255 is accepted, since without the network mask it may be an
        // ordinary host. A host name passes as well.
        for (const char* yes :
             {"10.0.0.5", "192.168.1.255", "1.2.3.4", "fe80::1", "2001:db8::1", "::ffff:10.0.0.5", "printer.lan"})
            QTest::newRow(yes) << QString::fromLatin1(yes) << true;
    }
    void isMachineAddress()
    {
        QFETCH(QString, address);
        QTEST(IsMachineAddress(address), "machine");
    }

    // Nothing is sent where no other machine can be, and the verdict says
    // so instead of naming an all-zero MAC as another machine.
    void noMachineAddressIsNotProbed_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("unspecified") << "0.0.0.0";
        QTest::newRow("IPv6 loopback") << "::1";
        QTest::newRow("loopback") << "127.0.0.1";
        QTest::newRow("a name for this machine") << "localhost";
    }
    // Checks Gather() first, for what it must not do, and then Probe(), for the verdict.
    void noMachineAddressIsNotProbed()
    {
        QFETCH(QString, address);
        TNetworkProbe probe;
        // With a port to try, an unsent packet can only be due to the address, not to an empty
        // list of ports.
        probe.Ports = {9};
        bool read = false;
        // Stands in for reading the kernel's table and notes whether that was tried; even the read
        // is skipped for such an address.
        probe.ReadTable = [&read] {
            read = true;
            return QList<TNeighbour>{};
        };
        const TProbeEvidence evidence = probe.Gather(address);
        QVERIFY(!evidence.Sent);
        QVERIFY(!read);
        // No slot of the shared packet pace may be used up for an address that is not probed.
        QCOMPARE(probe.Budget.Taken(), 0);
        const TProbeVerdict verdict = probe.Probe(address, FavMac);
        QCOMPARE(verdict.State, TMachineState::NoMachineAddress);
        QCOMPARE(verdict.OtherMac, QString());
    }

    // One round against a machine that never answers a packet (a loopback
    // port whose queue is full drops the connection attempt), with the
    // kernel's table played by a script: the round lasts until the table
    // settles, and only then decides.
    void roundWaitsForTheKernel_data()
    {
        QTest::addColumn<QList<TNeighbourState>>("states"); // one a read, the last repeating
        QTest::addColumn<qint64>("confirmedAgo");           // of the last read; -1 none
        QTest::addColumn<qint64>("maxAge");                 // what may say up; -1 any
        QTest::addColumn<bool>("sent");
        QTest::addColumn<TMachineState>("result");
        using S = TNeighbourState;
        using M = TMachineState;
        // Without an age limit a reachable entry of the right MAC settles the round at the first
        // read, before any packet.
        QTest::newRow("reachable: nothing to send") << QList<S>{S::Reachable} << -1LL << -1LL << false << M::Up;
        // Five reads are needed here: the packet makes the kernel check the stale entry, and only
        // the last state decides.
        QTest::newRow("stale, then checked again")
            << QList<S>{S::Stale, S::Delay, S::Delay, S::Probe, S::Reachable} << -1LL << -1LL << true << M::Up;
        // Ends on Stale, yet is up: an age of 0 ms at the last read puts the confirmation after
        // our packet.
        QTest::newRow("stale, confirmed in the round")
            << QList<S>{S::Stale, S::Delay, S::Stale} << 0LL << -1LL << true << M::Up;
        QTest::newRow("stale, then gone")
            << QList<S>{S::Stale, S::Delay, S::Probe, S::Failed} << -1LL << -1LL << true << M::Down;
        // The first Failed dates from before our packet and must not end the round; the one that
        // follows Incomplete does.
        QTest::newRow("resolution fails")
            << QList<S>{S::Failed, S::Incomplete, S::Incomplete, S::Failed} << -1LL << -1LL << true << M::Down;
        // Confirmed 60000 ms ago, long before a round of at most 1500 ms began, so the entry never
        // becomes fresh and the round runs out undecided.
        QTest::newRow("never checked again within the round")
            << QList<S>{S::Stale, S::Delay} << 60000LL << -1LL << true << M::Unsettled;
        // After a shutdown: the entry its own ssh traffic freshened, which the
        // kernel holds for confirmed and will not check, is no answer.
        QTest::newRow("reachable since before the limit")
            << QList<S>{S::Reachable} << 1500LL << 1000LL << true << M::Down;
        // 200 ms lies within the limit of 1000 ms, so the entry counts and nothing is sent. In the
        // row above 1500 ms is too old: a packet goes out, stays unanswered, and the verdict is
        // down.
        QTest::newRow("reachable, confirmed within the limit")
            << QList<S>{S::Reachable} << 200LL << 1000LL << false << M::Up;
        // Once a limit is set, an unknown age counts as too old.
        QTest::newRow("reachable, the age not told") << QList<S>{S::Reachable} << -1LL << 1000LL << true << M::Down;
        QTest::newRow("stale, confirmed in the round after the limit")
            << QList<S>{S::Stale, S::Delay, S::Stale} << 0LL << 1000LL << true << M::Up;
    }
    // Calls Gather() with the row's age limit and passes its evidence to DecideMachineState(), so
    // that both what was sent and the verdict can be checked.
    void roundWaitsForTheKernel()
    {
        QFETCH(QList<TNeighbourState>, states);
        QFETCH(qint64, confirmedAgo);
        QFETCH(qint64, maxAge);
        QFETCH(bool, sent);
        const TSilentPort port;
        QVERIFY(port.Number() != 0);
        // Premise: the suite's namespace allows no unprivileged echo, so the
        // connection attempt is the round's packet.
        const int echo = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        // Were the socket allowed, loopback would answer the echo and the machine would no longer
        // be silent. The test then stops here with a clear cause instead of odd verdicts.
        if (echo >= 0)
            ::close(echo);
        QVERIFY(echo < 0);
        TNetworkProbe probe;
        // Without this the loopback address is turned away unprobed, as
        // noMachineAddressIsNotProbed checks.
        probe.LoopbackAllowed = true;
        probe.Ports = {port.Number()};
        probe.TableAgeMs = 20;
        probe.RoundLimitMs = 1500;
        probe.AnswerWaitMs = 300;
        int reads = 0;
        probe.ReadTable = [&] {
            // The first read gets the first state, and reads past the end repeat the last one.
            // With Stale, Delay the third read asks for index 2, which is limited to 1, and gets
            // Delay again.
            const TNeighbourState state = states.value(qMin<qsizetype>(reads++, states.size() - 1));
            // States without a machine, such as Failed and Incomplete, carry an empty MAC, as in
            // the tables of decide().
            TNeighbour entry{QStringLiteral("127.0.0.1"), NeighbourHasMachine(state) ? FavMac : QString(), state,
                             AF_INET, 1};
            // reads is already one higher here, so this holds from the last scripted state on.
            // Earlier entries keep the default age; otherwise a confirmation of 0 ms would end the
            // round at the first read.
            if (reads >= states.size())
                entry.ConfirmedMsAgo = confirmedAgo;
            return QList<TNeighbour>{entry};
        };
        const TProbeEvidence evidence = probe.Gather(QStringLiteral("127.0.0.1"), maxAge);
        QCOMPARE(evidence.Sent, sent);
        QVERIFY(!evidence.TcpAnswered);
        // The whole script must have been read. A round that decided too early fails here even if
        // its verdict happens to match.
        QVERIFY2(reads >= states.size(), qPrintable(QString::number(reads)));
        QTEST(DecideMachineState(evidence, FavMac).State, "result");
    }

    // Rounds side by side share one pace: n packets take at least n - 1 slots.
    void budgetPacesAllRounds()
    {
        // 100 packets a second make slots of 10 ms. Four threads take five each: 20 packets with
        // 19 gaps between them, so at least 190 ms whichever thread gets which slot.
        TPacketBudget budget(100);
        std::atomic<bool> cancelled{false};
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> rounds;
        for (int r = 0; r < 4; ++r)
            rounds.emplace_back([&] {
                // QVERIFY returns from the lambda only, so a refused Take() ends this thread and
                // the joins below still run.
                for (int i = 0; i < 5; ++i)
                    QVERIFY(budget.Take(cancelled));
            });
        // All threads must be done before the count is read and before the locals they refer to go
        // away.
        for (std::thread& round : rounds)
            round.join();
        QCOMPARE(budget.Taken(), 20);
        QVERIFY2(clock.elapsed() >= 190, qPrintable(QString::number(clock.elapsed())));
        // After the cancel Take() must report failure, which tells a round not to send.
        cancelled = true;
        QVERIFY(!budget.Take(cancelled));
    }

    // The bits are the kernel's neighbour state flags, one bit a state. The row names are data as
    // well: the test compares them with NeighbourStateName(), so renaming a row breaks it.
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
        // No bit set is a state of its own, with no machine behind it.
        QTest::newRow("none") << 0x00u << TNeighbourState::None << false;
    }
    void stateFromKernelBits()
    {
        QFETCH(uint, bits);
        QFETCH(TNeighbourState, state);
        QFETCH(bool, machine);
        QCOMPARE(NeighbourStateFromBits(bits), state);
        QCOMPARE(NeighbourHasMachine(state), machine);
        QCOMPARE(NeighbourStateName(state), QString::fromLatin1(QTest::currentDataTag()));
    }

    void macText()
    {
        // Seven bytes, so that the length of 7 tried below stays within the array.
        const unsigned char bytes[] = {0x00, 0x1a, 0x2b, 0xc3, 0x4d, 0xff, 0x01};
        QCOMPARE(MacText(bytes, 6), QStringLiteral("00:1A:2B:C3:4D:FF"));
        // An InfiniBand or tunnel address is not a MAC.
        QCOMPARE(MacText(bytes, 7), QString());
        // An entry without a hardware address gives an empty text, the same as a length that is
        // not a MAC's.
        QCOMPARE(MacText(bytes, 0), QString());
    }

    // A machine's address is an IP address or a host name; a name of one
    // label must resolve (there is no DNS in the tests' namespace).
    void machineAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << true;
        // Blanks alone count as empty, and an empty address is accepted: a favourite need not have
        // one.
        QTest::newRow("blanks") << "  " << true;
        QTest::newRow("IPv4") << " 192.168.1.20 " << true;
        QTest::newRow("IPv6") << "fe80::1" << true;
        QTest::newRow("IPv6 with zone") << "fe80::1%eth0" << true;
        QTest::newRow("dotted name") << "office.lan" << true;
        QTest::newRow("mDNS name") << "my-pc.local" << true;
        QTest::newRow("one label that resolves") << "localhost" << true;
        QTest::newRow("one label that does not") << "abc" << false;
        // Old C library functions read such a short form as an IPv4 address, with the last part
        // filling two bytes. Here it must be refused, neither taken as an address nor let through
        // as a dotted name.
        QTest::newRow("three parts") << "1.2.3" << false;
        // Has the shape of a dotted name as well, so failing as an address must not make it pass
        // as a name.
        QTest::newRow("part too large") << "300.1.1.1" << false;
        QTest::newRow("blank inside") << "office lan" << false;
        QTest::newRow("empty label") << "office..lan" << false;
        QTest::newRow("hyphen at a label's end") << "office-.lan" << false;
        QTest::newRow("URL") << "http://office.lan" << false;
        // The zone after the percent sign may be left out together with the sign, but not on its
        // own.
        QTest::newRow("empty zone") << "fe80::1%" << false;
        QTest::newRow("control character") << QStringLiteral("office\u009B.lan") << false;
    }
    void machineAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        // No exception leaves the message empty, which stands for accepted in the check below.
        const QString message =
            RaisedMessage<ERouzelFavouriteException>([&] { CheckMachineAddress(address); }).value_or(QString());
        QCOMPARE(message.isEmpty(), accepted);
        // The text quotes the address without the blanks around it, hence trimmed().
        if (!accepted)
            QCOMPARE(message, QStringLiteral("The machine's address must be an IP address or a host name: ") +
                                  address.trimmed());
    }

    // The wait: verdicts from a script, rounds side by side.
    void wait_data()
    {
        QTest::addColumn<QList<TMachineState>>("office");
        QTest::addColumn<QList<TMachineState>>("lab");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("officeUp");
        QTest::addColumn<bool>("labUp");
        QTest::addColumn<int>("officeRounds"); // -1: at least one
        using M = TMachineState;
        QTest::newRow("both up at once") << QList<M>{M::Up} << QList<M>{M::Up} << 60 << true << true << 1;
        // Down in the first two rounds and up in the third, so exactly three rounds are counted.
        // The 60 s are only an upper bound that is never reached.
        QTest::newRow("office wakes in the third round")
            << QList<M>{M::Down, M::Down, M::Up} << QList<M>{M::Up} << 60 << true << true << 3;
        // Lasts the full second. How many rounds fit into it depends on the machine running the
        // test, hence -1.
        QTest::newRow("office never") << QList<M>{M::Down} << QList<M>{M::Up} << 1 << false << true << -1;
        QTest::newRow("another machine never counts")
            << QList<M>{M::OtherMachine} << QList<M>{M::Up} << 1 << false << true << -1;
        QTest::newRow("unsettled is not up") << QList<M>{M::Unsettled} << QList<M>{M::Up} << 1 << false << true << -1;
        // No time at all: each is checked once.
        QTest::newRow("no time: check once") << QList<M>{M::Down, M::Up} << QList<M>{M::Up} << 0 << false << true << 1;
        QTest::newRow("no time, both up") << QList<M>{M::Up} << QList<M>{M::Up} << 0 << true << true << 1;
    }
    // Runs two machines side by side: the office follows the row's script, while the lab is up at
    // once and shows that a finished machine is left alone.
    void wait()
    {
        QFETCH(QList<TMachineState>, office);
        QFETCH(QList<TMachineState>, lab);
        QFETCH(int, seconds);
        QFETCH(bool, officeUp);
        QFETCH(bool, labUp);
        QFETCH(int, officeRounds);
        TScriptedProbe probe;
        probe.Script.insert(QStringLiteral("10.0.0.5"), office);
        probe.Script.insert(QStringLiteral("10.0.0.6"), lab);
        TMachineWait wait(probe);
        // A short pause between rounds, so that rows needing several rounds finish quickly.
        wait.RepeatMs = 10;
        QList<QStringList> progress;
        wait.Progress = [&progress](const QStringList& aWaiting, qint64) { progress.append(aWaiting); };
        const QList<TWaitOutcome> outcomes = wait.Run({{QStringLiteral("Office"), QStringLiteral("10.0.0.5"), FavMac},
                                                       {QStringLiteral("Lab"), QStringLiteral("10.0.0.6"), FavMac}},
                                                      seconds);
        QCOMPARE(outcomes.size(), 2);
        // AfterMs is negative when the state waited for was never reached.
        QCOMPARE(outcomes[0].AfterMs >= 0, officeUp);
        QCOMPARE(outcomes[1].AfterMs >= 0, labUp);
        if (officeRounds >= 0)
            QCOMPARE(outcomes[0].Rounds, officeRounds);
        QVERIFY(outcomes[0].Rounds >= 1);
        // A round cut short at the end is not counted.
        const qsizetype officeCalls = probe.Calls().count(QStringLiteral("10.0.0.5"));
        // The script also counts the round that was still running when time ran out, so there may
        // be one call more than rounds reported, but never two.
        QVERIFY(officeCalls == outcomes[0].Rounds || officeCalls == outcomes[0].Rounds + 1);
        // A machine that is up is not probed again.
        QCOMPARE(probe.Calls().count(QStringLiteral("10.0.0.6")), 1);
        // The last report must name exactly those still waited for: nobody once all are up,
        // otherwise the office.
        QCOMPARE(progress.last(), officeUp ? QStringList() : QStringList{QStringLiteral("Office")});
        // The verdict of its last whole round.
        QCOMPARE(outcomes[0].Verdict.State, office.value(qMin(outcomes[0].Rounds, office.size()) - 1));
    }

    // Many woken machines: every one is asked before the first round ends,
    // however long a silent one takes.
    void waitProbesAllAtOnce()
    {
        TScriptedProbe probe;
        QList<TWaitTarget> targets;
        for (int i = 1; i <= 22; ++i) {
            const QString address = QStringLiteral("10.0.1.%1").arg(i);
            targets.append({QStringLiteral("M%1").arg(i), address, FavMac});
            probe.Script.insert(address, {TMachineState::Up});
        }
        // As many as there are targets: no round can end until all 22 have begun. A wait that ran
        // fewer at once would stall until the 5 s are over and set HeldTooLong.
        probe.HoldUntilAsked = 22;
        TMachineWait wait(probe);
        // 15 s is well above the 5 s hold, so a failure shows as HeldTooLong and not as a wait
        // that ran out of time.
        const QList<TWaitOutcome> outcomes = wait.Run(targets, 15);
        QVERIFY2(!probe.HeldTooLong, "the rounds ran one after another");
        for (const TWaitOutcome& outcome : outcomes)
            QVERIFY(outcome.AfterMs >= 0);
        QCOMPARE(probe.Calls().size(), 22);
    }

    // -shutdown -wait: the table that the shutdown's own traffic freshened
    // says up; only a round that takes nothing older than the wait may decide.
    void shutdownWaitTakesOnlyNewerAnswers()
    {
        // The two calls give opposite verdicts, so the outcome itself tells which of them the wait
        // used.
        class TFreshensProbe final : public IMachineProbe
        {
        public:
            // -2 is neither an age nor the -1 that stands for no limit, so it shows that
            // ProbeFresh() was not called.
            std::atomic<qint64> Age{-2};
            TProbeVerdict Probe(const QString&, const QString&) override
            {
                return {TMachineState::Up, QStringLiteral("neighbour table"), QString()};
            }
            TProbeVerdict ProbeFresh(const QString&, const QString&, const QString&, qint64 aMaxAgeMs) override
            {
                Age = aMaxAgeMs;
                return {TMachineState::Down, QStringLiteral("no answer"), QString()};
            }
        };
        // Waiting for down must pass an age limit; waiting for up must not.
        for (const bool untilDown : {true, false}) {
            TFreshensProbe probe;
            TMachineWait wait(probe);
            wait.UntilDown = untilDown;
            const QList<TWaitOutcome> outcomes =
                wait.Run({{QStringLiteral("Office"), QStringLiteral("10.0.0.5"), FavMac}}, 0);
            // With no time at all each machine is still checked once, and here that one round
            // reaches the state waited for in both directions.
            QCOMPARE(outcomes[0].AfterMs >= 0, true);
            QCOMPARE(outcomes[0].Verdict.State, untilDown ? TMachineState::Down : TMachineState::Up);
            QCOMPARE(probe.Age >= 0, untilDown);
        }
    }

    // At the end a round still running is cut short, and says nothing.
    void waitCutsTheLastRoundsShort()
    {
        TScriptedProbe probe;
        probe.Script.insert(QStringLiteral("10.0.0.5"), {TMachineState::Down});
        probe.Script.insert(QStringLiteral("10.0.0.6"), {TMachineState::Down});
        // The first round answers Down at once. The second hangs until the cancel and then says
        // Up, so a wait that took its verdict would show the wrong state.
        probe.SlowAfterFirst = true;
        TMachineWait wait(probe);
        // No pause, so the second rounds start right away and are still running when the one
        // second is over.
        wait.RepeatMs = 0;
        const QList<TWaitOutcome> outcomes = wait.Run({{QStringLiteral("Office"), QStringLiteral("10.0.0.5"), FavMac},
                                                       {QStringLiteral("Lab"), QStringLiteral("10.0.0.6"), FavMac}},
                                                      1);
        // The second rounds can only have returned because the wait cancelled the probe.
        QVERIFY(probe.Cancelled);
        for (const TWaitOutcome& outcome : outcomes) {
            // One round and its Down: the round cut short is neither counted nor allowed to
            // replace the last whole verdict.
            QCOMPARE(outcome.Rounds, 1);
            QCOMPARE(outcome.Verdict.State, TMachineState::Down);
        }
    }

    // A cancelled probe sends nothing more: loopback refuses the connection
    // (an answer) until the probe is cancelled, then nothing leaves.
    void cancelEndsTheRounds()
    {
        TNetworkProbe probe;
        probe.Ports = {9};
        probe.SpacingMs = 10;
        probe.LoopbackAllowed = true;
        // Shows first that this setup does get an answer, so that the silence after the cancel
        // means something.
        QCOMPARE(probe.Probe(QStringLiteral("127.0.0.1"), FavMac).State, TMachineState::Up);
        // The cancel lasts: rounds begun afterwards send nothing either. With nothing sent the
        // state is Unknown and not Down, as in the last row of decide_data.
        probe.Cancel();
        const TProbeEvidence evidence = probe.Gather(QStringLiteral("127.0.0.1"));
        QVERIFY(!evidence.Sent);
        QCOMPARE(probe.Probe(QStringLiteral("127.0.0.1"), FavMac).State, TMachineState::Unknown);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMachineProbe)
#include "test_MachineProbe.moc"
