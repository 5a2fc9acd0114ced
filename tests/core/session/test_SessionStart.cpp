/*
 * Runs a whole program start and checks what is sent, in which order, and what the user is told.
 * Files are written into a folder first, then a session is built over that folder and a recording
 * view, and Startup gets a command line. The outcome is read from the view's records, the
 * session's SendErrors and the packets that reach the receiver. A refused send is collected in
 * SendErrors and the start goes on, whereas a faulty favourite or a MAC the packet builder refuses
 * leaves Startup as an exception. A prefetch is handed over before Startup.
 */
#include "core/favourites/FavouritesPrefetch.h"
#include "core/session/WakeSession.h"
#include "core/packet/uMyRouzel.h"

#include "ExpectException.h"
#include "RecordingView.h"
#include "SessionFolder.h"
#include "TestFiles.h"
#include "UdpReceiver.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestSessionStart : public QObject, protected TSessionFolder
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and before each data row. The row "all, no
    // file" further down counts on this: it must not find the Favourites.ini of the row before it.
    void init() { ResetFolder(); }

    // The file lists beta, Alpha, gamma, but the sends go by name. The first two MACs in the
    // history, 01 and 02, are the SendOnStart favourites; then -fav * sends 01, 02 and 03 whatever
    // their flag. A favourite chosen by both passes is sent twice, so 2 + 3 = 5 packets arrive.
    void startupOrder()
    {
        WriteFile("Favourites.ini", "[beta]\nMAC=00:00:00:00:00:02\nSendOnStart=1\n"
                                    "[Alpha]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n"
                                    "[gamma]\nMAC=00:00:00:00:00:03\nSendOnStart=0\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        // With -silent, Startup returns true, which tells the caller to close; without it, as in
        // macFromCommandLine, it returns false.
        const bool close = session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-silent"_s, u"-fav"_s, u"*"_s}));
        QVERIFY(close);
        QCOMPARE(view.Retranslations, 1);
        QCOMPARE(view.Refills, 1);
        QCOMPARE(view.MacHistory, QStringList({u"00:00:00:00:00:01"_s, u"00:00:00:00:00:02"_s, u"00:00:00:00:00:01"_s,
                                               u"00:00:00:00:00:02"_s, u"00:00:00:00:00:03"_s}));
        QCOMPARE(FReceiver.Receive().size(), 5);
    }

    // No favourites are stored here, so the -mac address is the one send. It is also put into the
    // view's MAC field.
    void macFromCommandLine()
    {
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        QVERIFY(!session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-mac"_s, u"00:11:22:33:44:55"_s})));
        QCOMPARE(view.Mac, QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(u"00:11:22:33:44:55"_s))});
    }

    // Either argument would do on its own here: the MAC is well-formed and the favourite exists.
    // It is the combination that throws, and it does so before any packet leaves.
    void macAndFavTogetherFail()
    {
        WriteFile("Favourites.ini", "[Office]\nMAC=00:00:00:00:00:01\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        VERIFY_THROWS_MESSAGE(EMyRouzelException, QStringLiteral("MAC address string must be 17 characters long"),
                              session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-mac"_s, u"00:11:22:33:44:55"_s,
                                                                     u"-fav"_s, u"Office"_s, u"-silent"_s})));
        QVERIFY(FReceiver.Receive(50).isEmpty());
    }

    // Only A to Z are folded when names are compared: office finds Office, but BÜRO does not find
    // Büro, because Ü and ü lie outside ASCII. The whole name has to match, so Off finds nothing.
    void favMatchesAsciiCaseOnly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("sent");
        QTest::newRow("folded") << "office" << 1;
        QTest::newRow("umlaut not folded") << QStringLiteral("BÜRO") << 0;
        QTest::newRow("umlaut exact") << QStringLiteral("Büro") << 1;
        QTest::newRow("no prefix match") << "Off" << 0;
    }
    void favMatchesAsciiCaseOnly()
    {
        QFETCH(QString, value);
        QFETCH(int, sent);
        // The umlaut goes into the file as UTF-8, so the exact row also shows that names are
        // decoded as UTF-8 before they are compared.
        WriteFile("Favourites.ini",
                  QStringLiteral("[Office]\nMAC=00:00:00:00:00:01\n[Büro]\nMAC=00:00:00:00:00:02\n").toUtf8());
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-fav"_s, value}));
        QCOMPARE(FReceiver.Receive().size(), sent);
        // A name that is not found leaves one entry in SendErrors, a name that is found leaves
        // none.
        QCOMPARE(session.SendErrors().size(), sent == 0 ? 1 : 0);
    }

    // A -fav that wakes nothing is reported like a failed send: in the status
    // bar, and in SendErrors, which make a silent start exit with 1.
    void favMatchingNothingFails_data()
    {
        // A lone "-" in this column means that no file is written at all, while QByteArray() gives
        // an empty file. For -fav * both must end in the same message.
        QTest::addColumn<QByteArray>("favourites");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // %1 stands for the favourites file
        const QByteArray two =
            QStringLiteral("[Office]\nMAC=00:00:00:00:00:01\n[Büro]\nMAC=00:00:00:00:00:02\n").toUtf8();
        QTest::newRow("typo") << two << QStringList{u"-fav"_s, u"Ofice"_s}
                              << u"No favourite is named \"Ofice\" in %1."_s;
        QTest::newRow("umlaut not folded") << two << QStringList{u"-fav"_s, QStringLiteral("BÜRO")}
                                           << QStringLiteral("No favourite is named \"BÜRO\" in %1.");
        // A command line that ends with -fav is treated as asking for an empty name, hence the
        // empty quotes in the message.
        QTest::newRow("no value") << two << QStringList{u"-fav"_s} << u"No favourite is named \"\" in %1."_s;
        QTest::newRow("name, empty list")
            << QByteArray() << QStringList{u"-fav"_s, u"Office"_s} << u"No favourite is named \"Office\" in %1."_s;
        QTest::newRow("all, empty list") << QByteArray() << QStringList{u"-fav"_s, u"*"_s}
                                         << "No favourites are stored in %1.";
        QTest::newRow("all, no file") << QByteArray("-") << QStringList{u"-fav"_s, u"*"_s}
                                      << "No favourites are stored in %1.";
    }
    void favMatchingNothingFails()
    {
        QFETCH(QByteArray, favourites);
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        if (favourites != "-")
            WriteFile("Favourites.ini", favourites);
        message = message.arg(FDir.filePath(QStringLiteral("Favourites.ini")));
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        // -silent goes in front so that -fav can be the last argument in the row without a value.
        // Startup still returns true although nothing was woken; the failure is told through
        // SendErrors, not through the return value.
        QVERIFY(session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-silent"_s} + arguments)));
        QCOMPARE(session.SendErrors(), QStringList{message});
        QCOMPARE(view.Status, message);
        QVERIFY(view.MacHistory.isEmpty());
        QVERIFY(FReceiver.Receive(50).isEmpty());
    }

    // A faulty favourites file ends the start-up before any send; what was
    // read stays in the list and the file is not touched.
    void faultyFavouritesEndStartup()
    {
        // The MAC of [a] has 16 characters, one too few, so reading stops there: [b] before it
        // stays in the list and [c] after it does not get in. [b] has SendOnStart=1 and -fav *
        // would take it as well, yet nothing is sent, because the list has to be read completely
        // before the first send.
        const QByteArray content = "[b]\nMAC=00:00:00:00:00:02\nSendOnStart=1\n[a]\nMAC=00:00:00:00:00:1\n"
                                   "[c]\nMAC=00:00:00:00:00:03\nSendOnStart=1\n";
        WriteFile("Favourites.ini", content);
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        VERIFY_THROWS_MESSAGE(ERouzelFavouriteException, QStringLiteral("MAC address must contain 17 characters!"),
                              session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-silent"_s, u"-fav"_s, u"*"_s})));
        QVERIFY(session.Favourites());
        QCOMPARE(session.Favourites()->Count(), 1);
        QCOMPARE((*session.Favourites())[0].Name(), QStringLiteral("b"));
        QVERIFY(view.MacHistory.isEmpty());
        QVERIFY(FReceiver.Receive(50).isEmpty());
        // The list in memory holds just [b] now. Saving it would drop [a] and [c] from the user's
        // file, so the bytes must be the same as before and no backup may appear.
        QFile f(FDir.filePath(QStringLiteral("Favourites.ini")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        QVERIFY(!QFile::exists(FDir.filePath(QStringLiteral("Favourites.ini.bak"))));
    }

    // Read ahead on its own thread, the list is the start-up's as if read
    // there, but stamped as the file was when read: a save in between shows
    // as a change at the next look.
    void prefetchedFavouritesAreTaken()
    {
        WriteFile("Favourites.ini", "[Alpha]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n");
        // Declared before the session and therefore destroyed after it: the session is given a
        // plain pointer to this object.
        TFavouritesPrefetch prefetch(TWakeSession::FavouritesFileIn(FDir.path()));
        // Without this wait the write below could overtake the reading thread, and the prefetch
        // would hold Beta and Gamma instead of Alpha.
        prefetch.Wait();
        WriteFile("Favourites.ini", "[Beta]\nMAC=00:00:00:00:00:02\n[Gamma]\nMAC=00:00:00:00:00:03\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.SetFavouritesPrefetch(&prefetch);
        session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        // The file on disk already holds two favourites by now, so a count of 1 shows that Startup
        // took the list read earlier. Alpha's SendOnStart=1 counts too: its MAC is sent although
        // the file no longer names it.
        QCOMPARE(session.Favourites()->Count(), 1);
        QCOMPARE((*session.Favourites())[0].Name(), u"Alpha"_s);
        QCOMPARE(view.MacHistory, QStringList{u"00:00:00:00:00:01"_s});
        QCOMPARE(FReceiver.Receive().size(), 1);
        // The stamp taken over belongs to the older content, so the file counts as changed and
        // Beta and Gamma are read. If Startup stamped the file as it finds it, the save in between
        // would go unnoticed.
        session.ReloadChangedFiles();
        QCOMPARE(session.Favourites()->Count(), 2);
        // Taken once.
        TFileStamp stamp;
        // A second call for the same file gets nothing, so a later load cannot be given the
        // outdated list again.
        QVERIFY(!prefetch.Take(session.FavouritesFileName(), stamp));
    }

    // A read ahead of another folder's file, or one that failed, is not used:
    // the start-up reads its own file, and reports a fault at its own place
    // and in the language the settings chose.
    void prefetchNotUsable_data()
    {
        QTest::addColumn<bool>("otherFolder");
        QTest::addColumn<QByteArray>("favourites");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("names");
        // Both contents name b before a. The good one comes out as a, b because the list is sorted
        // by name; the faulty one stops at the 16-character MAC of a and keeps only b.
        const QByteArray good = "[b]\nMAC=00:00:00:00:00:02\n[a]\nMAC=00:00:00:00:00:01\n";
        const QByteArray faulty = "[b]\nMAC=00:00:00:00:00:02\n[a]\nMAC=00:00:00:00:00:1\n";
        QTest::newRow("another folder") << true << good << QString() << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("faulty file") << false << faulty << u"MAC address must contain 17 characters!"_s
                                     << QStringList{u"b"_s};
    }
    void prefetchNotUsable()
    {
        QFETCH(bool, otherFolder);
        QFETCH(QByteArray, favourites);
        QFETCH(QString, error);
        QFETCH(QStringList, names);
        // The global WriteFile takes a full path, while the unqualified one writes into the
        // session's folder. The name "elsewhere" would turn up in the list if the prefetch were
        // taken without comparing which file it had read.
        QTemporaryDir other;
        ::WriteFile(other.filePath(u"Favourites.ini"_s), "[elsewhere]\nMAC=00:00:00:00:00:09\n");
        WriteFile("Favourites.ini", favourites);
        // No Wait() follows, so Startup may come while the thread is still reading.
        TFavouritesPrefetch prefetch(TWakeSession::FavouritesFileIn(otherFolder ? other.path() : FDir.path()));
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.SetFavouritesPrefetch(&prefetch);
        // Stays empty when nothing is thrown, which is what the row "another folder" expects.
        QString message;
        try {
            session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        } catch (const ERouzelFavouriteException& e) {
            message = e.Message();
        }
        QCOMPARE(message, error);
        QStringList read;
        for (qsizetype i = 0; i < session.Favourites()->Count(); ++i)
            read.append((*session.Favourites())[i].Name());
        QCOMPARE(read, names);
    }

    // The packet builder's refusal stops the start-up sends where it happens.
    void builderErrorStopsStartupSends()
    {
        // The MAC of b has 17 characters and passes when the file is read, but the packet builder
        // throws on its hyphens. The view is given a MAC before its packet is built, so b appears
        // in the history without a packet. Neither c nor the -mac address is reached, while the
        // packet of a is delivered even though the start ends in an exception.
        WriteFile("Favourites.ini", "[a]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n[b]\nMAC=00-00-00-00-00-02\n"
                                    "SendOnStart=1\n[c]\nMAC=00:00:00:00:00:03\nSendOnStart=1\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        QVERIFY_THROWS_EXCEPTION(EMyRouzelException, session.Startup(TStartPara(
                                                         QStringList{u"rouzel"_s, u"-mac"_s, u"00:11:22:33:44:55"_s})));
        QCOMPARE(view.MacHistory, QStringList({u"00:00:00:00:00:01"_s, u"00-00-00-00-00-02"_s}));
        QCOMPARE(FReceiver.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(u"00:00:00:00:00:01"_s))});
    }

    // The start-up's sends share one socket per local address and family,
    // each favourite's own destination included; a send afterwards opens its
    // own socket, as every send of the window does.
    void startupSendsShareOneSocket()
    {
        TUdpReceiver own;
        // Only C has SendOnStart=1, so the order is C, then A, B, C for -fav *. B goes to its own
        // port, which leaves C, A, C for the shared receiver.
        WriteFile("Favourites.ini", "[A]\nMAC=00:11:22:33:44:01\n[B]\nMAC=00:11:22:33:44:02\nHost=127.0.0.1\nPort=" +
                                        QByteArray::number(own.Port()) +
                                        "\n[C]\nMAC=00:11:22:33:44:03\nSendOnStart=1\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-fav"_s, u"*"_s}));
        QCOMPARE(FReceiver.Receive(), (QList<QByteArray>{ExpectedPacket(MacBytes(u"00:11:22:33:44:03"_s)),
                                                         ExpectedPacket(MacBytes(u"00:11:22:33:44:01"_s)),
                                                         ExpectedPacket(MacBytes(u"00:11:22:33:44:03"_s))}));
        QCOMPARE(own.Receive(), QList<QByteArray>{ExpectedPacket(MacBytes(u"00:11:22:33:44:02"_s))});
        // A shared socket shows as one and the same source port. The last three entries are those
        // of the packets just checked.
        const QList<quint16> ports = FReceiver.SourcePorts().mid(FReceiver.SourcePorts().size() - 3);
        const quint16 port = ports.first();
        // The parentheses matter: they make three copies of port, while braces would make a list
        // of the two numbers 3 and port.
        QCOMPARE(ports, QList<quint16>(3, port));
        QCOMPARE(own.SourcePorts(), QList<quint16>{port});
        QVERIFY(session.SendErrors().isEmpty());
        QCOMPARE(view.Status, QStringLiteral("Packet sent to 00:11:22:33:44:03"));

        QVERIFY(session.WakeUp(QStringLiteral("00:11:22:33:44:05")));
        // Called for the source port it puts on record, not for the packet it returns.
        FReceiver.Receive();
        QVERIFY(FReceiver.SourcePorts().last() != port);
    }

    // A send the system refuses amid the start-up's batch is reported for
    // its favourite, in order, with the text a send of its own gives; the
    // status is the last favourite's, and only the sent ones count as woken.
    void startupRefusedSendInOrder_data()
    {
        QTest::addColumn<QByteArray>("lastHost");
        QTest::addColumn<QStringList>("woken");
        QTest::addColumn<int>("refused");
        QTest::newRow("refused amid") << QByteArray("127.0.0.1") << QStringList{u"A"_s, u"C"_s} << 1;
        QTest::newRow("refused last") << QByteArray("10.9.9.9") << QStringList{u"A"_s} << 2;
    }
    void startupRefusedSendInOrder()
    {
        QFETCH(QByteArray, lastHost);
        // Only loopback is up in the suite's namespace: no route to 10.9.9.9.
        TUdpClient alone;
        alone.SetBroadcastEnabled(true);
        // The system's error text is not written into the test but obtained from a single send to
        // the same address. An empty text means that this send went through; the check below then
        // stops the test, since there would be no refusal to compare with.
        const QString refusal =
            RaisedMessage<ESocketError>([&] {
                alone.Broadcast(ExpectedPacket(MacBytes(u"00:11:22:33:44:02"_s)), 9, QStringLiteral("10.9.9.9"));
            }).value_or(QString());
        QVERIFY(!refusal.isEmpty());
        WriteFile("Favourites.ini", "[A]\nMAC=00:11:22:33:44:01\n[B]\nMAC=00:11:22:33:44:02\nHost=10.9.9.9\n"
                                    "[C]\nMAC=00:11:22:33:44:03\nHost=" +
                                        lastHost + "\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-fav"_s, u"*"_s}));
        QFETCH(int, refused);
        // The list holds as many copies of the text as there are refused favourites, so a missing
        // or doubled report fails too.
        QCOMPARE(session.SendErrors(), QStringList(refused, refusal));
        QTEST(view.Woken, "woken");
        QCOMPARE(view.Status, refused == 2 ? refusal : QStringLiteral("Packet sent to 00:11:22:33:44:03"));
        QCOMPARE(FReceiver.Receive().size(), 3 - refused);
    }

    // A favourite with an address is woken, for a window to wait for it,
    // right after its own status text, batch or not.
    void startupWatchedFavouriteWokenInOrder()
    {
        WriteFile("Favourites.ini", "[A]\nMAC=00:11:22:33:44:01\nAddress=10.9.9.1\n[B]\nMAC=00:11:22:33:44:02\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-fav"_s, u"*"_s}));
        QCOMPARE(view.Woken, (QStringList{u"A"_s, u"B"_s}));
        // The 1 means that only A's own status text had been set when A was reported as woken, so
        // A is not held back until the batch is over.
        QCOMPARE(view.WokenAfter.first(), 1);
        QCOMPARE(view.Statuses.last(), QStringLiteral("Packet sent to 00:11:22:33:44:02"));
        QCOMPARE(FReceiver.Receive().size(), 2);
    }

    // A refused bind fails every favourite of the batch with its own message,
    // in order, and leaves the status of the last.
    void startupBindFailureForEachFavourite()
    {
        PointAtReceiver("boundIp=192.0.2.1\n");
        WriteFile("Favourites.ini", "[A]\nMAC=00:11:22:33:44:01\n[B]\nMAC=00:11:22:33:44:02\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-fav"_s, u"*"_s}));
        const QString bind =
            QStringLiteral("Socket konnte nicht gebunden werden. Adresse und Port werden bereits verwendet.");
        QCOMPARE(session.SendErrors(), (QStringList{bind, bind}));
        QCOMPARE(view.Status, bind);
        QVERIFY(FReceiver.Receive(50).isEmpty());
    }
};

// Creates no application object, so the start-up has to manage here without QCoreApplication. The
// .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestSessionStart)
#include "test_SessionStart.moc"
