/*
 * Checks which favourites become targets of a wait and in which order. Start writes a settings
 * file and a favourites file to the test's folder and starts a session from them, with the
 * start-up packets directed to a local UDP receiver. The tests then ask for the targets in two
 * ways: those a window watches, chosen by their address, and those a start woke, chosen by
 * SendOnStart and the command line.
 */
#include "core/machines/WaitTargets.h"
#include "core/session/FavouritesWait.h"
#include "core/session/WakeSession.h"

#include "RecordingView.h"
#include "TestFiles.h"
#include "UdpReceiver.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Reduces targets to their names in the order given, so that one comparison checks the selection,
// the order and the absence of duplicates.
QStringList Names(const QList<TWaitTarget>& aTargets)
{
    QStringList names;
    for (const TWaitTarget& target : aTargets)
        names.append(target.Name);
    return names;
}

} // namespace

// The machines to probe: those a window watches, and those a silent start woke.
class TestWaitTargets : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    // Its port goes into the settings of each session that Start sets up, so default sends stay on
    // this machine.
    TUdpReceiver FReceiver;

    // A session over aFavourites, its start-up sends going to the receiver.
    void Start(TWakeSession& aSession, const QByteArray& aFavourites, const QStringList& aArguments = {})
    {
        // Both files must be in place before Startup, which is what loads them. They are
        // overwritten on each call, since the folder is shared by the tests.
        WriteFile(FDir.filePath(QStringLiteral("settings.ini")),
                  "[settings]\nhost=127.0.0.1\nport=" + QByteArray::number(FReceiver.Port()) + "\n");
        WriteFile(FDir.filePath(QStringLiteral("Favourites.ini")), aFavourites);
        aSession.Startup(TStartPara(QStringList{QStringLiteral("rouzel")} + aArguments));
    }

private slots:
    void init() { FReceiver.Receive(10); }

    // Each target carries what its probe needs, in the favourites' order.
    void targetsCarryTheProbesValues()
    {
        TRouzelFavouriteList list;
        auto first = std::make_unique<TRouzelFavouriteItem>(QStringLiteral("NAS"));
        first->SetMAC(QStringLiteral("00:11:22:33:44:55"));
        first->SetAddress(QStringLiteral("nas.lan"));
        first->SetRelay(QStringLiteral("pi@gateway"));
        auto second = std::make_unique<TRouzelFavouriteItem>(QStringLiteral("Desk"));
        second->SetMAC(QStringLiteral("00:11:22:33:44:66"));
        // Ownership moves into the list. The raw pointers kept here are borrowed, so the list must
        // outlive their use.
        const TRouzelFavouriteItem* nas = list.Add(std::move(first));
        const TRouzelFavouriteItem* desk = list.Add(std::move(second));
        // The list holds NAS first, but the call passes Desk first, and the targets follow the
        // order passed.
        const QList<TWaitTarget> targets = WaitTargetsOf({desk, nas});
        QCOMPARE(targets.size(), 2);
        QCOMPARE(targets[0].Name, QStringLiteral("Desk"));
        QCOMPARE(targets[0].Address, QString());
        QCOMPARE(targets[1].Name, QStringLiteral("NAS"));
        QCOMPARE(targets[1].Address, QStringLiteral("nas.lan"));
        QCOMPARE(targets[1].Mac, QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(targets[1].Relay, QStringLiteral("pi@gateway"));
        QVERIFY(WaitTargetsOf({}).isEmpty());
    }

    // A window watches only the favourites with an address; blanks are none.
    void watchedAreThoseWithAnAddress()
    {
        TNullView view;
        TWakeSession session(view, FDir.path());
        // Nothing is loaded before Startup, and asking for the watched favourites must already
        // work and give none.
        QVERIFY(WatchedTargets(session.Favourites()).isEmpty());
        Start(session, "[Alpha]\nMAC=00:00:00:00:00:01\nAddress=10.0.0.1\n"
                       "[Beta]\nMAC=00:00:00:00:00:02\nAddress=  \n"
                       "[Gamma]\nMAC=00:00:00:00:00:03\n"
                       "[Delta]\nMAC=00:00:00:00:00:04\nAddress=delta.lan\n");
        QCOMPARE(Names(WatchedTargets(session.Favourites())), (QStringList{u"Alpha"_s, u"Delta"_s}));
    }

    // Those sent on start first, then those -fav named, each once; with or
    // without an address (the wait says which it cannot wait for).
    void wokenFavourites_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("woken");
        QTest::newRow("sent on start only") << QStringList{} << QStringList{u"Beta"_s, u"Delta"_s};
        QTest::newRow("-fav adds its own")
            << QStringList{u"-fav"_s, u"alpha"_s} << QStringList{u"Beta"_s, u"Delta"_s, u"Alpha"_s};
        // Names match whatever their case, and Delta, already sent on start, is not listed a
        // second time.
        QTest::newRow("-fav of one sent on start")
            << QStringList{u"-fav"_s, u"DELTA"_s} << QStringList{u"Beta"_s, u"Delta"_s};
        // The start-up favourites keep their place at the front. The star then adds the remaining
        // two in file order: Alpha, Gamma.
        QTest::newRow("-fav * wakes every one once")
            << QStringList{u"-fav"_s, u"*"_s} << QStringList{u"Beta"_s, u"Delta"_s, u"Alpha"_s, u"Gamma"_s};
        QTest::newRow("-fav of none") << QStringList{u"-fav"_s, u"Omega"_s} << QStringList{u"Beta"_s, u"Delta"_s};
        QTest::newRow("-mac is no favourite")
            << QStringList{u"-mac"_s, u"00:00:00:00:00:09"_s} << QStringList{u"Beta"_s, u"Delta"_s};
    }
    void wokenFavourites()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, woken);
        TNullView view;
        TWakeSession session(view, FDir.path());
        Start(session,
              "[Alpha]\nMAC=00:00:00:00:00:01\nAddress=10.0.0.1\n"
              "[Beta]\nMAC=00:00:00:00:00:02\nSendOnStart=1\n"
              "[Delta]\nMAC=00:00:00:00:00:04\nSendOnStart=1\nAddress=delta.lan\n"
              "[Gamma]\nMAC=00:00:00:00:00:03\n",
              arguments);
        // The woken favourites are worked out from the parameters again, so these must be built
        // from the same arguments as those Start gave to the session.
        const TStartPara params(QStringList{QStringLiteral("rouzel")} + arguments);
        const QList<TWaitTarget> targets = WokenFavourites(session, params);
        QCOMPARE(Names(targets), woken);
        // Delta is second in each row. Beta, before it, has no address and is a target all the
        // same.
        QCOMPARE(targets[1].Address, QStringLiteral("delta.lan"));
    }
};

QTEST_GUILESS_MAIN(TestWaitTargets)
#include "test_WaitTargets.moc"
