/*
 * Checks the values a single favourite starts with, accepts, refuses and copies. Text that passes
 * is stored as written, with its case and separators, while a refused value raises
 * ERouzelFavouriteException and leaves the earlier one in place. Tests of refusals therefore set a
 * good value first, try the bad one and read the field again. Most tests take their cases from the
 * _data slot of the same name, and each builds its own items, so they can run in any order.
 */
#include "core/favourites/uRouzelFavourite.h"

#include "ExpectException.h"

#include "platform/text/TimeText.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Every field of a favourite, in the order of the class.
QStringList Fields(const TRouzelFavouriteItem& aItem)
{
    // As text, the fields can be compared in one go, and a mismatch shows the index of the
    // differing field. A port that is not set becomes an empty string, which keeps it apart from
    // port 0, written "0".
    return {aItem.Name(),
            aItem.MAC(),
            QString::number(aItem.SendOnStart()),
            QString::number(aItem.SendOnSchedule()),
            QString::number(aItem.Schedule()),
            aItem.Host(),
            aItem.Port() ? QString::number(*aItem.Port()) : QString(),
            aItem.Password()};
}

} // namespace

class TestFavouriteItem : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const TRouzelFavouriteItem item;
        QCOMPARE(item.Name(), QString());
        // A new favourite has a well-formed MAC of zeros, not an empty one, which SetMAC() would
        // refuse.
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
        // Each separator is judged by itself, so colons and hyphens may be mixed in one address.
        QTest::newRow("mixed separators") << "00:1a-2b:3c-4d:5e";
        QTest::newRow("each letter's case its own") << "fF:eE:dD:cC:bB:aA";
        QTest::newRow("the last separator a hyphen") << "FF:FF:FF:FF:FF-FF";
    }
    void accepted()
    {
        QFETCH(QString, mac);
        TRouzelFavouriteItem item;
        item.SetMAC(mac);
        QCOMPARE(item.MAC(), mac); // stored exactly as given
    }

    void scheduleAsReadersTakeIt_data()
    {
        QTest::addColumn<double>("value");
        // A schedule is a fraction of the day: 07:30:15.250 is 27015250 of 86400000 ms, about
        // 0.31268.
        QTest::newRow("a time's own fraction") << TimeToFraction(QTime(7, 30, 15, 250));
        // About 0.99999999; rounding it up to 1 would turn the end of the day into midnight.
        QTest::newRow("last millisecond") << TimeToFraction(QTime(23, 59, 59, 999));
        QTest::newRow("a day and a half") << 1.5;
        QTest::newRow("before midnight, as a negative") << -0.25;
        QTest::newRow("not a number") << qQNaN();
    }
    void scheduleAsReadersTakeIt()
    {
        // Every reader takes the time of day a schedule stands for.
        QFETCH(double, value);
        TRouzelFavouriteItem item;
        item.SetSchedule(value);
        // Compared as times of day, because a value outside 0 to 1 may be stored as another number
        // that stands for the same time.
        QCOMPARE(FractionToTime(item.Schedule()), FractionToTime(value));
        // Within one day the number itself must come back unchanged. NaN fails this condition, so
        // for it just the time is compared.
        if (value >= 0 && value < 1)
            QCOMPARE(item.Schedule(), value);
    }

    void rejected_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("message");
        // The length message goes with any text that is not 17 characters long; the other one is
        // for text of the right length with a wrong character somewhere.
        const QString length = QStringLiteral("MAC address must contain 17 characters!");
        const QString wrong = QStringLiteral("MAC address contains wrong characters!");
        QTest::newRow("empty") << "" << length;
        QTest::newRow("16") << "00:11:22:33:44:5" << length;
        QTest::newRow("18") << "00:11:22:33:44:555" << length;
        QTest::newRow("G") << "00:1G:2B:3C:4D:5E" << wrong;
        // Twelve blanks and five colons make 17 characters, so an input mask left unfilled passes
        // the length check and fails on the blanks.
        QTest::newRow("empty mask") << "  :  :  :  :  :  " << wrong;
        // Also 17 characters, but the third is a digit where a separator belongs, so each position
        // has to be checked and not just the set of characters.
        QTest::newRow("shifted separators") << "001:A2B:3C:4D:5E0" << wrong;
        // Unicode counts this character as a digit, so a test such as QChar::isDigit() would let
        // it through; ASCII hex digits are required.
        QTest::newRow("full-width digit") << QStringLiteral("00:11:22:33:44:5\uFF15") << wrong;
        QTest::newRow("latin-1 letter") << QStringLiteral("00:11:22:33:44:5\u00E9") << wrong;
        QTest::newRow("dot separator") << "00.11.22.33.44.55" << wrong;
    }
    void rejected()
    {
        QFETCH(QString, mac);
        QFETCH(QString, message);
        TRouzelFavouriteItem item;
        // Differs from the default, so the last check can tell a kept value from one reset to
        // zeros.
        item.SetMAC(QStringLiteral("AA:BB:CC:DD:EE:FF"));
        VERIFY_THROWS_MESSAGE(ERouzelFavouriteException, message, item.SetMAC(mac));
        QCOMPARE(item.MAC(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
    }

    // Every field differs from the target's, in both directions, so a copy
    // that skips a field or copies only what is set fails.
    void copyFrom_data()
    {
        QTest::addColumn<bool>("fullOntoDefault");
        QTest::newRow("full onto default") << true;
        QTest::newRow("default onto full") << false;
    }
    void copyFrom()
    {
        QFETCH(bool, fullOntoDefault);
        TRouzelFavouriteItem full(QStringLiteral("Office"));
        full.SetMAC(QStringLiteral("00-11-22-33-44-55"));
        full.SetSendOnStart(true);
        full.SetSendOnSchedule(true);
        full.SetSchedule(0.5);
        full.SetHost(QStringLiteral("192.168.7.255"));
        full.SetPort(7);
        full.SetPassword(QStringLiteral("01:02:03:04"));
        TRouzelFavouriteItem empty;
        // The references choose the direction, so both rows run the same copy and checks.
        const TRouzelFavouriteItem& source = fullOntoDefault ? full : empty;
        TRouzelFavouriteItem& target = fullOntoDefault ? empty : full;
        const QStringList expected =
            fullOntoDefault ? QStringList{u"Office"_s, u"00-11-22-33-44-55"_s, u"1"_s, u"1"_s,
                                          u"0.5"_s,    u"192.168.7.255"_s,     u"7"_s, u"01:02:03:04"_s}
                            : QStringList{u""_s, u"00:00:00:00:00:00"_s, u"0"_s, u"0"_s, u"0"_s, u""_s, u""_s, u""_s};
        // Checks the source against literals first; otherwise a setter that did nothing could go
        // unnoticed in the copy.
        QCOMPARE(Fields(source), expected);
        // With the default as source this must also clear what the target has: port 7 becomes no
        // port, and the host and password become empty.
        target.CopyFrom(source);
        QCOMPARE(Fields(target), expected);
    }

    void password()
    {
        TRouzelFavouriteItem item;
        QCOMPARE(item.Password(), QString());
        item.SetPassword(QStringLiteral("0a-0B-0c-0D-0e-0F"));
        QCOMPARE(item.Password(), QStringLiteral("0a-0B-0c-0D-0e-0F")); // stored as written
        // Three bytes is neither of the permitted lengths, 4 and 6. The password set above must
        // outlast the failed call.
        const std::optional<QString> raised =
            RaisedMessage<ERouzelFavouriteException>([&] { item.SetPassword(QStringLiteral("0a-0b-0c")); });
        QVERIFY2(raised.has_value(), "no exception");
        QVERIFY2(raised->startsWith(QStringLiteral("SecureOn password must be 4 or 6 bytes")), qPrintable(*raised));
        QCOMPARE(item.Password(), QStringLiteral("0a-0B-0c-0D-0e-0F"));
        // An empty password is not an error of length but removes the one stored.
        item.SetPassword(QString());
        QCOMPARE(item.Password(), QString());
    }

    void port_data()
    {
        QTest::addColumn<QString>("text");
        // One int covers three outcomes: blank text is valid and means no port, a number from 0 up
        // is the port, and -2 expects an exception.
        QTest::addColumn<int>("port"); // -1: none; -2: refused
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("blanks") << "  " << -1;
        QTest::newRow("decimal") << "4000" << 4000;
        QTest::newRow("blank before") << " 7" << 7;
        // The dollar sign marks hex: 1 * 16 + 15 = 31.
        QTest::newRow("hex") << "$1F" << 31;
        QTest::newRow("highest") << "65535" << 65535;
        QTest::newRow("too high") << "65536" << -2;
        QTest::newRow("negative") << "-1" << -2;
        QTest::newRow("letters") << "nine" << -2;
        // Blanks are accepted before the number, as in " 7", but not after it.
        QTest::newRow("blank after") << "7 " << -2;
    }
    void port()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        std::optional<quint16> checked;
        // CheckPort() is static and returns the parsed port, so text can be checked without a
        // favourite at hand.
        const std::optional<QString> raised =
            RaisedMessage<ERouzelFavouriteException>([&] { checked = TRouzelFavouriteItem::CheckPort(text); });
        if (raised) {
            QCOMPARE(port, -2);
            QCOMPARE(*raised, QStringLiteral("Port must be a number from 0 to 65535, or empty"));
        } else {
            // Without this, a row that expects a refusal would pass as "no port" when nothing is
            // thrown, since -2 is below 0 too.
            QVERIFY(port != -2);
            QCOMPARE(checked.has_value(), port >= 0);
            if (checked)
                QCOMPARE(int(*checked), port);
        }
    }
};

QTEST_APPLESS_MAIN(TestFavouriteItem)
#include "test_uRouzelFavouriteItem.moc"
