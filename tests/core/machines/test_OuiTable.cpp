/*
 * Checks that a maker list in either of two text forms becomes a lookup from a MAC address to a
 * maker's name. The rows of makers each write one list to a temporary folder, load it through a
 * list of candidate paths and ask for one address. The other tests are about the paths: files that
 * do not exist leave the table empty without an error, while something at a path that is no
 * regular file, or is too large, raises EFileException and leaves the table empty as well.
 */
#include "core/machines/OuiTable.h"

#include "ExpectException.h"
#include "TestFiles.h"
#include "platform/files/TextFile.h"

#include <QtTest>
#include <sys/stat.h>

namespace {

// Lines as Debian's ieee-data ships them, trimmed to a few makers.
const QByteArray OuiTxt = "OUI/MA-L                                                    Organization                 \n"
                          "company_id                                                  Organization                 \n"
                          "                                                            Address                      \n"
                          "\n"
                          "00-22-72   (hex)\t\tAmerican Micro-Fuel Device Corp.\n"
                          "002272     (base 16)\t\tAmerican Micro-Fuel Device Corp.\n"
                          "\t\t\t\t2181 Buchanan Loop\n"
                          "\n"
                          "A4-5E-60   (hex)\t\tApple, Inc.\r\n"
                          "A45E60     (base 16)\t\tApple, Inc.\r\n"
                          "\n"
                          "08-00-27   (hex)\t\tPCS Systemtechnik GmbH\n";
// The quoted names need real CSV reading: a comma within quotes belongs to the name, and a doubled
// quote within quotes stands for one quote character.
const QByteArray OuiCsv = "Registry,Assignment,Organization Name,Organization Address\n"
                          "MA-L,002272,American Micro-Fuel Device Corp.,2181 Buchanan Loop Ferndale WA US 98248 \n"
                          "MA-L,A45E60,\"Apple, Inc.\",1 Infinite Loop Cupertino CA US 95014 \n"
                          "MA-L,F4F5E8,\"Google, Inc. \"\"Nest\"\"\",1600 Amphitheatre Parkway\n"
                          "MA-M,0055DA1,Shinko Technos co.,ltd.,Osaka JP\n";

} // namespace

class TestOuiTable : public QObject
{
    Q_OBJECT

private slots:
    void makers_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("maker");
        QTest::newRow("txt") << OuiTxt << "00:22:72:01:02:03"
                             << "American Micro-Fuel Device Corp.";
        // The address differs from the list in separators and case, and this entry's lines end in
        // CR LF. A carriage return left on the name would make the comparison fail.
        QTest::newRow("txt, lower case, dashes, CR LF") << OuiTxt << "a4-5e-60-ff-ff-ff"
                                                        << "Apple, Inc.";
        // This entry has no (base 16) line and no postal address after it, so its maker must come
        // from the (hex) line alone.
        QTest::newRow("txt, last line") << OuiTxt << "08:00:27:00:00:01"
                                        << "PCS Systemtechnik GmbH";
        QTest::newRow("txt, unknown") << OuiTxt << "00:00:01:00:00:00"
                                      << "";
        QTest::newRow("csv") << OuiCsv << "00:22:72:01:02:03"
                             << "American Micro-Fuel Device Corp.";
        QTest::newRow("csv quoted comma") << OuiCsv << "A4:5E:60:00:00:00"
                                          << "Apple, Inc.";
        QTest::newRow("csv doubled quotes") << OuiCsv << "F4:F5:E8:00:00:00"
                                            << "Google, Inc. \"Nest\"";
        // The address does lie in the listed block 0055DA1, which has seven digits. Cutting that
        // assignment to its first six would wrongly give the whole of 00:55:DA to this maker.
        QTest::newRow("csv, only MA-L blocks") << OuiCsv << "00:55:DA:10:00:00"
                                               << "";
        // The header's second field is the word Assignment. A conversion that yields 0 on failure
        // would file the header under 00:00:00, which is what this address would find.
        QTest::newRow("csv header is no maker") << OuiCsv << "00:00:00:00:00:00"
                                                << "";
    }
    void makers()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, mac);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oui"));
        WriteFile(path, file);
        TOuiTable table;
        // The first path does not exist and must be passed over without an exception, or the list
        // behind it would not be reached.
        table.Load({dir.filePath(QStringLiteral("missing.txt")), path});
        QTEST(table.Maker(mac), "maker");
    }

    void noFileNoMakers()
    {
        QTemporaryDir dir;
        TOuiTable table;
        table.Load({dir.filePath(QStringLiteral("oui.txt")), dir.filePath(QStringLiteral("oui.csv"))});
        QCOMPARE(table.Count(), 0);
        QCOMPARE(table.Maker(QStringLiteral("00:22:72:01:02:03")), QString());
    }

    // Only a regular file below the cap of text files is read; anything else
    // there is refused at once, never waited for and never read whole.
    void makersFromNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("directory") << "dir";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("larger than the cap") << "large";
    }
    void makersFromNoRegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oui.txt"));
        // The reason for three of the four kinds; only the oversized file replaces it below.
        QString reason = QStringLiteral("it is not a regular file.");
        if (kind == u"fifo") {
            // Opening a FIFO for reading blocks until a writer comes. There is none here, so a
            // loader that opened it before looking at its kind would hang the test.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"dir") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == u"zero") {
            // The link leads to a device whose data never ends, so the kind that counts is that of
            // the link's target, and a size limit alone would not describe the refusal.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            // Sparse: no disk is used.
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // One byte past the cap is the smallest size over it, so a comparison that is off by
            // one shows here.
            QVERIFY(big.resize(MaxTextFileSize + 1));
            reason = QStringLiteral("it is larger than 256 MiB.");
        }
        TOuiTable table;
        // The second path does not exist, so the exception can come only from the first. Unlike a
        // missing file, one that is refused stops the load.
        VERIFY_THROWS_MESSAGE(EFileException, QStringLiteral("Unable to read %1: %2").arg(path, reason),
                              table.Load({path, dir.filePath(QStringLiteral("oui.csv"))}));
        QCOMPARE(table.Count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOuiTable)
#include "test_OuiTable.moc"
