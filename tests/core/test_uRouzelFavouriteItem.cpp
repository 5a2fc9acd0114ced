/*
 * Checks a favourite's default values, the rules for its MAC address and its copying. SetMAC takes
 * 17 characters, hexadecimal pairs with ':' or '-' between them, even mixed, and stores the text
 * unchanged; the texts in the rejected rows throw ERouzelFavouriteException. The length message is
 * expected for texts that are not 17 characters long, the wrong-characters message for the others.
 */
#include "core/uRouzelFavourite.h"

#include <QtTest>

class TestFavouriteItem : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const TRouzelFavouriteItem item;
        QCOMPARE(item.Name(), QString());
        QCOMPARE(item.MAC(), QStringLiteral("00:00:00:00:00:00"));
        QVERIFY(!item.SendOnStart());
        QVERIFY(!item.SendOnSchedule());
        QCOMPARE(item.Schedule(), 0.0);
        QCOMPARE(TRouzelFavouriteItem(QStringLiteral("Office")).Name(), QStringLiteral("Office"));
    }

    void accepted_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::newRow("mixed case") << "00:1A:2b:3C:4d:5E";
        QTest::newRow("hyphens") << "00-1a-2b-3c-4d-5e";
        QTest::newRow("mixed separators") << "00:1a-2b:3c-4d:5e";
    }
    void accepted()
    {
        QFETCH(QString, mac);
        TRouzelFavouriteItem item;
        item.SetMAC(mac);
        QCOMPARE(item.MAC(), mac);  // stored exactly as given
    }

    void rejected_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("message");
        const QString length = QStringLiteral("MAC address must contain 17 characters!");
        const QString wrong = QStringLiteral("MAC address contains wrong characters!");
        QTest::newRow("empty") << "" << length;
        QTest::newRow("16") << "00:11:22:33:44:5" << length;
        QTest::newRow("18") << "00:11:22:33:44:555" << length;
        QTest::newRow("G") << "00:1G:2B:3C:4D:5E" << wrong;
        QTest::newRow("empty mask") << "  :  :  :  :  :  " << wrong;
        // 17 legal characters, but a separator is wanted at index 2 and the digit 1 stands there:
        // the places count, not just the character set.
        QTest::newRow("shifted separators") << "001:A2B:3C:4D:5E0" << wrong;
        QTest::newRow("full-width digit") << QStringLiteral("00:11:22:33:44:5\uFF15") << wrong;
        QTest::newRow("latin-1 letter") << QStringLiteral("00:11:22:33:44:5\u00E9") << wrong;
        QTest::newRow("dot separator") << "00.11.22.33.44.55" << wrong;
    }
    void rejected()
    {
        QFETCH(QString, mac);
        QFETCH(QString, message);
        TRouzelFavouriteItem item;
        // A valid address goes in first, so that the last check can tell a refused SetMAC that
        // keeps the old value from one that clears or half writes it.
        item.SetMAC(QStringLiteral("AA:BB:CC:DD:EE:FF"));
        try {
            item.SetMAC(mac);
            QFAIL("no exception");
        } catch (const ERouzelFavouriteException& e) {
            QCOMPARE(e.Message(), message);
        }
        QCOMPARE(item.MAC(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
    }

    void copyFrom()
    {
        TRouzelFavouriteItem source(QStringLiteral("Office"));
        source.SetMAC(QStringLiteral("00-11-22-33-44-55"));
        source.SetSendOnStart(true);
        source.SetSchedule(0.5);
        TRouzelFavouriteItem target;
        target.CopyFrom(source);
        QCOMPARE(target.Name(), source.Name());
        QCOMPARE(target.MAC(), source.MAC());
        QCOMPARE(target.SendOnStart(), true);
        // Not set in the source: the copy must not turn one flag into the other.
        QCOMPARE(target.SendOnSchedule(), false);
        QCOMPARE(target.Schedule(), 0.5);
    }
};

QTEST_APPLESS_MAIN(TestFavouriteItem)
#include "test_uRouzelFavouriteItem.moc"
