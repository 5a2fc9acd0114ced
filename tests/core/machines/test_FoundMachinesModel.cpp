#include "core/machines/FoundMachinesModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QtTest>
#include <sys/socket.h>

namespace {

TFoundMachine Machine(const char* aAddress, const char* aMac, const char* aName = "", int aFamily = AF_INET)
{
    return TFoundMachine{QString::fromLatin1(aAddress), QString::fromLatin1(aMac), QString::fromLatin1(aName),
                         QString(), aFamily};
}

} // namespace

class TestFoundMachinesModel : public QObject
{
    Q_OBJECT

private slots:
    // Rows arrive one by one; a second report of an address updates its row.
    void rowsArriveAndUpdate()
    {
        TFoundMachinesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.AddMachine(Machine("10.0.0.9", "02:00:00:00:00:09"));
        model.AddMachine(Machine("10.0.0.10", "02:00:00:00:00:10"));
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 1);
        // The name a later look-up found.
        model.AddMachine(Machine("10.0.0.9", "02:00:00:00:00:09", "nine.lan"));
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, TFoundMachinesModel::ColName).data().toString(), QStringLiteral("nine.lan"));
        // A report without a name keeps the one found before.
        model.AddMachine(Machine("10.0.0.9", "02:00:00:00:00:09"));
        QCOMPARE(model.index(0, TFoundMachinesModel::ColName).data().toString(), QStringLiteral("nine.lan"));
        QCOMPARE(model.index(1, TFoundMachinesModel::ColMac).data().toString(), QStringLiteral("02:00:00:00:00:10"));
        model.Clear();
        QCOMPARE(model.rowCount(), 0);
    }

    void favouritesAreMarked()
    {
        TFoundMachinesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.AddMachine(Machine("10.0.0.5", "02:00:00:00:00:AB"));
        model.AddMachine(Machine("10.0.0.6", "02:00:00:00:00:CD"));
        TRouzelFavouriteList list;
        auto office = std::make_unique<TRouzelFavouriteItem>(QStringLiteral("Office"));
        office->SetMAC(QStringLiteral("02-00-00-00-00-ab")); // the file allows either form
        list.Add(std::move(office));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.SetFavourites(&list);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.index(0, TFoundMachinesModel::ColFavourite).data().toString(), QStringLiteral("Office"));
        QCOMPARE(model.index(1, TFoundMachinesModel::ColFavourite).data().toString(), QString());
        model.SetFavourites(nullptr);
        QCOMPARE(model.FavouriteName(0), QString());
    }

    // Through a sorting proxy, as the dialog shows them: by number, IPv4 first.
    void sortsAddressesByNumber()
    {
        TFoundMachinesModel model;
        for (const char* address : {"10.0.0.10", "10.0.0.9", "10.0.1.1", "9.9.9.9"})
            model.AddMachine(Machine(address, "02:00:00:00:00:01"));
        model.AddMachine(Machine("fe80::1", "02:00:00:00:00:02", "", AF_INET6));
        QSortFilterProxyModel sorted;
        sorted.setSourceModel(&model);
        sorted.setSortRole(TFoundMachinesModel::SortRole);
        sorted.sort(TFoundMachinesModel::ColAddress);
        QStringList order;
        for (int row = 0; row < sorted.rowCount(); ++row)
            order.append(sorted.index(row, 0).data().toString());
        QCOMPARE(order, (QStringList{QStringLiteral("9.9.9.9"), QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.10"),
                                     QStringLiteral("10.0.1.1"), QStringLiteral("fe80::1")}));
    }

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
        for (int i = 0; i < names.size(); ++i)
            machines.append(TFoundMachine{QStringLiteral("10.0.0.%1").arg(i + 1),
                                          QStringLiteral("02:00:00:00:00:0%1").arg(i + 1), names[i], QString(),
                                          AF_INET});
        const auto isTaken = [&taken](const QString& aName) {
            return std::any_of(taken.begin(), taken.end(),
                               [&aName](const QString& t) { return t.compare(aName, Qt::CaseInsensitive) == 0; });
        };
        const auto favourites = FavouritesForMachines(machines, isTaken);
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
        const QList<TFoundMachine> machines{{QStringLiteral("10.0.0.3"), QStringLiteral("02:00:00:00:00:0A"),
                                             QStringLiteral("alpha.lan"), QString(), AF_INET},
                                            {QStringLiteral("10.0.0.4"), QStringLiteral("02:00:00:00:00:14"),
                                             QStringLiteral("beta.lan"), QString(), AF_INET},
                                            {QStringLiteral("fe80::14"), QStringLiteral("02:00:00:00:00:14"),
                                             QStringLiteral("beta.lan"), QString(), AF_INET6}};
        QStringList skipped;
        const auto favourites = FavouritesForMachines(
            machines, {}, [&list](const QString& aMac) { return FavouriteOfMac(&list, aMac); }, &skipped);
        QCOMPARE(int(favourites.size()), 1);
        QCOMPARE(favourites[0]->Name(), QStringLiteral("beta"));
        QCOMPARE(skipped, (QStringList{QStringLiteral("10.0.0.3 (alpha)"), QStringLiteral("fe80::14 (beta)")}));
        QCOMPARE(FavouriteOfMac(&list, QStringLiteral("02:00:00:00:00:0B")), QString());
        QCOMPARE(FavouriteOfMac(nullptr, QStringLiteral("02:00:00:00:00:0A")), QString());
    }
};

QTEST_GUILESS_MAIN(TestFoundMachinesModel)
#include "test_FoundMachinesModel.moc"
