/*
 * Tests when a favourite's name counts as taken, through a started TWakeSession. Each test writes
 * Favourites.ini into the shared temporary folder, lets Startup load it, and then asks
 * IsFavouriteNameTaken, which answers with a bool, and CheckFavouriteName, which throws for a
 * taken name. The folder lives as long as the test object, so the file has to be written before
 * each session starts, or the session would load what an earlier row left there.
 */
#include "core/session/WakeSession.h"

#include "ExpectException.h"
#include "RecordingView.h"
#include "TestFiles.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Two favourites whose names differ only in ASCII case would share one
// section of the favourites file, so the session refuses the second name.
class TestFavouriteName : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void checkFavouriteName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("editing"); // index of the favourite being edited, -1 for a new one
        QTest::addColumn<bool>("taken");
        QTest::newRow("new, free name") << "Laptop" << -1 << false;
        QTest::newRow("new, same name") << "Office" << -1 << true;
        QTest::newRow("new, other ASCII case") << "oFFICE" << -1 << true;
        // Only A to Z are folded: "BÜRO" and "Büro" still differ in Ü and ü, so they count as two
        // names.
        QTest::newRow("non-ASCII letters are not folded") << "BÜRO" << -1 << false;
        QTest::newRow("non-ASCII, same spelling") << "Büro" << -1 << true;
        QTest::newRow("trailing blank is another name") << "Office " << -1 << false;
        // Index 1 is Office, the second section. The edited favourite is left out of the
        // comparison, or saving it under its own name would be refused.
        QTest::newRow("editing keeps its own name") << "Office" << 1 << false;
        QTest::newRow("editing changes its own case") << "OFFICE" << 1 << false;
        QTest::newRow("editing takes another's name") << "Büro" << 1 << true;
        // Only the b differs from "Büro", and it is ASCII, so this folds to the name at index 0.
        QTest::newRow("editing takes another's name, ASCII case") << "büro" << 1 << true;
        QTest::newRow("editing, other case of a non-ASCII letter") << "BÜRO" << 1 << false;
    }
    void checkFavouriteName()
    {
        QFETCH(QString, name);
        QFETCH(int, editing);
        QFETCH(bool, taken);
        WriteFile(FDir.filePath(QStringLiteral("Favourites.ini")),
                  "[Büro]\nMAC=00:00:00:00:00:01\n[Office]\nMAC=00:00:00:00:00:02\n");
        TNullView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{QStringLiteral("rouzel")}));
        QCOMPARE(session.Favourites()->Count(), 2);
        const TRouzelFavouriteItem* item = editing < 0 ? nullptr : &(*session.Favourites())[editing];
        // The rows with editing 1 rely on Office standing at this index; another order would turn
        // their expectations round.
        QCOMPARE((*session.Favourites())[1].Name(), QStringLiteral("Office"));
        QCOMPARE(session.IsFavouriteNameTaken(name, item), taken);
        if (taken) {
            VERIFY_THROWS_MESSAGE(ERouzelFavouriteException,
                                  QStringLiteral("A favourite with this name already exists!"),
                                  session.CheckFavouriteName(name, item));
        } else {
            // An exception escaping here fails the row, so the call needs no check around it.
            session.CheckFavouriteName(name, item);
        }
    }

    // After a load stopped at a faulty section, its name and the later ones stay taken.
    void unreadSectionNamesAreTaken()
    {
        WriteFile(FDir.filePath(QStringLiteral("Favourites.ini")),
                  "[Alpha]\nMAC=00:00:00:00:00:01\n[Broken]\nMAC=zz\n[Charlie]\nMAC=00:00:00:00:00:03\n");
        TNullView view;
        TWakeSession session(view, FDir.path());
        // Startup throws at MAC=zz, yet the session stays usable and keeps Alpha, read before the
        // fault.
        QVERIFY_THROWS_EXCEPTION(ERouzelFavouriteException, session.Startup(TStartPara(QStringList{u"rouzel"_s})));
        QCOMPARE(session.Favourites()->Count(), 1);
        QVERIFY_THROWS_EXCEPTION(ERouzelFavouriteException,
                                 session.CheckFavouriteName(QStringLiteral("broken"), nullptr));
        QVERIFY_THROWS_EXCEPTION(ERouzelFavouriteException,
                                 session.CheckFavouriteName(QStringLiteral("Charlie"), nullptr));
        // A free name still passes, so the stopped load does not block every new name.
        session.CheckFavouriteName(QStringLiteral("Delta"), nullptr);
        QVERIFY(session.IsFavouriteNameTaken(QStringLiteral("broken")));
        QVERIFY(session.IsFavouriteNameTaken(QStringLiteral("Charlie")));
        QVERIFY(!session.IsFavouriteNameTaken(QStringLiteral("Delta")));
    }
};

QTEST_GUILESS_MAIN(TestFavouriteName)
#include "test_FavouriteName.moc"
