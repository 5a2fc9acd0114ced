/*
 * Feeds found machines into their table model and checks what a view gets to see: new and updated
 * rows, the favourite each machine belongs to, and the order by address. Machines are reported one
 * at a time, and the address decides whether a report adds a row or updates one. Favourites come
 * from a separate list that can be set or taken away at any time. Sorting is left to a proxy,
 * which relies on a sort role of the model.
 */
#include "core/machines/FoundMachinesModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QtTest>
#include <sys/socket.h>

namespace {

// The name is empty unless given, which stands for a machine whose name has not been found yet. An
// IPv6 address needs its family passed, since it is not worked out from the text.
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
        // Row 1, although .10 comes before .9 as text: the model itself appends and does not sort.
        QCOMPARE(inserted.at(1).at(1).toInt(), 1);
        // The name a later look-up found.
        model.AddMachine(Machine("10.0.0.9", "02:00:00:00:00:09", "nine.lan"));
        QCOMPARE(inserted.size(), 2);
        // The third report has the address of row 0, so it changes that row and inserts nothing.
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
        // The machines are already in the table, so the spy sees just what setting the list
        // causes.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.SetFavourites(&list);
        // Two rows are there, yet one signal is enough to announce the new marks.
        QCOMPARE(changed.size(), 1);
        // The MACs match although the favourite's has dashes and small letters.
        QCOMPARE(model.index(0, TFoundMachinesModel::ColFavourite).data().toString(), QStringLiteral("Office"));
        // A machine that is no favourite gives an empty text.
        QCOMPARE(model.index(1, TFoundMachinesModel::ColFavourite).data().toString(), QString());
        // Without a list the marks go at once; the rows themselves stay.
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
        // The displayed text would sort character by character, so the proxy has to be pointed at
        // the role meant for comparing.
        sorted.setSortRole(TFoundMachinesModel::SortRole);
        sorted.sort(TFoundMachinesModel::ColAddress);
        QStringList order;
        for (int row = 0; row < sorted.rowCount(); ++row)
            order.append(sorted.index(row, 0).data().toString());
        QCOMPARE(order, (QStringList{QStringLiteral("9.9.9.9"), QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.10"),
                                     QStringLiteral("10.0.1.1"), QStringLiteral("fe80::1")}));
    }
};

QTEST_GUILESS_MAIN(TestFoundMachinesModel)
#include "test_FoundMachinesModel.moc"
