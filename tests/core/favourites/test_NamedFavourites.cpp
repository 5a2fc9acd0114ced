#include "core/favourites/KeptSelection.h"
#include "core/favourites/NamedFavourites.h"

#include <QtTest>

namespace {

void Fill(TRouzelFavouriteList& aList, const QStringList& aNames)
{
    aList.Clear();
    for (const QString& name : aNames) {
        auto item = std::make_unique<TRouzelFavouriteItem>(name);
        item->SetMAC(QStringLiteral("00:00:00:00:00:01"));
        aList.Add(std::move(item));
    }
}

QStringList Names(const QList<const TRouzelFavouriteItem*>& aItems)
{
    QStringList names;
    for (const TRouzelFavouriteItem* item : aItems)
        names.append(item->Name());
    return names;
}

} // namespace

// Which favourites a -fav value names, and which row stays selected when the
// list is read again.
class TestNamedFavourites : public QObject
{
    Q_OBJECT

private slots:
    void favouritesNamed_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("named");
        const QStringList list{"Office", "NAS", "office", "Büro", "*"};
        QTest::newRow("exact") << list << "NAS" << QStringList{"NAS"};
        QTest::newRow("ASCII case folded, every match in list order")
            << list << "OFFICE" << QStringList{"Office", "office"};
        QTest::newRow("non-ASCII letters are not folded") << list << "BÜRO" << QStringList{};
        QTest::newRow("non-ASCII, same spelling") << list << "Büro" << QStringList{"Büro"};
        QTest::newRow("star names all") << list << "*" << list;
        QTest::newRow("no pattern beyond the lone star") << list << "Off*" << QStringList{};
        QTest::newRow("blanks count") << list << " NAS" << QStringList{};
        QTest::newRow("none matches") << list << "Laptop" << QStringList{};
        QTest::newRow("empty list, star") << QStringList{} << "*" << QStringList{};
    }
    void favouritesNamed()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, value);
        QFETCH(QStringList, named);
        TRouzelFavouriteList favourites;
        Fill(favourites, list);
        const QList<const TRouzelFavouriteItem*> found = FavouritesNamed(favourites, value);
        QCOMPARE(Names(found), named);
        // The list's own favourites, not copies.
        for (const TRouzelFavouriteItem* item : found)
            QVERIFY(favourites.IndexOf(item) >= 0);
    }

    void selectionKeptAcrossAReload_data()
    {
        QTest::addColumn<QString>("selected"); // null: nothing selected
        QTest::addColumn<QStringList>("reloaded");
        QTest::addColumn<QString>("selectedAfter"); // null: no row
        const QStringList before{"Alpha", "Beta", "Gamma"};
        QTest::newRow("still there, row moved")
            << "Beta" << QStringList{"Aardvark", "Alpha", "Beta", "Gamma"} << "Beta";
        QTest::newRow("deleted meanwhile") << "Beta" << QStringList{"Alpha", "Gamma"} << QString();
        QTest::newRow("renamed in case only") << "Beta" << QStringList{"Alpha", "BETA", "Gamma"} << QString();
        QTest::newRow("nothing selected") << QString() << before << QString();
        QTest::newRow("list now empty") << "Alpha" << QStringList{} << QString();
    }
    void selectionKeptAcrossAReload()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, reloaded);
        QFETCH(QString, selectedAfter);
        TRouzelFavouriteList list;
        Fill(list, {"Alpha", "Beta", "Gamma"});
        TFavouritesModel model;
        model.SetList(&list);
        TKeptSelection kept;
        kept.Remember(selected.isNull() ? nullptr : &list[list.IndexOfExactName(selected)]);
        // The reload gives new favourites; the remembered one is gone from memory.
        TRouzelFavouriteList next;
        Fill(next, reloaded);
        model.SetList(&next);
        list.Clear();
        const int row = kept.Row(model);
        if (selectedAfter.isNull()) {
            QCOMPARE(row, -1);
        } else {
            QVERIFY(row >= 0);
            QCOMPARE(model.Favourite(row)->Name(), selectedAfter);
        }
    }
};

QTEST_GUILESS_MAIN(TestNamedFavourites)
#include "test_NamedFavourites.moc"
