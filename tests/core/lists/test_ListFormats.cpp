/*
 * Feeds lists of machines to ReadList as literal bytes and compares the rows, the format it
 * settled on or the error it raises with expected text; exports are checked largely by reading
 * them back. Each _data slot fills a table, and the slot of the same name runs once for each of
 * its rows. Describe and Fields flatten rows and favourites to strings, so a failed comparison
 * prints readable text. The optional format handed to ReadList works both ways: set, it forces a
 * format; empty, it receives the recognised one. Tests that need files share one temporary
 * directory and use different file names in it.
 */
#include "core/lists/ListExport.h"
#include "core/lists/ListFormats.h"

#include "ExpectException.h"
#include "TestFiles.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A row in one line: where it starts, the favourite's name and values, or why it is skipped.
QString Describe(const TListRow& aRow)
{
    const TRouzelFavouriteItem& item = aRow.Item;
    // A skipped row returns here, before its name and MAC, so an expected line such as "3 skip: no
    // MAC address" carries only the line number and the reason.
    if (!aRow.Skip.isEmpty())
        return u"%1 skip: %2"_s.arg(aRow.Line).arg(aRow.Skip);
    // The line number goes in by itself first; name and MAC then go in together in one pass, so a
    // name that holds text like %3 is not taken for a place marker.
    QString text = u"%1 [%2] %3"_s.arg(aRow.Line).arg(item.Name(), item.MAC());
    if (!item.Address().isEmpty())
        text += u" address=" + item.Address();
    if (!item.Host().isEmpty())
        text += u" host=" + item.Host();
    // Tests whether a port is set, not its value, so port 0 would show as port=0 and not vanish.
    if (item.Port())
        text += u" port=" + QString::number(*item.Port());
    // The bar makes a missed split visible: "lab,night" in a CSV field has to come out as
    // lab|night, while a group left whole would still show its comma.
    if (!item.Groups().isEmpty())
        text += u" groups=" + item.Groups().join(u'|');
    if (!item.Password().isEmpty())
        text += u" password=" + item.Password();
    return text;
}

QStringList Describe(const QList<TListRow>& aRows)
{
    QStringList rows;
    for (const TListRow& row : aRows)
        rows.append(Describe(row));
    return rows;
}

// Every field of a favourite, to compare one with its copy after a round trip.
QStringList Fields(const TRouzelFavouriteItem& aItem)
{
    // An unset port or repeat becomes "-", which keeps it apart from a set 0. The schedule, a
    // fraction of a day, is printed with 12 significant digits: one second is about 0.0000116, so
    // a shift of a second still shows, while noise in the last bits of the double does not.
    return {aItem.Name(),
            aItem.MAC(),
            aItem.Address(),
            aItem.Host(),
            aItem.Port() ? QString::number(*aItem.Port()) : u"-"_s,
            aItem.Password(),
            aItem.Groups().join(u'|'),
            aItem.Repeat() ? QString::number(*aItem.Repeat()) : u"-"_s,
            aItem.SendOnStart() ? u"start"_s : u"-"_s,
            aItem.SendOnSchedule() ? u"scheduled"_s : u"-"_s,
            QString::number(aItem.Schedule(), 'g', 12),
            aItem.Relay(),
            aItem.Shutdown(),
            aItem.ShutdownCommand()};
}

} // namespace

// Reading lists of machines in each format, and writing them.
class TestListFormats : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void readsEachFormat_data()
    {
        // "forced" is the format name given by the user; where it is null, ReadList has to
        // recognise the format, and "format" is the answer expected in both cases. "rows" holds
        // the output of Describe. A MAC keeps the notation it was written in if it has full octets
        // and separators, but 001A2B3C4D60 gains colons.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("forced");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("ethers") << QByteArray("# machines of the lab\n"
                                              "8:0:20:1:2:3\tsun1   # the old one\n"
                                              "\n"
                                              "00:1a:2b:3c:4d:5e 192.168.1.10\n")
                                << QString() << u"ethers"_s
                                << QStringList{u"2 [sun1] 08:00:20:01:02:03 address=sun1"_s,
                                               u"4 [192.168.1.10] 00:1a:2b:3c:4d:5e address=192.168.1.10"_s};
        // Here the second field is where the packet goes, so it lands in host and not in address,
        // and the MAC doubles as the name. The line with a MAC alone does not fit ethers, which
        // lets the format be recognised without a switch.
        QTest::newRow("wakeonlan -f") << QByteArray("# wakeonlan -f\n"
                                                    "00:11:22:33:44:55\n"
                                                    "00:11:22:33:44:66 192.168.1.255\n"
                                                    "00-11-22-33-44-77 10.0.0.255 7 # with a port\n")
                                      << QString() << u"wakeonlan"_s
                                      << QStringList{
                                             u"2 [00:11:22:33:44:55] 00:11:22:33:44:55"_s,
                                             u"3 [00:11:22:33:44:66] 00:11:22:33:44:66 host=192.168.1.255"_s,
                                             u"4 [00-11-22-33-44-77] 00-11-22-33-44-77 host=10.0.0.255 port=7"_s};
        // "MAC address" lines fit both; the switch decides.
        QTest::newRow("wakeonlan forced")
            << QByteArray("00:11:22:33:44:66 192.168.1.255\n") << u"wakeonlan"_s << u"wakeonlan"_s
            << QStringList{u"1 [00:11:22:33:44:66] 00:11:22:33:44:66 host=192.168.1.255"_s};
        // A Windows network scanner's export: quoted names, columns we do
        // not know, a machine that gave no MAC.
        QTest::newRow("csv, a scanner's columns")
            << QByteArray("\"IP Address\",\"Computer Name\",\"MAC Address\",\"Manufacturer\"\r\n"
                          "\"192.168.1.20\",\"OFFICE-PC\",\"00-1A-2B-3C-4D-5E\",\"Intel Corporate\"\r\n"
                          "\"192.168.1.21\",\"\",\"\",\"\"\r\n"
                          "\"192.168.1.22\",\"\",\"001A2B3C4D60\",\"\"\r\n")
            << QString() << u"csv"_s
            << QStringList{u"2 [OFFICE-PC] 00-1A-2B-3C-4D-5E address=192.168.1.20"_s, u"3 skip: no MAC address"_s,
                           u"4 [192.168.1.22] 00:1A:2B:3C:4D:60 address=192.168.1.22"_s};
        // Semicolons, as spreadsheets write where the comma is the decimal
        // mark; a quoted field holds the separator, a doubled quote and a
        // line break, which moves the next row's line.
        QTest::newRow("csv, semicolons and quotes")
            << QByteArray("name;mac;ip;broadcast;port;group\n"
                          "\"Lab; west\";00:11:22:33:44:01;;10.0.0.255;7;\"lab,night\"\n"
                          "\"say \"\"hi\"\"\nthere\";00:11:22:33:44:02;nas.lan;;;\n"
                          "  plain  ;00:11:22:33:44:03;;;;\n")
            << QString() << u"csv"_s
            << QStringList{u"2 [Lab; west] 00:11:22:33:44:01 host=10.0.0.255 port=7 groups=lab|night"_s,
                           u"3 [say \"hi\"\nthere] 00:11:22:33:44:02 address=nas.lan"_s,
                           u"5 [plain] 00:11:22:33:44:03"_s};
        // The name is the host name up to its first dot, nas.lan giving nas; with an empty third
        // field the IP address stands in for it.
        QTest::newRow("rouzel -scan") << QByteArray("10.0.0.7\t02:00:00:00:00:07\tnas.lan\n"
                                                    "10.0.0.9\t02:00:00:00:00:09\t\n")
                                      << QString() << u"scan"_s
                                      << QStringList{u"1 [nas] 02:00:00:00:00:07 address=10.0.0.7"_s,
                                                     u"2 [10.0.0.9] 02:00:00:00:00:09 address=10.0.0.9"_s};
        QTest::newRow("json") << QByteArray("[\n"
                                            "  {\"Name\": \"Office\", \"MAC\": \"00:11:22:33:44:55\", \"Port\": 7,\n"
                                            "   \"Groups\": [\"a\", \"b\"], \"Comment\": \"ignored\"},\n"
                                            "  {\"mac\": \"00:11:22:33:44:56\", \"password\": \"01:02:03:04\"}\n"
                                            "]\n")
                              << QString() << u"json"_s
                              << QStringList{u"2 [Office] 00:11:22:33:44:55 port=7 groups=a|b"_s,
                                             u"4 [00:11:22:33:44:56] 00:11:22:33:44:56 password=01:02:03:04"_s};
    }
    void readsEachFormat()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, forced);
        QFETCH(QString, format);
        QFETCH(QStringList, rows);
        // Goes in as the forced format, or empty, and comes back from ReadList with the format
        // used, so it must be looked at only after the call.
        std::optional<TListFormat> used = ListFormatNamed(forced);
        const QList<TListRow> read = ReadList(text, used);
        // Has to precede the next check, which dereferences the optional; a failed QVERIFY leaves
        // the function here.
        QVERIFY(used.has_value());
        QCOMPARE(ListFormatName(*used), format);
        QCOMPARE(Describe(read), rows);
    }

    // A malformed list is refused whole, naming the line; nothing of it is read.
    void refusesMalformedLists_data()
    {
        // A message that ends in a colon and a space is compared as a prefix only; the others must
        // match in full.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("forced");
        QTest::addColumn<QString>("message");

        // The literal is split after \x7f because E is a hexadecimal digit and would be read as
        // part of the escape. The zero bytes are appended as their own array, since a QByteArray
        // built from a plain C string ends at the first zero.
        QTest::newRow("binary") << QByteArray("00:11:22:33:44:55 a\n\x7f"
                                              "ELF\x02\x01\x01") +
                                       QByteArray(3, '\0')
                                << QString() << u"line 2: the file holds binary data, not a list of machines"_s;
        // The error names the line where the quote opens, 3, not the end of the text where the
        // missing quote is noticed.
        QTest::newRow("quote left open") << QByteArray("Name,MAC\nok,00:11:22:33:44:55\n\"open,00:11:22:33:44:56\n")
                                         << QString() << u"line 3: a quoted field is not closed"_s;
        QTest::newRow("csv, MAC that is none") << QByteArray("Name,MAC\nok,00:11:22:33:44:55\nbad,00:11:22:33:44:5G\n")
                                               << QString() << u"line 3: \"00:11:22:33:44:5G\" is not a MAC address"_s;
        QTest::newRow("csv, no MAC column")
            << QByteArray("\n\nName,IP\na,10.0.0.1\n") << QString() << u"line 3: the header row names no MAC column"_s;
        // The second MAC has five octets. Forcing ethers makes sure that the complaint comes from
        // that format's own check.
        QTest::newRow("ethers, MAC that is none")
            << QByteArray("00:11:22:33:44:55 a\n00:11:22:33:44 b\n") << u"ethers"_s
            << u"line 2: \"00:11:22:33:44\" is not a MAC address"_s;
        // Needs the switch: unforced, a line with a MAC alone is a valid wakeonlan list, as the
        // reading table shows.
        QTest::newRow("ethers, no host") << QByteArray("00:11:22:33:44:55\n") << u"ethers"_s
                                         << u"line 1: an ethers line is a MAC address and a host name or address"_s;
        // 70000 is past the upper bound of 65535. The format is still recognised without a switch,
        // so the bad port is reported and not an unknown kind of list.
        QTest::newRow("wakeonlan, bad port") << QByteArray("#\n00:11:22:33:44:55 10.0.0.255 70000\n") << QString()
                                             << u"line 2: Port must be a number from 0 to 65535, or empty"_s;
        QTest::newRow("csv, bad address") << QByteArray("MAC;Address\n00:11:22:33:44:55;not an address\n") << QString()
                                          << u"line 2: \"not an address\" is neither an IP address nor a host name"_s;
        QTest::newRow("csv, bad password")
            << QByteArray("MAC,Password\n00:11:22:33:44:55,01:02\n") << QString() << u"line 2: "_s;
        QTest::newRow("json, syntax") << QByteArray("[\n{\"MAC\": \"00:11:22:33:44:55\"},\n{\"MAC\" 1}\n]\n")
                                      << QString() << u"line 3: "_s;
        QTest::newRow("json, not an array") << QByteArray("{\"MAC\": \"00:11:22:33:44:55\"}") << QString()
                                            << u"line 1: a JSON list of machines is an array of objects"_s;
    }
    void refusesMalformedLists()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, forced);
        QFETCH(QString, message);
        std::optional<TListFormat> used = ListFormatNamed(forced);
        // The lambda drops the rows, as only the exception matters. The result stays empty if none
        // is raised, which the next check catches before the message is dereferenced.
        const std::optional<QString> raised = RaisedMessage<EListException>([&] { ReadList(text, used); });
        QVERIFY(raised.has_value());
        if (message.endsWith(u": "))
            QVERIFY2(raised->startsWith(message), qPrintable(*raised)); // the check's own text follows
        else
            QCOMPARE(*raised, message);
    }

    // A file is read whole up to 16 MiB; a larger one, or none, is an error.
    void readsFilesUpToTheLimit()
    {
        const QString small = FDir.filePath(u"ethers"_s);
        WriteFile(small, "00:11:22:33:44:55 a\n");
        QCOMPARE(ReadListBytes(small), QByteArray("00:11:22:33:44:55 a\n"));
        const QString large = FDir.filePath(u"large.csv"_s);
        {
            // The inner block closes the file before ReadListBytes opens it by name.
            QFile file(large);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(100 * 1024 * 1024)); // sparse: costs no disk
        }
        VERIFY_THROWS_MESSAGE(EListException, u"Unable to read %1: it is larger than 16 MiB."_s.arg(large),
                              ReadListBytes(large));
        const QString missing = FDir.filePath(u"missing"_s);
        VERIFY_THROWS_MESSAGE(EListException, u"Unable to read %1: there is no such file"_s.arg(missing),
                              ReadListBytes(missing));
    }

    // Export, then import: every field CSV and JSON carry comes back.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("csv") << u"csv"_s;
        QTest::newRow("json") << u"json"_s;
    }
    void roundTrip()
    {
        QFETCH(QString, format);
        // The name gathers what an unquoted CSV field would lose or break on: a leading space,
        // which is trimmed in a plain field, a comma, a semicolon, double quotes and a line break.
        TRouzelFavouriteItem full(u" Lab, \"west\"; 2\nfloor"_s);
        // Mixed case and mixed separators show that both formats carry the MAC as written, without
        // normalising it.
        full.SetMAC(u"0a-1B-2c-3D-4e-5F"_s);
        full.SetAddress(u"lab.example.org"_s);
        full.SetHost(u"10.0.0.255"_s);
        full.SetPort(7);
        full.SetPassword(u"01:02:03:04:05:06"_s);
        full.SetGroups({u"lab"_s, u"night shift"_s});
        full.SetRepeat(3);
        full.SetSendOnStart(true);
        full.SetSendOnSchedule(true);
        full.SetSchedule(TimeFraction(7, 30, 15));
        full.SetRelay(u"pi@gateway"_s);
        full.SetShutdown(u"admin@lab"_s);
        full.SetShutdownCommand(u"sudo systemctl suspend; echo \"done\""_s);
        // Only name and MAC are set, so the empty and unset fields must come back unset and not as
        // 0 or some default.
        TRouzelFavouriteItem bare(u"bare"_s);
        bare.SetMAC(u"00:00:00:00:00:01"_s);
        // The list holds plain pointers to the two locals and owns neither; they have to outlive
        // each export below.
        const QList<const TRouzelFavouriteItem*> favourites = {&full, &bare};

        const TListFormat listFormat = *ListFormatNamed(format);
        const QByteArray bytes = ExportList(favourites, listFormat, true);
        QVERIFY(ExportHoldsPassword(favourites, listFormat, true));
        std::optional<TListFormat> used; // recognised from the content
        const QList<TListRow> rows = ReadList(bytes, used);
        QCOMPARE(used, std::optional<TListFormat>(listFormat));
        // Checked before rows[0] and rows[1] are used, since an index past the end of a QList is
        // not allowed.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(Fields(rows[0].Item), Fields(full));
        QCOMPARE(Fields(rows[1].Item), Fields(bare));

        // Without the switch no password is written, and none comes back.
        const QByteArray withoutPasswords = ExportList(favourites, listFormat, false);
        QVERIFY(!ExportHoldsPassword(favourites, listFormat, false));
        QVERIFY2(!withoutPasswords.contains("01:02:03:04:05:06"), withoutPasswords.constData());
        // The column heading or key has to go too, not just the value.
        QVERIFY(!withoutPasswords.contains("Password"));
        // A fresh optional, so the format is recognised once more from the bytes without passwords
        // and not forced by the first result.
        std::optional<TListFormat> again;
        QCOMPARE(ReadList(withoutPasswords, again)[0].Item.Password(), QString());
    }

    // ethers holds a host name or an address after the MAC, with colons.
    void exportsEthers()
    {
        // One favourite for each source of the second field: "nas" is usable as a host name as it
        // stands, "Printer room" has an address that is taken instead, and "Büro 2" has none, so
        // its ü and its space each become a dash: B-ro-2.
        TRouzelFavouriteItem host(u"nas"_s), spaced(u"Printer room"_s), named(u"Büro 2"_s);
        host.SetMAC(u"00-11-22-33-44-55"_s);
        spaced.SetMAC(u"00:11:22:33:44:56"_s);
        spaced.SetAddress(u"192.168.1.30"_s);
        named.SetMAC(u"00:11:22:33:44:57"_s);
        const QByteArray text = ExportList({&host, &spaced, &named}, TListFormat::Ethers, true);
        QCOMPARE(text, QByteArray("00:11:22:33:44:55 nas\n"
                                  "00:11:22:33:44:56 192.168.1.30\n"
                                  "00:11:22:33:44:57 B-ro-2\n"));
        // These lines would also fit wakeonlan; unforced, they must be taken for ethers, or the
        // export could not be imported again without the switch.
        std::optional<TListFormat> used;
        QCOMPARE(ReadList(text, used).size(), 3);
        QCOMPARE(used, std::optional<TListFormat>(TListFormat::Ethers));
    }

    // A file that holds a password is readable by its owner alone.
    void writesPrivateFiles()
    {
        const QString file = FDir.filePath(u"export.csv"_s);
        WriteListFile(file, "secret\n", true);
        QCOMPARE(ReadFile(file), QByteArray("secret\n"));
        // Masks out the owner's bits, which may vary, and leaves read and write for group and
        // others; each of these four must be off.
        const QFileDevice::Permissions others =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
        // Overwrites the same file with 6 bytes where there were 7, so a write that did not
        // truncate would leave a stray byte behind.
        WriteListFile(file, "plain\n", false);
        QCOMPARE(ReadFile(file), QByteArray("plain\n"));
    }

    // The extension counts in either case, and a file called ethers is known by its whole name,
    // having no extension. An unknown extension gives an empty optional, not a default format.
    void formatOfFileName()
    {
        QCOMPARE(ExportFormatOfFile(u"/tmp/list.CSV"_s), std::optional<TListFormat>(TListFormat::Csv));
        QCOMPARE(ExportFormatOfFile(u"/tmp/list.json"_s), std::optional<TListFormat>(TListFormat::Json));
        QCOMPARE(ExportFormatOfFile(u"/etc/ethers"_s), std::optional<TListFormat>(TListFormat::Ethers));
        QCOMPARE(ExportFormatOfFile(u"/tmp/list.txt"_s), std::nullopt);
    }

private:
    // Time of day as a fraction of 86400 seconds, the form SetSchedule is given: 7:30:15 is 27015
    // seconds, about 0.312674. The divisor is a double because integer division would give 0 for
    // each time before midnight.
    static double TimeFraction(int aHour, int aMinute, int aSecond)
    {
        return (aHour * 3600 + aMinute * 60 + aSecond) / 86400.0;
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestListFormats)
#include "test_ListFormats.moc"
