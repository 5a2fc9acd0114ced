/*
 * Checks how group names are collected from favourites, looked up, turned into text and back, and
 * completed while typing. Fill() builds a list from short strings, the function under test runs on
 * it, and the result is compared with the row's expected column. The rows pin down that names
 * match whole and without regard to case, non-ASCII letters included, and that the first spelling
 * met is the one shown.
 */
#include "core/favourites/FavouriteGroups.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// "name:group,group" per favourite.
void Fill(TRouzelFavouriteList& aList, const QStringList& aFavourites)
{
    // Cleared first, so the list holds exactly the favourites given.
    aList.Clear();
    for (const QString& favourite : aFavourites) {
        // The part before the first colon is the name and the rest is the group text: "A:office,
        // Lab" gives A with office and Lab. Without a colon, as in "B", the group text is empty.
        auto item = std::make_unique<TRouzelFavouriteItem>(favourite.section(u':', 0, 0));
        item->SetMAC(QStringLiteral("00:00:00:00:00:01"));
        item->SetGroups(GroupsOfText(favourite.section(u':', 1)));
        aList.Add(std::move(item));
    }
}

// Reads through the pointers, so the list that owns the favourites must still be alive.
QStringList Names(const QList<const TRouzelFavouriteItem*>& aItems)
{
    QStringList names;
    for (const TRouzelFavouriteItem* item : aItems)
        names.append(item->Name());
    return names;
}

} // namespace

// The groups a list holds and the favourites a group name stands for.
class TestFavouriteGroups : public QObject
{
    Q_OBJECT

private slots:
    // The default locale belongs to the whole process, so it is set before each test and put back
    // to the system's afterwards.
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void groups_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("none") << QStringList{u"A:"_s, u"B"_s} << QStringList{};
        // Lab comes from A and office from A, as both are met before the spellings in B and C. A
        // sort by character code would put Lab and Zoo ahead of basement.
        QTest::newRow("each once, sorted without case")
            << QStringList{u"A:office, Lab"_s, u"B:lab,basement"_s, u"C:Zoo,Office"_s}
            << QStringList{u"basement"_s, u"Lab"_s, u"office"_s, u"Zoo"_s};
        QTest::newRow("the first spelling stands") << QStringList{u"A:LAB"_s, u"B:lab"_s} << QStringList{u"LAB"_s};
        QTest::newRow("non-ASCII folded too")
            << QStringList{u"A:Zoo"_s, u"B:Büro"_s, u"C:BÜRO"_s} << QStringList{u"Büro"_s, u"Zoo"_s};
        QTest::newRow("empty list") << QStringList{} << QStringList{};
    }
    void groups()
    {
        QFETCH(QStringList, list);
        TRouzelFavouriteList favourites;
        Fill(favourites, list);
        // QTEST compares with the column named here, so that column needs no QFETCH of its own.
        QTEST(FavouriteGroups(favourites), "groups");
    }

    void inGroup_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("exact") << u"lab"_s << QStringList{u"Alpha"_s, u"Gamma"_s};
        QTest::newRow("any case") << u"LAB"_s << QStringList{u"Alpha"_s, u"Gamma"_s};
        QTest::newRow("blanks around") << u" Office "_s << QStringList{u"Beta"_s, u"Gamma"_s};
        QTest::newRow("non-ASCII case") << u"büro"_s << QStringList{u"Delta"_s};
        // The group name must match whole; "la" is merely the start of lab.
        QTest::newRow("no part of a name") << u"la"_s << QStringList{};
        QTest::newRow("unknown") << u"attic"_s << QStringList{};
        QTest::newRow("empty") << u""_s << QStringList{};
        // Alpha is in the list as a favourite but is no group, so looking among the favourites'
        // names would fail here.
        QTest::newRow("not a favourite's name") << u"Alpha"_s << QStringList{};
    }
    void inGroup()
    {
        QFETCH(QString, group);
        TRouzelFavouriteList favourites;
        Fill(favourites, {u"Alpha:lab"_s, u"Beta:office"_s, u"Gamma:Office,Lab"_s, u"Delta:BÜRO"_s, u"Epsilon"_s});
        QTEST(Names(FavouritesInGroup(favourites, group)), "members");
    }

    // The dialog's field: names parted by commas, blanks and empty parts dropped
    // when the favourite takes them.
    void groupsText()
    {
        TRouzelFavouriteItem item(u"A"_s);
        // Four parts go in: the empty one is dropped, and LAB goes because lab is already there,
        // which leaves lab and Office.
        item.SetGroups(GroupsOfText(u" lab ,, Office ,LAB"_s));
        QCOMPARE(item.Groups(), (QStringList{u"lab"_s, u"Office"_s}));
        QCOMPARE(GroupsText(item.Groups()), u"lab, Office"_s);
        // The joined text splits into the same number of parts again, so showing and rereading the
        // field adds no group.
        QCOMPARE(GroupsOfText(GroupsText(item.Groups())).size(), 2);
        QCOMPARE(GroupsText({}), QString());
    }

    // The dialog's completer offers the whole field as it would read with
    // each group that fits the part being typed.
    void completions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("completions");
        QTest::newRow("empty field: every group") << u""_s << QStringList{u"basement"_s, u"Lab"_s, u"office"_s};
        QTest::newRow("first part, any case") << u"LA"_s << QStringList{u"Lab"_s};
        // Just the last part is replaced; the two blanks before it stay as typed.
        QTest::newRow("after a comma, blanks kept") << u"Lab,  o"_s << QStringList{u"Lab,  office"_s};
        // The part after the last comma is empty and so fits every group, but lab and office are
        // already named, which leaves basement. No blank is put in after the comma.
        QTest::newRow("groups named before are not offered again")
            << u"lab, office,"_s << QStringList{u"lab, office,basement"_s};
        QTest::newRow("nothing fits") << u"Lab, x"_s << QStringList{};
    }
    void completions()
    {
        QFETCH(QString, text);
        QTEST(GroupCompletions(text, {u"basement"_s, u"Lab"_s, u"office"_s}), "completions");
    }
};

QTEST_APPLESS_MAIN(TestFavouriteGroups)
#include "test_FavouriteGroups.moc"
