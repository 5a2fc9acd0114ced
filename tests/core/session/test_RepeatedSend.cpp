#include "core/session/RepeatedSend.h"
#include "core/session/WakeSession.h"
#include "platform/system/Exception.h"

#include "RecordingView.h"
#include "SessionFolder.h"
#include "UdpReceiver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// What an injected sender saw: each packet, where it went, and when.
struct TSent
{
    QByteArray Packet;
    QString Host;
    qint64 AtMs;
};

// A QCoreApplication for one test: the later packets then go from a timer,
// as in a window.
struct TEventLoop
{
    int Argc = 1;
    char Name[8] = "test";
    char* Argv[2] = {Name, nullptr};
    QCoreApplication App{Argc, Argv};
};

} // namespace

// The later packets of a repeated wake: how many, how far apart, sent by a
// timer where there is an event loop and before the end where there is none.
class TestRepeatedSend : public QObject, protected TSessionFolder
{
    Q_OBJECT

    QElapsedTimer FClock;
    QList<TSent> FSent;
    QString FFailHost;  // the sender raises once for this host,
    int FFailAfter = 0; // after this many packets to it

    TRepeatedSends::TSender Sender()
    {
        return [this](const QByteArray& aPacket, const TPacketWay& aWay) {
            if (aWay.Host == FFailHost && Times(aWay.Host).size() == FFailAfter) {
                FFailHost.clear();
                throw Exception(u"refused"_s);
            }
            FSent.append(TSent{aPacket, aWay.Host, FClock.elapsed()});
        };
    }
    QList<qint64> Times(const QString& aHost) const
    {
        QList<qint64> times;
        for (const TSent& sent : FSent)
            if (sent.Host == aHost)
                times.append(sent.AtMs);
        return times;
    }

private slots:
    void init()
    {
        ResetFolder();
        FSent.clear();
        FFailHost.clear();
        FClock.start();
    }

    // Without an event loop nothing leaves before Drain, which returns once
    // the last has; two wakes' packets keep their own spacing side by side.
    void drainSendsEachAtItsTime()
    {
        QVERIFY(!QCoreApplication::instance());
        TRepeatedSends repeats(Sender());
        repeats.Add("a", {TPacketWay{u"one"_s, 9, {}}}, 3, 60, {});
        repeats.Add("b", {TPacketWay{u"two"_s, 9, {}}, TPacketWay{u"three"_s, 7, {}}}, 1, 0, {});
        repeats.Add("c", {TPacketWay{u"none"_s, 9, {}}}, 0, 60, {});
        QCOMPARE(FSent.size(), 0);
        QCOMPARE(repeats.Pending(), 2);
        repeats.Drain();
        QCOMPARE(repeats.Pending(), 0);
        QCOMPARE(Times(u"one"_s).size(), 3);
        QCOMPARE(Times(u"two"_s).size(), 1);
        QCOMPARE(Times(u"three"_s).size(), 1);
        QCOMPARE(Times(u"none"_s).size(), 0);
        const QList<qint64> one = Times(u"one"_s);
        // The first later packet an interval after the first packet, the rest an interval apart.
        QVERIFY2(one[0] >= 58, qPrintable(QString::number(one[0])));
        for (qsizetype i = 1; i < one.size(); ++i)
            QVERIFY2(one[i] - one[i - 1] >= 58, qPrintable(QString::number(one[i] - one[i - 1])));
        QVERIFY(one.last() < 30000); // did not hang
        QCOMPARE(FSent.first().Packet, QByteArray("b"));
    }

    // A send that fails ends its wake's packets and is told once; the other
    // wakes go on.
    void failureEndsItsWake()
    {
        TRepeatedSends repeats(Sender());
        QStringList failures;
        repeats.Add("a", {TPacketWay{u"one"_s, 9, {}}}, 4, 10,
                    [&failures](const QString& aError) { failures.append(u"a: "_s + aError); });
        repeats.Add("b", {TPacketWay{u"two"_s, 9, {}}}, 3, 15,
                    [&failures](const QString& aError) { failures.append(u"b: "_s + aError); });
        FFailHost = u"one"_s; // a's second later packet
        FFailAfter = 1;
        repeats.Drain();
        QCOMPARE(failures, QStringList{u"a: refused"_s});
        QCOMPARE(Times(u"one"_s).size(), 1);
        QCOMPARE(Times(u"two"_s).size(), 3);
    }

    // With an event loop Add returns at once; the timer sends the rest, and
    // Drain leaves them to it.
    void timerSendsWithoutBlocking()
    {
        TEventLoop loop;
        TRepeatedSends repeats(Sender());
        repeats.Add("a", {TPacketWay{u"one"_s, 9, {}}}, 3, 50, {});
        repeats.Drain();
        QCOMPARE(FSent.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(FSent.size(), 3, 30000);
        const QList<qint64> one = Times(u"one"_s);
        for (qsizetype i = 1; i < one.size(); ++i)
            QVERIFY2(one[i] - one[i - 1] >= 48, qPrintable(QString::number(one[i] - one[i - 1])));
        QCOMPARE(repeats.Pending(), 0);
    }

    // A session's wake: the settings' count, a favourite's own, the command
    // line's; every packet the same bytes; the status told once with the count.
    void sessionSendsTheCount_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("favourite"); // keys of the favourite "Lab"; empty: -mac
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("count");
        const QStringList mac{u"-silent"_s, u"-mac"_s, u"00:11:22:33:44:55"_s};
        const QStringList fav{u"-silent"_s, u"-fav"_s, u"Lab"_s};
        QTest::newRow("one by default") << QByteArray() << QByteArray() << mac << 1;
        QTest::newRow("the settings' count") << QByteArray("repeat=3\nrepeatInterval=20\n") << QByteArray() << mac << 3;
        QTest::newRow("a favourite's own count wins")
            << QByteArray("repeat=3\nrepeatInterval=0\n") << QByteArray("Repeat=2\n") << fav << 2;
        QTest::newRow("a favourite without one takes the settings'")
            << QByteArray("repeat=4\nrepeatInterval=0\n") << QByteArray("Groups=lab\n") << fav << 4;
        QTest::newRow("-repeat and -interval")
            << QByteArray() << QByteArray() << mac + QStringList{u"-repeat"_s, u"5"_s, u"-interval"_s, u"10"_s} << 5;
        QTest::newRow("-repeat 1 over the settings")
            << QByteArray("repeat=3\n") << QByteArray() << mac + QStringList{u"-repeat"_s, u"1"_s} << 1;
        QTest::newRow("a group") << QByteArray("repeat=2\nrepeatInterval=0\n") << QByteArray("Groups=lab\n")
                                 << QStringList{u"-silent"_s, u"-group"_s, u"LAB"_s} << 2;
    }
    void sessionSendsTheCount()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, favourite);
        QFETCH(QStringList, arguments);
        QFETCH(int, count);
        PointAtReceiver(settings);
        WriteFile("Favourites.ini", "[Lab]\nMAC=00:11:22:33:44:55\n" + favourite);
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s} + arguments));
        QVERIFY(session.SendErrors().isEmpty());
        // All sent when the start-up returns: a silent run may end now.
        QCOMPARE(FReceiver.Receive(50), QList<QByteArray>(count, ExpectedPacket(MacBytes(u"00:11:22:33:44:55"_s))));
        const QString sent = count == 1 ? u"Packet sent to 00:11:22:33:44:55"_s
                                        : u"Packet sent to 00:11:22:33:44:55 (%1 packets)"_s.arg(count);
        QCOMPARE(view.Statuses, QStringList{sent});
        // The command line's values were for its own wakes only.
        QCOMPARE(session.Config()->Repeat(), TConfig(session.SettingsFileName()).Repeat());
    }

    // In a window the start-up returns after the first packet; the event
    // loop sends the others.
    void sessionWithEventLoop()
    {
        TEventLoop loop;
        PointAtReceiver("repeat=3\nrepeatInterval=100\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-mac"_s, u"00:11:22:33:44:55"_s}));
        QCOMPARE(FReceiver.Receive(0).size(), 1);
        QList<QByteArray> later;
        QTRY_VERIFY_WITH_TIMEOUT((later += FReceiver.Receive(0), later.size() == 2), 30000);
        QCOMPARE(later, QList<QByteArray>(2, ExpectedPacket(MacBytes(u"00:11:22:33:44:55"_s))));
        QCOMPARE(view.Statuses, QStringList{u"Packet sent to 00:11:22:33:44:55 (3 packets)"_s});
    }
};

QTEST_APPLESS_MAIN(TestRepeatedSend)
#include "test_RepeatedSend.moc"
