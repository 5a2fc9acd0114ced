/*
 * Turns found machines into new favourites and checks the name each one gets and which machines
 * are left out. One test is driven by a table: its rows give host names, names in use and expected
 * names, from which the test builds the machines and the name check it passes in. The other adds a
 * look-up by MAC in a real favourites list and a list that collects the skipped machines, then
 * compares both results.
 */
#include "core/machines/FavouritesForMachines.h"

#include <QtTest>
#include <sys/socket.h>

class TestFavouritesForMachines : public QObject
{
    Q_OBJECT

private slots:
    void newFavourites_data()
    {
        QTest::addColumn<QStringList>("names"); // host names of the machines, in order
        QTest::addColumn<QStringList>("taken"); // names the favourites have already
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("host name, first label")
            << QStringList{QStringLiteral("office.lan")} << QStringList() << QStringList{QStringLiteral("office")};
        QTest::newRow("no name: the address")
            << QStringList{QString()} << QStringList() << QStringList{QStringLiteral("10.0.0.1")};
        QTest::newRow("taken, in any ASCII case")
            << QStringList{QStringLiteral("office.lan")} << QStringList{QStringLiteral("OFFICE")}
            << QStringList{QStringLiteral("office (2)")};
        // The counter skips both taken names and those given earlier in the same call. The first
        // machine gets "pc"; for the second "pc" is used up and "pc (2)" is taken, so it gets "pc
        // (3)"; "PC" differs from "pc" in case alone and ends as "PC (4)", in its own spelling.
        QTest::newRow("two machines of one name")
            << QStringList{QStringLiteral("pc.a"), QStringLiteral("pc.b"), QStringLiteral("PC")}
            << QStringList{QStringLiteral("pc (2)")}
            << QStringList{QStringLiteral("pc"), QStringLiteral("pc (3)"), QStringLiteral("PC (4)")};
    }
    void newFavourites()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, taken);
        QFETCH(QStringList, expected);
        QList<TFoundMachine> machines;
        // Each machine has its own MAC, so none counts as a repeat of an earlier one and the
        // result stays as long as the input. The pattern has room for one digit: a tenth name in a
        // row would make a malformed MAC.
        for (int i = 0; i < names.size(); ++i)
            machines.append(TFoundMachine{QStringLiteral("10.0.0.%1").arg(i + 1),
                                          QStringLiteral("02:00:00:00:00:0%1").arg(i + 1), names[i], QString(),
                                          AF_INET});
        const auto isTaken = [&taken](const QString& aName) {
            return std::any_of(taken.begin(), taken.end(),
                               [&aName](const QString& t) { return t.compare(aName, Qt::CaseInsensitive) == 0; });
        };
        const auto favourites = FavouritesForMachines(machines, isTaken);
        // A failed QCOMPARE leaves the test function, so the indexing below never runs past a list
        // that came out too short.
        QCOMPARE(int(favourites.size()), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(favourites[size_t(i)]->Name(), expected[i]);
            QCOMPARE(favourites[size_t(i)]->MAC(), machines[i].Mac);
            QCOMPARE(favourites[size_t(i)]->Address(), machines[i].Address);
        }
    }

    // A machine whose MAC is a favourite's (in any notation), or an earlier
    // chosen machine's, becomes no second favourite and is named instead.
    void knownMachinesAreSkipped()
    {
        TRouzelFavouriteList list;
        auto alpha = std::make_unique<TRouzelFavouriteItem>(QStringLiteral("alpha"));
        alpha->SetMAC(QStringLiteral("02-00-00-00-00-0a"));
        list.Add(std::move(alpha));
        // The first machine has the MAC of "alpha" in another notation, and the third repeats that
        // of the second at an IPv6 address.
        const QList<TFoundMachine> machines{{QStringLiteral("10.0.0.3"), QStringLiteral("02:00:00:00:00:0A"),
                                             QStringLiteral("alpha.lan"), QString(), AF_INET},
                                            {QStringLiteral("10.0.0.4"), QStringLiteral("02:00:00:00:00:14"),
                                             QStringLiteral("beta.lan"), QString(), AF_INET},
                                            {QStringLiteral("fe80::14"), QStringLiteral("02:00:00:00:00:14"),
                                             QStringLiteral("beta.lan"), QString(), AF_INET6}};
        QStringList skipped;
        // The empty second argument stands for the name check, so here no name counts as taken
        // from outside.
        const auto favourites = FavouritesForMachines(
            machines, {}, [&list](const QString& aMac) { return FavouriteOfMac(&list, aMac); }, &skipped);
        QCOMPARE(int(favourites.size()), 1);
        QCOMPARE(favourites[0]->Name(), QStringLiteral("beta"));
        // A skipped machine is listed as its address with the favourite's name in brackets. For
        // the third machine that is "beta", which is not in the list but was made earlier in this
        // same call.
        QCOMPARE(skipped, (QStringList{QStringLiteral("10.0.0.3 (alpha)"), QStringLiteral("fe80::14 (beta)")}));
        // An unknown MAC and a null list both give an empty name, so a caller can test for that
        // alone.
        QCOMPARE(FavouriteOfMac(&list, QStringLiteral("02:00:00:00:00:0B")), QString());
        QCOMPARE(FavouriteOfMac(nullptr, QStringLiteral("02:00:00:00:00:0A")), QString());
    }
};

QTEST_GUILESS_MAIN(TestFavouritesForMachines)
#include "test_FavouritesForMachines.moc"
