/*
 * Checks two ways of finding favourites by name: the lookup for a command line value, and the
 * selection that has to survive a reload of the list. The lookup folds ASCII case and may give
 * several favourites, while the kept selection needs the exact spelling. Both tests fill lists
 * with Fill(); the second also swaps the list under a TFavouritesModel between Remember() and
 * Row(), the order in which a reload uses them.
 */
#include "core/machines/KeptSelection.h"
#include "core/favourites/NamedFavourites.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Names differing in case alone stay separate favourites, which the lookup rows depend on.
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
        // Holds two spellings of office for the multiple match, and a favourite really called "*",
        // which the star row must return along with the others.
        const QStringList list{u"Office"_s, u"NAS"_s, u"office"_s, u"Büro"_s, u"*"_s};
        QTest::newRow("exact") << list << u"NAS"_s << QStringList{u"NAS"_s};
        QTest::newRow("ASCII case folded, every match in list order")
            << list << u"OFFICE"_s << QStringList{u"Office"_s, u"office"_s};
        // BÜRO and Büro differ in a non-ASCII letter, so they do not match here, although the same
        // pair counts as one name among groups.
        QTest::newRow("non-ASCII letters are not folded") << list << "BÜRO" << QStringList{};
        QTest::newRow("non-ASCII, same spelling") << list << u"Büro"_s << QStringList{u"Büro"_s};
        QTest::newRow("star names all") << list << "*" << list;
        // The star has its meaning only when it is the whole value; "Off*" is taken literally and
        // does not find Office.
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
        const QStringList before{u"Alpha"_s, u"Beta"_s, u"Gamma"_s};
        // Beta goes from the second row to the third, so keeping the row number would select
        // Alpha.
        QTest::newRow("still there, row moved")
            << u"Beta"_s << QStringList{u"Aardvark"_s, u"Alpha"_s, u"Beta"_s, u"Gamma"_s} << u"Beta"_s;
        QTest::newRow("deleted meanwhile") << u"Beta"_s << QStringList{u"Alpha"_s, u"Gamma"_s} << QString();
        // BETA counts as another favourite, so the selection is lost rather than moved to it.
        QTest::newRow("renamed in case only")
            << u"Beta"_s << QStringList{u"Alpha"_s, u"BETA"_s, u"Gamma"_s} << QString();
        QTest::newRow("nothing selected") << QString() << before << QString();
        QTest::newRow("list now empty") << "Alpha" << QStringList{} << QString();
    }
    void selectionKeptAcrossAReload()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, reloaded);
        QFETCH(QString, selectedAfter);
        TRouzelFavouriteList list;
        Fill(list, {u"Alpha"_s, u"Beta"_s, u"Gamma"_s});
        TFavouritesModel model;
        model.SetList(&list);
        TKeptSelection kept;
        // A null name stands for no selection and is passed on as a null pointer.
        kept.Remember(selected.isNull() ? nullptr : &list[list.IndexOfExactName(selected)]);
        // The reload gives new favourites; the remembered one is gone from memory.
        TRouzelFavouriteList next;
        Fill(next, reloaded);
        // The model gets the new list before the old one is cleared, so it is not left on deleted
        // favourites. Row() is asked after that, when the pointer given to Remember() is dangling
        // and must not be followed.
        model.SetList(&next);
        list.Clear();
        const int row = kept.Row(model);
        // Null, not empty, marks the rows that expect no selection, for which Row() gives -1.
        if (selectedAfter.isNull()) {
            QCOMPARE(row, -1);
        } else {
            // QVERIFY leaves the test on failure, so Favourite() below is not called with -1.
            QVERIFY(row >= 0);
            QCOMPARE(model.Favourite(row)->Name(), selectedAfter);
        }
    }
};

QTEST_GUILESS_MAIN(TestNamedFavourites)
#include "test_NamedFavourites.moc"
