/*
 * Pins down what TConfig reads from a settings file and the exact bytes it writes back. Most tests
 * put raw text in the file, build a TConfig from it, change some values, save, and compare the
 * whole file as bytes, so key order, spelling and untouched lines count as much as the values.
 * Many then read the file with a second TConfig to show that the values survive the round trip.
 * SaveToFile writes the full set of keys, while Commit writes just the keys named in its mask. The
 * remaining tests cover saves that fail and two processes writing one file together.
 */
#include "core/settings/uConfig.h"

#include "ExpectException.h"
#include "TestFiles.h"
#include "WriteLimit.h"

#include <QtTest>

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. The
// temporary folder belongs to the test object and is shared by all of them, so anything a test
// makes there besides settings.ini is still present for the tests after it.
class TestConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    QString FFile;

    // Writes the bytes as given and bypasses TConfig, so a test can set up text that TConfig
    // itself would not produce, such as odd letter case or bad numbers.
    void WriteSettings(const QByteArray& aData) { WriteFile(FFile, aData); }
    QByteArray ReadSettings() { return ReadFile(FFile); }

private slots:
    // Runs before each test and before each data row. Removing the file matters because a save
    // keeps the content it finds: a key left by an earlier row would turn a "missing" case into a
    // "present" one.
    void init()
    {
        FFile = FDir.filePath(QStringLiteral("settings.ini"));
        QFile::remove(FFile);
    }

    void defaultsWithoutFile()
    {
        {
            // The inner block destroys the config before the check below it, so neither building,
            // reading nor destroying a TConfig may create the file.
            TConfig config(FFile);
            QCOMPARE(config.Language(), QStringLiteral("en"));
            QCOMPARE(config.BoundIp(), QString());
            QCOMPARE(config.Host(), QStringLiteral("255.255.255.255"));
            QCOMPARE(config.Port(), quint16(9));
        }
        QVERIFY(!QFile::exists(FFile));
    }

    // Two rules meet here. Text that is no integer, or that exceeds 32 bits, gives the default 9.
    // An integer that can be read is then cut to 16 bits, without a range check. Hex is accepted
    // with the prefixes 0x, x and $, so a bare 1F is not a number.
    void port_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("0x1F") << QByteArray("0x1F") << 31;
        QTest::newRow("$1F") << QByteArray("$1F") << 31;
        QTest::newRow("x1F") << QByteArray("x1F") << 31;
        QTest::newRow("1F") << QByteArray("1F") << 9;
        QTest::newRow("3.5") << QByteArray("3.5") << 9;
        // Cutting this number to 16 bits would give 59391, so the expected 9 shows that it is
        // rejected before any wrapping.
        QTest::newRow("beyond 32 bits") << QByteArray("99999999999") << 9;
        QTest::newRow("empty") << QByteArray("") << 9;
        // 70000 - 65536 = 4464.
        QTest::newRow("70000") << QByteArray("70000") << 4464;
        QTest::newRow("-1") << QByteArray("-1") << 65535;
        QTest::newRow("65536") << QByteArray("65536") << 0;
        // 65545 - 65536 = 9, which happens to equal the default although the value was read and
        // wrapped.
        QTest::newRow("65545") << QByteArray("65545") << 9;
        // The sign comes before the hex prefix: -$10 is -16, and 65536 - 16 = 65520.
        QTest::newRow("-$10") << QByteArray("-$10") << 65520;
    }
    void port()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, port);
        WriteSettings("[settings]\nport=" + text + "\n");
        QCOMPARE(int(TConfig(FFile).Port()), port);
    }

    // A key that is present but empty differs from a missing one: without the key the language
    // would be "en". For the port, by contrast, an empty value does mean the default.
    void emptyLanguageStaysEmpty()
    {
        WriteSettings("[settings]\nlanguage=\n");
        QCOMPARE(TConfig(FFile).Language(), QString());
    }

    // Section and key names match regardless of case, so a file with other capitals is read as
    // usual.
    void caseOfNames()
    {
        WriteSettings("[Settings]\nHOST=10.0.0.255\n");
        QCOMPARE(TConfig(FFile).Host(), QStringLiteral("10.0.0.255"));
    }

    // One value is changed, yet the save writes all four basic keys in this fixed order. The
    // optional keys, such as waitSeconds or tray, stay out because they hold their defaults.
    void saveFromScratch()
    {
        TConfig config(FFile);
        config.SetPort(65535);
        config.SaveToFile();
        QCOMPARE(ReadSettings(), QByteArray("[settings]\nlanguage=en\nboundIp=\nhost=255.255.255.255\nport=65535\n"));
    }

    // The save edits the file in place. "Host" is matched despite its capital and keeps its
    // spelling and position, the unknown key and the other section survive, and the missing keys
    // are added at the end of the settings section in the usual order.
    void saveKeepsOtherContent()
    {
        WriteSettings("[window]\nx=1\n[Settings]\nHost=old\ncolour=blue\n");
        TConfig config(FFile);
        config.SetHost(QStringLiteral("10.1.2.3"));
        config.SetLanguage(QStringLiteral("de"));
        config.SaveToFile();
        QCOMPARE(ReadSettings(),
                 QByteArray("[window]\nx=1\n[Settings]\nHost=10.1.2.3\ncolour=blue\nlanguage=de\nboundIp=\nport=9\n"));
        const TConfig again(FFile);
        QCOMPARE(again.Language(), QStringLiteral("de"));
        QCOMPARE(again.Host(), QStringLiteral("10.1.2.3"));
    }

    // This key is optional: it is written if it is on or if the file already holds it. In the
    // expected text a key that was present keeps its place at the top, and the four basic keys
    // follow because they were missing; a newly added one comes after them.
    void allInterfaces_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("set"); // the value given before saving
        QTest::addColumn<QByteArray>("saved");
        const QByteArray keys = "language=en\nboundIp=\nhost=255.255.255.255\nport=9\n";
        QTest::newRow("missing, stays off: written as before")
            << QByteArray("[settings]\n") << false << false << "[settings]\n" + keys;
        QTest::newRow("missing, turned on")
            << QByteArray("[settings]\n") << false << true << "[settings]\n" + keys + "allInterfaces=1\n";
        QTest::newRow("1, turned off: kept as 0")
            << QByteArray("[settings]\nallInterfaces=1\n") << true << false << "[settings]\nallInterfaces=0\n" + keys;
        QTest::newRow("0, stays") << QByteArray("[settings]\nallInterfaces=0\n") << false << false
                                  << "[settings]\nallInterfaces=0\n" + keys;
        QTest::newRow("0x1 reads as on") << QByteArray("[settings]\nallInterfaces=0x1\n") << true << true
                                         << "[settings]\nallInterfaces=1\n" + keys;
        // The value is read as a number, so a word counts as off. As the key was present, the save
        // replaces the word with a plain 0.
        QTest::newRow("yes reads as off") << QByteArray("[settings]\nallInterfaces=yes\n") << false << false
                                          << "[settings]\nallInterfaces=0\n" + keys;
    }
    void allInterfaces()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, on);
        QFETCH(bool, set);
        QFETCH(QByteArray, saved);
        WriteSettings(file);
        TConfig config(FFile);
        QCOMPARE(config.AllInterfaces(), on);
        config.SetAllInterfaces(set);
        config.SaveToFile();
        QCOMPARE(ReadSettings(), saved);
        QCOMPARE(TConfig(FFile).AllInterfaces(), set);
    }

    // Follows the same pattern with a number, where the default is 120 and anything below 1 means
    // the default. The column "read" is what the file gives at first, and "set" is what the setter
    // receives before the save.
    void waitSeconds_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("set"); // the value given before saving
        QTest::addColumn<QByteArray>("saved");
        const QByteArray keys = "language=en\nboundIp=\nhost=255.255.255.255\nport=9\n";
        QTest::newRow("missing, default kept: written as before")
            << QByteArray("[settings]\n") << 120 << 120 << "[settings]\n" + keys;
        QTest::newRow("missing, changed")
            << QByteArray("[settings]\n") << 120 << 45 << "[settings]\n" + keys + "waitSeconds=45\n";
        QTest::newRow("present, kept") << QByteArray("[settings]\nwaitSeconds=30\n") << 30 << 30
                                       << "[settings]\nwaitSeconds=30\n" + keys;
        QTest::newRow("present, back to the default: still written")
            << QByteArray("[settings]\nwaitSeconds=30\n") << 30 << 120 << "[settings]\nwaitSeconds=120\n" + keys;
        QTest::newRow("hex, as every integer key")
            << QByteArray("[settings]\nwaitSeconds=0x3C\n") << 60 << 60 << "[settings]\nwaitSeconds=60\n" + keys;
        QTest::newRow("zero means the default")
            << QByteArray("[settings]\nwaitSeconds=0\n") << 120 << 120 << "[settings]\nwaitSeconds=120\n" + keys;
        // Both ways in are covered: -5 from the file reads as 120, and -1 given to the setter is
        // saved as 120, so the bad number reaches neither the getter nor the file.
        QTest::newRow("negative means the default")
            << QByteArray("[settings]\nwaitSeconds=-5\n") << 120 << -1 << "[settings]\nwaitSeconds=120\n" + keys;
        QTest::newRow("no number means the default")
            << QByteArray("[settings]\nwaitSeconds=soon\n") << 120 << 120 << "[settings]\nwaitSeconds=120\n" + keys;
    }
    void waitSeconds()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, read);
        QFETCH(int, set);
        QFETCH(QByteArray, saved);
        WriteSettings(file);
        TConfig config(FFile);
        QCOMPARE(config.WaitSeconds(), read);
        config.SetWaitSeconds(set);
        config.SaveToFile();
        QCOMPARE(ReadSettings(), saved);
        // Mirrors the setter's rule: 45 comes back as 45, and -1 as 120.
        QCOMPARE(TConfig(FFile).WaitSeconds(), set < 1 ? 120 : set);
    }

    // tray, notify and windowPosition: written only once they differ from
    // what a file without them means, so older files keep their form.
    void backgroundKeys_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("notify");
        QTest::addColumn<QString>("position"); // "" for none
        QTest::addColumn<QByteArray>("saved");
        const QByteArray keys = "language=en\nboundIp=\nhost=255.255.255.255\nport=9\n";
        QTest::newRow("missing, defaults: written as before")
            << QByteArray("[settings]\n") << false << true << QString() << "[settings]\n" + keys;
        QTest::newRow("tray on") << QByteArray("[settings]\n") << true << true << QString()
                                 << "[settings]\n" + keys + "tray=1\n";
        QTest::newRow("notify off") << QByteArray("[settings]\n") << false << false << QString()
                                    << "[settings]\n" + keys + "notify=0\n";
        QTest::newRow("moved") << QByteArray("[settings]\n") << false << true << QStringLiteral("-20,340")
                               << "[settings]\n" + keys + "windowPosition=-20,340\n";
        QTest::newRow("present, back to the defaults: still written")
            << QByteArray("[settings]\ntray=1\nnotify=0\n") << false << true << QString()
            << "[settings]\ntray=0\nnotify=1\n" + keys;
    }
    // The tray, notify and position columns are values to set, not values expected from the first
    // read. After the save they are also what a fresh TConfig must return.
    void backgroundKeys()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, tray);
        QFETCH(bool, notify);
        QFETCH(QString, position);
        QFETCH(QByteArray, saved);
        WriteSettings(file);
        TConfig config(FFile);
        config.SetTray(tray);
        config.SetNotify(notify);
        // The empty string parses to no position, so those rows clear the value and expect no
        // windowPosition key in the file.
        config.SetWindowPosition(TConfig::ParsePosition(position));
        config.SaveToFile();
        QCOMPARE(ReadSettings(), saved);
        const TConfig again(FFile);
        QCOMPARE(again.Tray(), tray);
        QCOMPARE(again.Notify(), notify);
        QCOMPARE(again.WindowPosition(), TConfig::ParsePosition(position));
    }

    // A position needs exactly two integers separated by a comma; blanks around them are accepted
    // and negative values are valid. Any other text yields no position at all, not a partly filled
    // point.
    void windowPosition_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QPoint>("point");
        QTest::newRow("plain") << QStringLiteral("100,200") << true << QPoint(100, 200);
        QTest::newRow("negative, blanks") << QStringLiteral(" -1920 , 0") << true << QPoint(-1920, 0);
        QTest::newRow("missing") << QString() << false << QPoint();
        QTest::newRow("one number") << QStringLiteral("100") << false << QPoint();
        QTest::newRow("three numbers") << QStringLiteral("1,2,3") << false << QPoint();
        QTest::newRow("not numbers") << QStringLiteral("left,top") << false << QPoint();
        QTest::newRow("beyond any desktop") << QStringLiteral("2000000000,0") << false << QPoint();
    }
    void windowPosition()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QPoint, point);
        WriteSettings("[settings]\nwindowPosition=" + text.toUtf8() + "\n");
        const TConfig config(FFile);
        QCOMPARE(config.WindowPosition().has_value(), valid);
        // The optional may be dereferenced only when it holds a point. The comparison above has
        // already ended the test if has_value() and the row disagree.
        if (valid)
            QCOMPARE(*config.WindowPosition(), point);
    }

    // Moving the window writes its key alone.
    void positionCommitWritesItsKeyAlone()
    {
        WriteSettings("[settings]\nhost=10.0.0.255\n");
        TConfig config(FFile);
        TConfig values(config);
        values.SetWindowPosition(QPoint(5, 6));
        // The host is changed as well, but it is not in the mask passed to Commit, so the file
        // must keep 10.0.0.255. The expected text also shows that Commit, unlike SaveToFile, does
        // not add the missing basic keys.
        values.SetHost(QStringLiteral("192.0.2.1"));
        config.Commit(values, TConfig::KeyWindowPosition);
        QCOMPARE(ReadSettings(), QByteArray("[settings]\nhost=10.0.0.255\nwindowPosition=5,6\n"));
        QCOMPARE(config.WindowPosition(), std::optional<QPoint>(QPoint(5, 6)));
    }

    // The settings dialog's save leaves the key alone.
    // Two programs change one settings file at once, each its own key, many
    // times over: neither ever finds its last value gone (the other read the
    // file before the change and wrote it back without it), and both last
    // values end up in the file.
    void twoProcessesCommitAtOnce()
    {
        WriteSettings("[settings]\nlanguage=de\n");
        QProcess host, port;
        const int rounds = 150;
        // Both processes are started before either is waited for, so that their commits overlap.
        // Each one gets the same file and its own key name.
        for (QProcess* p : {&host, &port}) {
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QStringLiteral(SETTINGS_HELPER),
                     {QStringLiteral("commit"), FFile, p == &host ? QStringLiteral("host") : QStringLiteral("port"),
                      QString::number(rounds)});
        }
        for (QProcess* p : {&host, &port}) {
            QVERIFY(p->waitForFinished(120000));
            // The helper reports a lost update on standard output and exits with 1; passing its
            // text to the check makes the round and both values appear in the failure message.
            const QByteArray said = p->readAllStandardOutput();
            QVERIFY2(p->exitCode() == 0, said.constData());
        }
        const TConfig config(FFile);
        QCOMPARE(config.Host(), QStringLiteral("10.0.%1.%2").arg(rounds / 256).arg(rounds % 256));
        QCOMPARE(config.Port(), quint16(1000 + rounds));
        QCOMPARE(config.Language(), QStringLiteral("de"));
        // The lock file kept beside the settings must be gone once both processes are done.
        QVERIFY(!QFile::exists(FFile + QStringLiteral(".lock")));
    }

    void settingsSaveKeepsWaitSeconds()
    {
        WriteSettings("[settings]\nwaitSeconds=30\n");
        TConfig config(FFile);
        TConfig values(config);
        // The copy holds 99, but the commit names the host alone. Both the file and the config in
        // memory must therefore stay at 30, so Commit does not take over the whole copy.
        values.SetWaitSeconds(99);
        values.SetHost(QStringLiteral("10.0.0.255"));
        config.Commit(values, TConfig::KeyHost);
        QCOMPARE(ReadSettings(), QByteArray("[settings]\nwaitSeconds=30\nhost=10.0.0.255\n"));
        QCOMPARE(config.WaitSeconds(), 30);
    }

    // A refused write leaves the old file whole, never half of the new keys.
    void refusedSaveChangesNothing()
    {
        WriteSettings("[settings]\nlanguage=de\nhost=a\n");
        TConfig config(FFile);
        config.SetLanguage(QStringLiteral("en"));
        config.SetHost(QStringLiteral("b"));
        {
            // The limit lives only for this block, so it covers the save and is over before the
            // file is checked.
            const TWriteLimit limit(20); // room for the first key only
            QVERIFY_THROWS_EXCEPTION(EIniFileException, config.SaveToFile());
        }
        QCOMPARE(ReadSettings(), QByteArray("[settings]\nlanguage=de\nhost=a\n"));
        QCOMPARE(config.Host(), QStringLiteral("b")); // the new value stays in effect
    }

    // The per-user folder does not exist before the first save, which makes
    // it (and its parents) for the user alone.
    void saveMakesTheFolder()
    {
        const QString folder = FDir.filePath(QStringLiteral("config/rouzel"));
        TConfig config(folder + QStringLiteral("/settings.ini"));
        // Building a TConfig must not create the folder; only the save may. The check relies on no
        // other test having made "config" in the shared temporary folder.
        QVERIFY(!QFileInfo::exists(FDir.filePath(QStringLiteral("config"))));
        config.SetHost(QStringLiteral("h"));
        config.SaveToFile();
        QCOMPARE(ReadFile(folder + QStringLiteral("/settings.ini")),
                 QByteArray("[settings]\nlanguage=en\nboundIp=\nhost=h\nport=9\n"));
        // On Unix, Qt reports the current user's rights in separate User bits next to the Owner
        // bits. Those are masked out below, so the comparison demands full access for the owner
        // and none for group or others, on the new folder and its parent alike.
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        for (const QString& made : {folder, FDir.filePath(QStringLiteral("config"))})
            QCOMPARE(QFileInfo(made).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), owner);
    }

    void refusedSaveMessage()
    {
        // A folder that cannot be made: a file stands where it would be.
        WriteFile(FDir.filePath(QStringLiteral("no-such-dir")), QByteArray());
        // The constructor accepts a path that can never be opened; the exception is expected only
        // from SaveToFile, and its full text, including the path, is compared.
        TConfig config(FDir.filePath(QStringLiteral("no-such-dir/settings.ini")));
        VERIFY_THROWS_MESSAGE(EIniFileException,
                              QStringLiteral("In %1 kann nicht geschrieben werden")
                                  .arg(FDir.filePath(QStringLiteral("no-such-dir/settings.ini"))),
                              config.SaveToFile());
    }
    // Repeated packets: repeat and repeatInterval are written only once they
    // differ from what a file without them means, so older files keep their
    // exact form; a value that is no number or out of range means the default.
    void repeatKeys_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("setRepeat");
        QTest::addColumn<int>("setInterval");
        QTest::addColumn<QByteArray>("saved");
        const QByteArray keys = "language=en\nboundIp=\nhost=255.255.255.255\nport=9\n";
        const QByteArray older = "[settings]\nlanguage=de\nboundIp=\nhost=10.0.0.255\nport=7\nwaitSeconds=30\n";
        // The four basic keys are all present, so nothing is appended, and the defaults 1 and 500
        // add no keys. The saved file must equal the original exactly.
        QTest::newRow("older file, defaults: byte for byte") << older << 1 << 500 << 1 << 500 << older;
        QTest::newRow("count changed") << QByteArray("[settings]\n") << 1 << 500 << 3 << 500
                                       << "[settings]\n" + keys + "repeat=3\n";
        // An interval of 0 is a valid value and not a sign for the default, unlike 0 for
        // waitSeconds or repeat.
        QTest::newRow("interval changed")
            << QByteArray("[settings]\n") << 1 << 500 << 1 << 0 << "[settings]\n" + keys + "repeatInterval=0\n";
        QTest::newRow("both, the bounds") << QByteArray("[settings]\n") << 1 << 500 << 10 << 2000
                                          << "[settings]\n" + keys + "repeat=10\nrepeatInterval=2000\n";
        QTest::newRow("present, kept") << QByteArray("[settings]\nrepeat=4\nrepeatInterval=250\n") << 4 << 250 << 4
                                       << 250 << "[settings]\nrepeat=4\nrepeatInterval=250\n" + keys;
        QTest::newRow("present, back to the defaults: still written")
            << QByteArray("[settings]\nrepeat=4\nrepeatInterval=250\n") << 4 << 250 << 1 << 500
            << "[settings]\nrepeat=1\nrepeatInterval=500\n" + keys;
        QTest::newRow("hex, as every integer key")
            << QByteArray("[settings]\nrepeat=0x2\n") << 2 << 500 << 2 << 500 << "[settings]\nrepeat=2\n" + keys;
        // Both values lie one above their upper bounds, 10 and 2000. Because the keys are present,
        // the defaults are written over them.
        QTest::newRow("out of range means the default")
            << QByteArray("[settings]\nrepeat=11\nrepeatInterval=2001\n") << 1 << 500 << 1 << 500
            << "[settings]\nrepeat=1\nrepeatInterval=500\n" + keys;
        QTest::newRow("zero and negative") << QByteArray("[settings]\nrepeat=0\nrepeatInterval=-1\n") << 1 << 500 << 1
                                           << 500 << "[settings]\nrepeat=1\nrepeatInterval=500\n" + keys;
        // "1s" is rejected as a whole; the leading 1 is not used.
        QTest::newRow("no number means the default")
            << QByteArray("[settings]\nrepeat=often\nrepeatInterval=1s\n") << 1 << 500 << 1 << 500
            << "[settings]\nrepeat=1\nrepeatInterval=500\n" + keys;
        // The setters turn 11 and 3000 into the defaults 1 and 500, and since the file has neither
        // key, nothing is written for them.
        QTest::newRow("bad values set mean the default")
            << QByteArray("[settings]\n") << 1 << 500 << 11 << 3000 << "[settings]\n" + keys;
    }
    void repeatKeys()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, setRepeat);
        QFETCH(int, setInterval);
        QFETCH(QByteArray, saved);
        WriteSettings(file);
        TConfig config(FFile);
        // QTEST compares with the named column of the current row, which is why "repeat" and
        // "interval" are not fetched above.
        QTEST(config.Repeat(), "repeat");
        QTEST(config.RepeatInterval(), "interval");
        config.SetRepeat(setRepeat);
        config.SetRepeatInterval(setInterval);
        config.SaveToFile();
        QCOMPARE(ReadSettings(), saved);
        const TConfig again(FFile);
        // Only the upper bounds need handling here, since no row sets a repeat below 1 or an
        // interval below 0.
        QCOMPARE(again.Repeat(), setRepeat > 10 ? 1 : setRepeat);
        QCOMPARE(again.RepeatInterval(), setInterval > 2000 ? 500 : setInterval);
        // A copy for a dialog carries them, and tells them apart.
        const TConfig copy(again);
        QCOMPARE(copy.Repeat(), again.Repeat());
        QCOMPARE(copy.RepeatInterval(), again.RepeatInterval());
        TConfig other(again);
        // Picks a different count that is still within 1 to 10: 1 becomes 2, 4 becomes 5 and 10
        // becomes 1. An out-of-range value would fall back to the default and might then equal the
        // original.
        other.SetRepeat(again.Repeat() % 10 + 1);
        other.SetRepeatInterval(again.RepeatInterval() == 0 ? 1 : 0);
        // The result is a bit mask of keys and must hold exactly these two, so the comparison also
        // shows that no untouched key is reported as different.
        QCOMPARE(again.DifferingKeys(other), int(TConfig::KeyRepeat | TConfig::KeyRepeatInterval));
    }
};

// No application object is created. The process test therefore waits with blocking calls instead
// of relying on an event loop.
QTEST_APPLESS_MAIN(TestConfig)
#include "test_uConfig.moc"
