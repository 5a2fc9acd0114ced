#include "core/session/FavouritesWait.h"
#include "core/session/WakeSession.h"

#include "RecordingView.h"
#include "SessionFolder.h"
#include "UdpReceiver.h"

#include <QDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// -group: the favourites of a group woken in one batch, and an unknown group
// counted as a failed send.
class TestGroupWake : public QObject, protected TSessionFolder
{
    Q_OBJECT

    QByteArray Favourites() const
    {
        return "[Alpha]\nMAC=00:11:22:33:44:01\nGroups=lab\n"
               "[Beta]\nMAC=00:11:22:33:44:02\nGroups=office\n"
               "[Gamma]\nMAC=00:11:22:33:44:03\nGroups=Office,LAB\n"
               "[Delta]\nMAC=00:11:22:33:44:04\nSendOnStart=1\n";
    }

private slots:
    void init() { ResetFolder(); }

    void wakesTheGroup_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("macs"); // after Delta, sent on start
        QTest::newRow("lab") << u"lab"_s << QStringList{u"00:11:22:33:44:01"_s, u"00:11:22:33:44:03"_s};
        QTest::newRow("any case") << u"OFFICE"_s << QStringList{u"00:11:22:33:44:02"_s, u"00:11:22:33:44:03"_s};
    }
    void wakesTheGroup()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, macs);
        WriteFile("Favourites.ini", Favourites());
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        const TStartPara params(QStringList{u"rouzel"_s, u"-silent"_s, u"-group"_s, group});
        QVERIFY(session.Startup(params));
        QVERIFY(session.SendErrors().isEmpty());
        QList<QByteArray> expected{ExpectedPacket(MacBytes(u"00:11:22:33:44:04"_s))};
        for (const QString& mac : macs)
            expected.append(ExpectedPacket(MacBytes(mac)));
        QCOMPARE(FReceiver.Receive(), expected);
        QCOMPARE(view.MacHistory.mid(1), macs);
        // One batch: every datagram of the start left from one socket.
        const QList<quint16> ports = FReceiver.SourcePorts().mid(FReceiver.SourcePorts().size() - 3);
        QCOMPARE(ports, QList<quint16>(3, ports.first()));
        QCOMPARE(view.Status, u"Packet sent to "_s + macs.last());
        // -wait waits for the group's members with an address, after those sent on start.
        QStringList waited;
        for (const TWaitTarget& target : WokenFavourites(session, params))
            waited.append(target.Name);
        QCOMPARE(waited.contains(u"Alpha"_s), group == u"lab"_s);
        QCOMPARE(waited.first(), u"Delta"_s);
    }

    // An unknown group wakes nothing of its own and fails like a -fav that
    // names no favourite; the start's other sends still go.
    void unknownGroup()
    {
        WriteFile("Favourites.ini", Favourites());
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-silent"_s, u"-group"_s, u"attic"_s}));
        const QString error = u"No favourite is in the group \"attic\" in %1."_s.arg(
            QDir::toNativeSeparators(FDir.filePath(u"Favourites.ini"_s)));
        QCOMPARE(session.SendErrors(), QStringList{error});
        QCOMPARE(view.Status, error);
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(u"00:11:22:33:44:04"_s))});
    }
};

QTEST_APPLESS_MAIN(TestGroupWake)
#include "test_GroupWake.moc"
