/*
 * Checks wakes through a started session: the bytes on the wire, where they go and what the view
 * shows. Startup comes first in each test, then a wake follows by WakeUp, WakeField,
 * SendOnSchedule or the start itself. A send the system refuses makes WakeUp return false and
 * leaves its text in the status and in SendErrors, while a MAC in a notation the packet builder
 * refuses is thrown as an exception. Where a favourite has its own destination, a second receiver
 * shows that the packet went to the right one and not to the other.
 */
#include "core/session/WakeSession.h"
#include "core/packet/uMyRouzel.h"

#include "RecordingView.h"
#include "SessionFolder.h"
#include "TestFiles.h"
#include "UdpReceiver.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestWakeSession : public QObject, protected TSessionFolder
{
    Q_OBJECT

private slots:
    void init() { ResetFolder(); }

    void wakeUpSendsAndReports_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::newRow("upper") << "00:11:22:33:44:55";
        QTest::newRow("lower") << "aa:bb:cc:dd:ee:ff";
    }
    void wakeUpSendsAndReports()
    {
        QFETCH(QString, mac);
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        QVERIFY(session.WakeUp(mac));
        // The status repeats the MAC as it was given, while the output shows its bytes in upper
        // case, so the row "lower" expects both notations.
        QCOMPARE(view.Status, QStringLiteral("Packet sent to ") + mac);
        // Six FF bytes, then the MAC sixteen times, each byte as two digits and a space, the last
        // one included. That makes 6 + 16 * 6 = 102 bytes and 306 characters.
        QCOMPARE(view.Output,
                 QStringLiteral("FF FF FF FF FF FF ") + QString(mac.toUpper().replace(u':', u' ') + u' ').repeated(16));
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(mac))});
    }

    void malformedLeavesViewUnchanged()
    {
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        // Marker texts, set after Startup so that it cannot overwrite them. The hyphens make the
        // packet builder throw before either is replaced, so the view keeps showing the previous
        // wake.
        view.Output = QStringLiteral("old output");
        view.Status = QStringLiteral("old status");
        QVERIFY_THROWS_EXCEPTION(EMyRouzelException, session.WakeUp(QStringLiteral("00-11-22-33-44-55")));
        QCOMPARE(view.Output, QStringLiteral("old output"));
        QCOMPARE(view.Status, QStringLiteral("old status"));
        QVERIFY(FReceiver.Receive(50).isEmpty());
    }

    void transportErrorBecomesStatus()
    {
        PointAtReceiver("boundIp=192.0.2.1\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        QVERIFY(!session.WakeUp(QStringLiteral("00:11:22:33:44:55")));
        QCOMPARE(view.Status,
                 QStringLiteral("Socket konnte nicht gebunden werden. Adresse und Port werden bereits verwendet."));
        // 102 bytes at three characters each.
        QCOMPARE(view.Output.size(), 306); // the packet is shown although it did not leave
        QCOMPARE(session.SendErrors(), QStringList{view.Status});
        QVERIFY(FReceiver.Receive(50).isEmpty());
    }

    void settingsTakeEffectAtNextSend()
    {
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        TUdpReceiver other;
        // Changed in memory only, with neither a save nor a reload. The next wake must already use
        // it, so the destination has to be taken from the settings at each send and not be fixed
        // at Startup.
        session.Config()->SetPort(other.Port());
        QVERIFY(session.WakeUp(QStringLiteral("00:11:22:33:44:55")));
        QCOMPARE(other.Receive().size(), 1);
        QVERIFY(FReceiver.Receive(50).isEmpty());
    }

    // A favourite's own Host, Port and Password go with it on every road it is
    // woken by; the settings point nowhere useful, so only its own values deliver.
    void favouriteOwnDestinationAndPassword_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("flags");
        QTest::newRow("start-up") << QStringList{u"rouzel"_s} << QByteArray("SendOnStart=1\n");
        QTest::newRow("-fav") << QStringList{u"rouzel"_s, u"-fav"_s, u"Own"_s} << QByteArray();
        QTest::newRow("-fav *") << QStringList{u"rouzel"_s, u"-fav"_s, u"*"_s} << QByteArray();
        // Without SendOnStart or -fav the start itself sends nothing, so the one packet expected
        // has to come from the SendOnSchedule call below.
        QTest::newRow("schedule") << QStringList{u"rouzel"_s} << QByteArray("SendOnSchedule=1\nSchedule=07:30:00\n");
    }
    void favouriteOwnDestinationAndPassword()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, flags);
        TUdpReceiver own;
        // The settings lead to the other receiver, so a packet that ignored the favourite's own
        // values would be noticed there.
        WriteFile("settings.ini", "[settings]\nhost=127.0.0.1\nport=" + QByteArray::number(FReceiver.Port()) + "\n");
        // flags comes last so that its lines still belong to the section [Own].
        WriteFile("Favourites.ini", "[Own]\nMAC=00:11:22:33:44:55\nHost=localhost\nPort=" +
                                        QByteArray::number(own.Port()) + "\nPassword=01:02:03:04:05:06\n" + flags);
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(args));
        if (flags.startsWith("SendOnSchedule"))
            session.SendOnSchedule(QDateTime(QDate(2026, 5, 4), QTime(7, 30), Qt::UTC));
        const QByteArray expected =
            ExpectedPacket(MacBytes(u"00:11:22:33:44:55"_s)) + QByteArray::fromHex("010203040506");
        QCOMPARE(own.Receive(), QList<QByteArray>{expected});
        QVERIFY(FReceiver.Receive(50).isEmpty());
        // 102 bytes of packet and 6 of password are 108, each shown as three characters.
        QCOMPARE(view.Output.size(), 3 * 108);
        QVERIFY(view.Output.endsWith(QStringLiteral("01 02 03 04 05 06 ")));
        QCOMPARE(view.Status, QStringLiteral("Packet sent to 00:11:22:33:44:55"));
    }

    // WAKE and a double-click take the selected favourite's own destination
    // and password while the field holds its MAC, in whatever notation it
    // is stored; any other text goes plainly to the settings' host.
    void wakeFieldHonoursTheSelectedFavourite_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("own");
        QTest::newRow("its MAC") << "00:11:22:33:44:55"
                                 << "00:11:22:33:44:55" << true << true;
        // The bytes decide the match, not the notation. The packet has to be built from the
        // field's text: the stored hyphens would make the builder throw, as in
        // malformedLeavesViewUnchanged.
        QTest::newRow("stored in lower case with hyphens") << "0a-0b-0c-0d-0e-0f"
                                                           << "0A:0B:0C:0D:0E:0F" << true << true;
        // Only the last byte differs, 56 instead of 55, and that is enough to drop the favourite's
        // host, port and password although it is still selected.
        QTest::newRow("another MAC typed") << "00:11:22:33:44:55"
                                           << "00:11:22:33:44:56" << true << false;
        QTest::newRow("nothing selected") << "00:11:22:33:44:55"
                                          << "00:11:22:33:44:55" << false << false;
    }
    void wakeFieldHonoursTheSelectedFavourite()
    {
        QFETCH(QString, stored);
        QFETCH(QString, field);
        QFETCH(bool, selected);
        QFETCH(bool, own);
        TUdpReceiver ownReceiver;
        WriteFile("Favourites.ini", "[Own]\nMAC=" + stored.toLatin1() + "\nHost=localhost\nPort=" +
                                        QByteArray::number(ownReceiver.Port()) + "\nPassword=01:02:03:04:05:06\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        // Points at an entry of the session's own list, so the list must not be reloaded or
        // changed before the pointer is used.
        const TRouzelFavouriteItem* favourite = selected ? &(*session.Favourites())[0] : nullptr;
        QVERIFY(session.WakeField(field, favourite));
        const QByteArray plain = ExpectedPacket(MacBytes(field));
        if (own) {
            QCOMPARE(ownReceiver.Receive(), QList<QByteArray>{plain + QByteArray::fromHex("010203040506")});
            QVERIFY(FReceiver.Receive(50).isEmpty());
        } else {
            QCOMPARE(FReceiver.Receive(), QList<QByteArray>{plain});
            QVERIFY(ownReceiver.Receive(50).isEmpty());
        }
    }

    void secureOnBytesOnTheWire_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("none") << "" << QByteArray();
        QTest::newRow("4 bytes") << "c0-a8-01-02" << QByteArray::fromHex("C0A80102");
        // Dots mean decimal numbers: 192 is C0, 168 is A8, then 01 and 02, the same four bytes as
        // the hexadecimal row above.
        QTest::newRow("4 bytes as IPv4") << "192.168.1.2" << QByteArray::fromHex("C0A80102");
        QTest::newRow("6 bytes") << "Aa:bB:cc:DD:ee:FF" << QByteArray::fromHex("AABBCCDDEEFF");
    }
    void secureOnBytesOnTheWire()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, tail);
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        // This item is in no list and is given neither Host nor Port, so the packet goes where the
        // settings say. Only the password makes a difference: 102 bytes grow to 106 or 108, and an
        // empty one adds nothing.
        TRouzelFavouriteItem item(QStringLiteral("Secure"));
        item.SetPassword(password);
        QVERIFY(session.WakeUp(QStringLiteral("00:0A:0B:0C:0D:0E"), &item));
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(u"00:0A:0B:0C:0D:0E"_s)) + tail});
    }

    // This namespace has no interface that can broadcast: a wake on every
    // interface falls back to the one ordinary send instead of sending nothing.
    void allInterfacesWithoutInterfacesSendsOnce()
    {
        PointAtReceiver("allInterfaces=1\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        // An ordinary wake sends one packet as well, so without this check the test would also
        // pass if the setting had not been read.
        QVERIFY(session.Config()->AllInterfaces());
        QVERIFY(session.WakeUp(QStringLiteral("00:11:22:33:44:55")));
        QCOMPARE(FReceiver.Receive().size(), 1);
        QCOMPARE(view.Status, QStringLiteral("Packet sent to 00:11:22:33:44:55"));
    }
};

// No application object is created, so sending and the schedule have to work without
// QCoreApplication.
QTEST_APPLESS_MAIN(TestWakeSession)
#include "test_WakeSession.moc"
