/*
 * Checks the wake packet byte by byte, from the MAC text to the finished data. TRouzelI::Create
 * checks the text and builds six 0xFF bytes followed by sixteen copies of the MAC, with an
 * optional password at the end. ParsePassword turns a password's text into the bytes that Create
 * takes, and Create checks their length again. Malformed input ends in an EMyRouzelException,
 * whose exact message is part of what is tested.
 */
#include "core/packet/uMyRouzel.h"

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
        // Colons are simply taken out, wherever they stand. This text has 17 characters, five of
        // them colons, which leaves the 12 digits needed.
        QTest::newRow("colons anywhere") << "001122:33:44:55::" << QByteArray::fromHex("001122334455");
    }
    void packetLayout()
    {
        QFETCH(QString, mac);
        QFETCH(QByteArray, bytes);
        const auto rouzel = TRouzelI::Create(mac);
        const QByteArray& packet = rouzel->GetPacket();
        // Six leading bytes and 16 times 6 for the MAC make 102.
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
        // Each byte is written as two upper-case digits and a blank, the last one included, so the
        // text ends in a blank.
        QCOMPARE(text, QStringLiteral("FF FF FF FF FF FF ") + QStringLiteral("AA BB CC DD EE 0F ").repeated(16));
    }

    void hexTextAppends()
    {
        const auto rouzel = TRouzelI::Create(QStringLiteral("00:11:22:33:44:55"));
        // GetPacketText adds to the string it is given, so a caller that reuses a string must
        // clear it first.
        QString text = QStringLiteral("before:");
        rouzel->GetPacketText(text);
        QCOMPARE(text, QStringLiteral("before:FF FF FF FF FF FF ") + QStringLiteral("00 11 22 33 44 55 ").repeated(16));
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("message");
        // The checks run in the order of these three messages: the length as typed, the length
        // without colons, then the digits. A row gets the message of the first check it fails.
        const QString len17 = QStringLiteral("MAC address string must be 17 characters long");
        const QString len12 = QStringLiteral("MAC address string must be 12 characters long after cleaning");
        const QString illegal = QStringLiteral("MAC address is empty or contains illegal characters after cleaning");
        QTest::newRow("empty") << "" << len17;
        QTest::newRow("no separators") << "001122334455" << len17;
        QTest::newRow("seven groups") << "00:11:22:33:44:55:66" << len17;
        // The length as typed is right, but hyphens are not taken out, so 17 characters remain
        // where 12 are wanted.
        QTest::newRow("hyphens") << "00-11-22-33-44-55" << len12;
        // The 17 characters hold six colons, which leaves 11 digits.
        QTest::newRow("six colons") << "00:11:22:33:44:5:" << len12;
        // Taking out the colons leaves 12 blanks, so both length checks pass and only the digit
        // check stops it.
        QTest::newRow("empty mask") << "  :  :  :  :  :  " << illegal;
        QTest::newRow("letter G") << "00:11:22:33:44:5G" << illegal;
        QTest::newRow("trailing blank") << "00:11:22:33:44:5 " << illegal;
        // Qt's number conversions accept a leading sign, so checking pairs with them alone would
        // let +0 through as a byte.
        QTest::newRow("sign") << "+0:11:22:33:44:55" << illegal;
        // Unicode counts this character as a digit. Only the ASCII digits and the letters A to F
        // may pass.
        QTest::newRow("full-width digit") << QStringLiteral("00:11:22:33:44:5\uFF15") << illegal;
    }
    void malformed()
    {
        QFETCH(QString, mac);
        QFETCH(QString, message);
        VERIFY_THROWS_MESSAGE(EMyRouzelException, message, TRouzelI::Create(mac));
    }

    void secureOnPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("none") << "" << QByteArray();
        QTest::newRow("4 bytes, colons") << "01:23:ab:CD" << QByteArray::fromHex("0123ABCD");
        QTest::newRow("4 bytes, hyphens") << "01-23-45-67" << QByteArray::fromHex("01234567");
        // The dotted form is decimal: 192, 168, 0 and 255 become C0, A8, 00 and FF.
        QTest::newRow("4 bytes as IPv4") << "192.168.0.255" << QByteArray::fromHex("C0A800FF");
        // A leading zero does not mean octal here: 010 is ten, hence 0A, and not eight.
        QTest::newRow("4 bytes as IPv4, leading zeros") << "010.0.0.001" << QByteArray::fromHex("0A000001");
        QTest::newRow("6 bytes") << "01:23:45:67:89:aB" << QByteArray::fromHex("0123456789AB");
        QTest::newRow("6 bytes, mixed separators") << "ff-ee:dd-cc:bb-aa" << QByteArray::fromHex("FFEEDDCCBBAA");
    }
    void secureOnPassword()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, bytes);
        QCOMPARE(TRouzelI::ParsePassword(password), bytes);
        const auto rouzel = TRouzelI::Create(QStringLiteral("00:11:22:33:44:55"), bytes);
        const QByteArray& packet = rouzel->GetPacket();
        QCOMPARE(packet.size(), 102 + bytes.size());
        // The password only follows the packet; the first 102 bytes are the same as without one.
        QCOMPARE(packet.left(102), TRouzelI::Create(QStringLiteral("00:11:22:33:44:55"))->GetPacket());
        QCOMPARE(packet.mid(102), bytes);
        // The hex text shows the whole packet, the password too.
        QString text;
        rouzel->GetPacketText(text);
        QCOMPARE(text.size(), 3 * packet.size());
        // The text ends in a blank after the last byte, so the expected ending needs one too,
        // except with no password, where the ending is empty and matches trivially.
        QVERIFY(text.endsWith(QString::fromLatin1(bytes.toHex(' ').toUpper() + (bytes.isEmpty() ? "" : " "))));
    }

    // The builder holds to the password's length on its own: a caller that
    // hands it bytes without going through ParsePassword gets no packet.
    void builderRefusesPasswordLength_data()
    {
        QTest::addColumn<int>("length");
        // Lengths around the two that are allowed, and some far above. Zero is not among them,
        // because no bytes means no password.
        for (int length : {1, 2, 3, 5, 7, 8, 12, 16, 102})
            QTest::addRow("%d bytes", length) << length;
    }
    void builderRefusesPasswordLength()
    {
        QFETCH(int, length);
        const QByteArray password(length, char(0xA5));
        const QString message = QStringLiteral("SecureOn password must be 4 or 6 bytes long");
        VERIFY_THROWS_MESSAGE(EMyRouzelException, message,
                              TRouzelI::Create(QStringLiteral("00:11:22:33:44:55"), password));
        // The constructor must refuse as Create does, so that building the object directly is no
        // way around the check.
        VERIFY_THROWS_MESSAGE(EMyRouzelException, message, TRouzelI(QStringLiteral("00:11:22:33:44:55"), password));
    }

    void secureOnPasswordRefused_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("5 bytes") << "01:23:45:67:89";
        QTest::newRow("3 bytes") << "01:23:45";
        QTest::newRow("7 bytes") << "01:23:45:67:89:ab:cd";
        QTest::newRow("no separators") << "0123456789ab";
        QTest::newRow("blank separator") << "01 23 45 67";
        // Nine single digits with separators are 17 characters long, just like six pairs, so the
        // length alone cannot tell them apart.
        QTest::newRow("single digits") << "1:2:3:4:5:6:7:8:9";
        QTest::newRow("not hex") << "01:23:45:6G";
        QTest::newRow("trailing separator") << "01:23:45:67:";
        QTest::newRow("blank around") << " 01:23:45:67";
        QTest::newRow("IPv4 part above 255") << "192.168.0.256";
        QTest::newRow("IPv4 with 3 parts") << "192.168.0";
        QTest::newRow("IPv4 with 5 parts") << "1.2.3.4.5";
        QTest::newRow("IPv4 empty part") << "1..3.4";
        QTest::newRow("IPv4 sign") << "+1.2.3.4";
        QTest::newRow("full-width digit") << QStringLiteral("01:23:45:6\uFF17");
    }
    void secureOnPasswordRefused()
    {
        QFETCH(QString, password);
        // One message covers all the refusals, because a text that fits neither form does not show
        // which of them was meant.
        VERIFY_THROWS_MESSAGE(EMyRouzelException,
                              QStringLiteral("SecureOn password must be 4 or 6 bytes as hexadecimal pairs "
                                             "separated by ':' or '-' (01:23:45:67:89:AB), or 4 bytes as an IPv4 "
                                             "address"),
                              TRouzelI::ParsePassword(password));
    }
};

QTEST_APPLESS_MAIN(TestMyRouzel)
#include "test_uMyRouzel.moc"
