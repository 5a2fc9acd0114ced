/*
 * Checks the packet TRouzelI::Create builds from a MAC address text: six 0xFF bytes, then sixteen
 * copies of the address. Valid texts are compared as bytes and as hex text; malformed ones must
 * throw EMyRouzelException with an exact message. Each _data slot fills the rows that QtTest feeds
 * one by one to the test of the same name through QFETCH, so column names and types must match in
 * both.
 */
#include "core/uMyRouzel.h"

#include "ExpectException.h"

#include <QtTest>

class TestMyRouzel : public QObject
{
    Q_OBJECT

private slots:
    void packetLayout_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << "00:11:22:33:44:55" << QByteArray::fromHex("001122334455");
        QTest::newRow("lower case") << "aa:bb:cc:dd:ee:ff" << QByteArray::fromHex("AABBCCDDEEFF");
        QTest::newRow("mixed case") << "aA:Bb:cC:01:9f:F0" << QByteArray::fromHex("AABBCC019FF0");
        // The length is checked first and the colons are removed after that, so their places do
        // not matter: 12 digits and 5 colons make the 17 characters, and 12 remain.
        QTest::newRow("colons anywhere") << "001122:33:44:55::" << QByteArray::fromHex("001122334455");
    }
    void packetLayout()
    {
        QFETCH(QString, mac);
        QFETCH(QByteArray, bytes);
        const auto rouzel = TRouzelI::Create(mac);
        const QByteArray& packet = rouzel->GetPacket();
        // 6 bytes of 0xFF and 16 * 6 address bytes: 6 + 96 = 102.
        QCOMPARE(packet.size(), 102);
        QCOMPARE(packet.left(6), QByteArray(6, char(0xFF)));
        for (int r = 0; r < 16; ++r)
            QCOMPARE(packet.mid(6 + 6 * r, 6), bytes);
    }

    void hexText()
    {
        const auto rouzel = TRouzelI::Create(QStringLiteral("aa:bb:cc:dd:ee:0f"));
        QString text;
        rouzel->GetPacketText(text);
        QCOMPARE(text, QStringLiteral("FF FF FF FF FF FF ") + QStringLiteral("AA BB CC DD EE 0F ").repeated(16));
    }

    void hexTextAppends()
    {
        const auto rouzel = TRouzelI::Create(QStringLiteral("00:11:22:33:44:55"));
        QString text = QStringLiteral("before:");
        rouzel->GetPacketText(text);
        QCOMPARE(text, QStringLiteral("before:FF FF FF FF FF FF ") + QStringLiteral("00 11 22 33 44 55 ").repeated(16));
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("message");
        const QString len17 = QStringLiteral("MAC address string must be 17 characters long");
        const QString len12 = QStringLiteral("MAC address string must be 12 characters long after cleaning");
        const QString illegal = QStringLiteral("MAC address is empty or contains illegal characters after cleaning");
        QTest::newRow("empty") << "" << len17;
        QTest::newRow("no separators") << "001122334455" << len17;
        QTest::newRow("seven groups") << "00:11:22:33:44:55:66" << len17;
        // Hyphens pass the length of 17 but are not removed, so 17 characters are left where 12
        // are wanted.
        QTest::newRow("hyphens") << "00-11-22-33-44-55" << len12;
        // 17 characters, but six of them are colons: 11 digits are left.
        QTest::newRow("six colons") << "00:11:22:33:44:5:" << len12;
        QTest::newRow("empty mask") << "  :  :  :  :  :  " << illegal;
        QTest::newRow("letter G") << "00:11:22:33:44:5G" << illegal;
        QTest::newRow("trailing blank") << "00:11:22:33:44:5 " << illegal;
        QTest::newRow("sign") << "+0:11:22:33:44:55" << illegal;
        QTest::newRow("full-width digit") << QStringLiteral("00:11:22:33:44:5\uFF15") << illegal;
    }
    void malformed()
    {
        QFETCH(QString, mac);
        QFETCH(QString, message);
        VERIFY_THROWS_MESSAGE(EMyRouzelException, message, TRouzelI::Create(mac));
    }
};

QTEST_APPLESS_MAIN(TestMyRouzel)
#include "test_uMyRouzel.moc"
