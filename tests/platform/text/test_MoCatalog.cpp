/*
 * Tests the reader of compiled gettext catalogs with files built in memory, files on disk and the
 * catalogs made by the build. TMoWriter supplies well-formed bytes, and Patched or a cut turns
 * them into files with one defect each, whose status LoadFromBytes has to report. Further tests
 * look up single texts and plural forms, where a null string means that there is no translation.
 * The last ones check that the built catalogs contain the program's texts with their placeholders
 * intact. Each test loads its own TMoCatalog, so none depends on another.
 */
#include "platform/text/MoCatalog.h"

#include "MoWriter.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Makes the status usable as a column of test data. The macro specialises a Qt template and
// therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(TMoCatalog::TStatus)

namespace {

using TStatus = TMoCatalog::TStatus;

// The offsets below hold for exactly these two messages plus the header entry. A third message
// would move the translations' table to 28 + 4 * 8 = 60.
const TMoWriter::TMessages Sample = {{"Close", "Schließen"}, {"File", "Datei"}};

// In Sample's file the entries are "", "Close", "File"; their originals'
// table starts at 28, the translations' at 52.
constexpr quint32 OriginalsAt = 28;
// Three entries of 8 bytes, a length and an offset each, follow the start of the originals: 28 + 3
// * 8 = 52.
constexpr quint32 TranslationsAt = 52;

// Replaces one 32-bit word. The data comes in by value, so the caller's array stays as it was and
// serves for the next row. The value is written little-endian and suits only files built that way;
// aAt + 4 must not exceed the size, which is not checked.
QByteArray Patched(QByteArray aData, quint32 aAt, quint32 aValue)
{
    qToLittleEndian(aValue, reinterpret_cast<uchar*>(aData.data()) + aAt);
    return aData;
}

// Counterpart of Patched with the same limits: little-endian files, and four bytes available at
// aAt.
quint32 WordAt(const QByteArray& aData, quint32 aAt)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(aData.constData()) + aAt);
}

// The build supplies the directory as a string literal, which the compiler joins with the rest of
// the path.
QString BuiltCatalog(const char* aCode)
{
    return QStringLiteral(ROUZEL_BUILD_LOCALE "/%1/LC_MESSAGES/default.mo").arg(QLatin1String(aCode));
}

// Every text of the windows and the code that a catalog is expected to translate.
const QStringList WindowAndCodeTexts = {u"Rouzel v2"_s,
                                        u"Send packet"_s,
                                        u"MAC address"_s,
                                        u"WAKE"_s,
                                        u"Output"_s,
                                        u"Favourites"_s,
                                        u"Name"_s,
                                        u"Send on start"_s,
                                        u"Send on schedule"_s,
                                        u"Schedule"_s,
                                        u"File"_s,
                                        u"Close"_s,
                                        u"Add"_s,
                                        u"Edit"_s,
                                        u"Delete"_s,
                                        u"Tools"_s,
                                        u"Language"_s,
                                        u"Deutsch"_s,
                                        u"English"_s,
                                        u"Español"_s,
                                        u"Settings"_s,
                                        u"About"_s,
                                        u"Favourite"_s,
                                        u"Ok"_s,
                                        u"Cancel"_s,
                                        u"Bound IP"_s,
                                        u"Host"_s,
                                        u"Port"_s,
                                        u"Defaults"_s,
                                        u"About..."_s,
                                        u"Program name"_s,
                                        u"Version"_s,
                                        u"Date"_s,
                                        u"Version:"_s,
                                        u"Date:"_s,
                                        u"OK"_s,
                                        u"Ueber"_s,
                                        u"Do you really want to delete this favourite?"_s,
                                        u"Packet sent to %s"_s};

// The platform layer's messages, written in German.
const QStringList PlatformTexts = {u"Socket-Fehler # %d: %s"_s,
                                   u"Host nicht gefunden."_s,
                                   u"Socket konnte nicht gebunden werden. Adresse und Port werden bereits verwendet."_s,
                                   u"Es wurden nicht alle Bytes gesendet."_s,
                                   u"In %s kann nicht geschrieben werden"_s,
                                   u"Ungültiger Eingabewert. Mit der Taste ESC machen Sie die Änderungen rückgängig"_s};

// The refusals of the favourite dialog's fields and the texts of "Find on network".
const QStringList RefusalAndFindTexts = {
    u"Port must be a number from 0 to 65535, or empty"_s,
    u"SecureOn password must be 4 or 6 bytes as hexadecimal pairs separated by ':' or '-' (01:23:45:67:89:AB), or 4 "_s
    u"bytes as an IPv4 address"_s,
    u"SecureOn password must be 4 or 6 bytes long"_s,
    u"The machine's address must be an IP address or a host name: %1"_s,
    u"Already among the favourites, not added again: %1"_s,
    u"Machines found"_s,
    u"Scan progress"_s};

// Qt's own message-box buttons and line-edit menu, as Qt 6.4 asks for them.
const QStringList QtTexts = {u"&Yes"_s, u"&No"_s,   u"OK"_s,     u"Cancel"_s, u"&Undo"_s,     u"&Redo"_s,
                             u"Cu&t"_s, u"&Copy"_s, u"&Paste"_s, u"Delete"_s, u"Select All"_s};

} // namespace

// Goes from raw bytes over look-ups to finished files; the data rows carry the single cases.
class TestMoCatalog : public QObject
{
    Q_OBJECT

private slots:
    void files_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<TStatus>("status");

        const QByteArray good = TMoWriter::Build(Sample);
        const quint32 size = quint32(good.size());
        // "File" is entry 2, so its length is at 28 + 2 * 8 = 44 and its offset at 48.
        const quint32 fileLength = WordAt(good, OriginalsAt + 16); // "File"
        const quint32 fileOffset = WordAt(good, OriginalsAt + 20);

        QTest::newRow("little-endian") << good << TStatus::Ok;
        QTest::newRow("big-endian") << TMoWriter::Build(Sample, true) << TStatus::Ok;
        // The lower 16 bits of the revision word are the minor revision, which does not stop a
        // file from loading.
        QTest::newRow("minor revision 7") << TMoWriter::Build(Sample, false, 7) << TStatus::Ok;
        // 0x10000 is major revision 1 with minor 0; 0x20000 further down is major 2 and is
        // refused.
        QTest::newRow("major revision 1") << TMoWriter::Build(Sample, true, 0x10000) << TStatus::Ok;
        QTest::newRow("charset in lower case")
            << TMoWriter::Build(Sample, false, 0, TMoWriter::Header("utf-8")) << TStatus::Ok;

        QTest::newRow("empty") << QByteArray() << TStatus::Malformed;
        // One byte short of the fixed header.
        QTest::newRow("27 bytes") << good.left(27) << TStatus::Malformed;
        // The header is complete and still announces three entries, but the tables would start
        // where the data ends.
        QTest::newRow("header only, no tables") << good.left(28) << TStatus::Malformed;
        // Differs from the right number in its last bit only.
        QTest::newRow("bad magic") << Patched(good, 0, 0x950412DFu) << TStatus::Malformed;
        QTest::newRow("major revision 2") << TMoWriter::Build(Sample, false, 0x20000) << TStatus::Malformed;
        QTest::newRow("major revision 2, big-endian") << TMoWriter::Build(Sample, true, 0x20000) << TStatus::Malformed;
        // Times 8 this count no longer fits 32 bits, so the table size must not be computed in
        // them.
        QTest::newRow("N = 0xFFFFFFFF") << Patched(good, 8, 0xFFFFFFFFu) << TStatus::Malformed;
        // From byte 52 to the end there is room for (size - 52) / 8 whole entries; one more would
        // run past the end.
        QTest::newRow("N one past the tables' room")
            << Patched(good, 8, (size - TranslationsAt) / 8 + 1) << TStatus::Malformed;
        QTest::newRow("originals' table past the end") << Patched(good, 12, size) << TStatus::Malformed;
        // 0xFFFFFFF8 plus the table's 24 bytes is 16 in 32-bit arithmetic, which would look like a
        // place inside the file.
        QTest::newRow("translations' table wraps in 32 bits") << Patched(good, 16, 0xFFFFFFF8u) << TStatus::Malformed;
        // Offset 4 would make the header's own words count as lengths and offsets.
        QTest::newRow("table inside the header") << Patched(good, 12, 4) << TStatus::Malformed;
        QTest::newRow("overlapping tables") << Patched(good, 16, OriginalsAt) << TStatus::Malformed;
        // At 44 the translations' table begins on the last entry of the originals, which ends at
        // 52.
        QTest::newRow("tables overlapping by one entry") << Patched(good, 16, TranslationsAt - 8) << TStatus::Malformed;
        QTest::newRow("string offset past the end") << Patched(good, OriginalsAt + 20, size + 10) << TStatus::Malformed;
        // Adding one for the closing NUL gives 0 in 32 bits, so a wrapped sum would pass a check
        // against the size.
        QTest::newRow("string length wraps in 32 bits")
            << Patched(good, OriginalsAt + 16, 0xFFFFFFFFu) << TStatus::Malformed;
        // One byte at size - 1 lies within the file, but its closing NUL would be at size, just
        // outside.
        QTest::newRow("string ends exactly at the end of the file")
            << Patched(Patched(good, TranslationsAt + 16, 1), TranslationsAt + 20, size - 1) << TStatus::Malformed;
        QByteArray noNul = good;
        // A string's length leaves out its NUL, so offset plus length is the position of the NUL
        // behind "File".
        noNul[qsizetype(fileOffset + fileLength)] = 'X';
        QTest::newRow("string without NUL") << noNul << TStatus::Malformed;
        QTest::newRow("last string cut before its NUL") << good.left(good.size() - 1) << TStatus::Malformed;
        QByteArray badUtf8 = good;
        // The offset of entry 1 is at 52 + 12 = 64. The byte 0xFF occurs nowhere in valid UTF-8.
        badUtf8[qsizetype(WordAt(good, TranslationsAt + 12))] = '\xFF'; // first byte of "Schließen"
        QTest::newRow("translation not UTF-8") << badUtf8 << TStatus::Malformed;

        // Well formed but with no declared character set, which is refused just like a wrong one.
        QTest::newRow("no header") << TMoWriter::Build(Sample, false, 0, QByteArray()) << TStatus::NotUtf8;
        const QByteArray latin1("Schlie\xDF"
                                "en");
        QTest::newRow("ISO-8859-1") << TMoWriter::Build({{"Close", latin1}}, false, 0, TMoWriter::Header("ISO-8859-1"))
                                    << TStatus::NotUtf8;
        QTest::newRow("header without charset")
            << TMoWriter::Build(Sample, false, 0, "Plural-Forms: nplurals=2; plural=(n != 1);\n") << TStatus::NotUtf8;
        // A bare header with a count of 0 and both tables at 28, the end of the data. Nothing lies
        // out of bounds, so it is not malformed; without entries there is just no header text to
        // name UTF-8.
        QByteArray zero(28, '\0');
        qToLittleEndian(0x950412DEu, reinterpret_cast<uchar*>(zero.data()));
        qToLittleEndian(28u, reinterpret_cast<uchar*>(zero.data()) + 12);
        qToLittleEndian(28u, reinterpret_cast<uchar*>(zero.data()) + 16);
        QTest::newRow("zero entries") << zero << TStatus::NotUtf8;
    }
    void files()
    {
        QFETCH(QByteArray, data);
        QFETCH(TStatus, status);
        TMoCatalog catalog;
        QCOMPARE(catalog.LoadFromBytes(data), status);
        if (status == TStatus::Ok) {
            QCOMPARE(catalog.Find(u"Close"_s), QStringLiteral("Schließen"));
            QCOMPARE(catalog.Find(u"File"_s), QStringLiteral("Datei"));
            // The file has three entries; the header under the empty text is not counted.
            QCOMPARE(catalog.Count(), 2);
        } else {
            // After a refusal the catalog has to be empty, not filled with the entries read before
            // the defect.
            QCOMPARE(catalog.Count(), 0);
            QVERIFY(catalog.Find(u"Close"_s).isNull());
        }
    }

    void refusedFileLeavesNoTextsOfAnEarlierOne()
    {
        TMoCatalog catalog;
        QCOMPARE(catalog.LoadFromBytes(TMoWriter::Build(Sample)), TStatus::Ok);
        // The second load goes into the same object, so texts of the first could survive if
        // loading did not clear them.
        QCOMPARE(catalog.LoadFromBytes(Patched(TMoWriter::Build(Sample), 8, 0xFFFFFFFFu)), TStatus::Malformed);
        QVERIFY(catalog.Find(u"Close"_s).isNull());
    }

    void lookUps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("translation"); // null: no entry
        QTest::newRow("plain") << "Close"
                               << "Schließen";
        QTest::newRow("case matters") << "close" << QString();
        QTest::newRow("empty text is not the header") << "" << QString();
        // A plural entry stores singular and plural with a NUL between them; the part before the
        // NUL is the key.
        QTest::newRow("plural entry by its singular") << "%n file"
                                                      << "%n Datei";
        // The context precedes the text, separated by the byte 4, and remains part of the key.
        QTest::newRow("context entry not found without it") << "Open" << QString();
        // Reported as null, so that the caller shows the original text and not an empty caption.
        QTest::newRow("empty translation counts as none") << "Empty" << QString();
        QTest::newRow("first of two equal entries") << "Twice"
                                                    << "first";
    }
    void lookUps()
    {
        QFETCH(QString, text);
        QFETCH(QString, translation);
        TMoCatalog catalog;
        // The lengths are given because the literals contain a NUL at which a plain conversion
        // would stop: 7 + 1 + 8 = 16 and 8 + 1 + 10 = 19.
        QCOMPARE(catalog.LoadFromBytes(
                     TMoWriter::Build({{"Close", "Schließen"},
                                       {QByteArray("%n file\0%n files", 16), QByteArray("%n Datei\0%n Dateien", 19)},
                                       {"menu\4Open", "Öffnen"},
                                       {"Empty", ""},
                                       {"Twice", "first"},
                                       {"Twice", "second"}})),
                 TStatus::Ok);
        QCOMPARE(catalog.Find(text), translation);
        // QCOMPARE does not tell null from empty, so the difference is checked separately.
        QCOMPARE(catalog.Find(text).isNull(), translation.isNull());
    }

    // The form for a count follows the header's Plural-Forms. Only the rules
    // of our languages are recognised; any other, a hostile one too, is
    // taken as "n != 1" and never run.
    void pluralForms_data()
    {
        QTest::addColumn<QByteArray>("pluralForms"); // the header line, null: none
        QTest::addColumn<quint64>("n");
        QTest::addColumn<QString>("form"); // null: no form, the caller's text shows
        const QByteArray germanic = "Plural-Forms: nplurals=2; plural=(n != 1);\n";
        QTest::newRow("n != 1, one") << germanic << quint64(1) << "%n Datei";
        // Zero is where the two-form rules differ: "n != 1" picks the second form for it, "n > 1"
        // the first.
        QTest::newRow("n != 1, none") << germanic << quint64(0) << "%n Dateien";
        QTest::newRow("n != 1, many") << germanic << quint64(1000000) << "%n Dateien";
        QTest::newRow("n!=1 without blanks")
            << QByteArray("Plural-Forms: nplurals=2; plural=n!=1;\n") << quint64(2) << "%n Dateien";
        const QByteArray french = "Plural-Forms: nplurals=2; plural=(n > 1);\n";
        QTest::newRow("n > 1, none") << french << quint64(0) << "%n Datei";
        QTest::newRow("n > 1, two") << french << quint64(2) << "%n Dateien";
        // With a single form the index is 0 for any count, 7 included.
        QTest::newRow("one form") << QByteArray("Plural-Forms: nplurals=1; plural=0;\n") << quint64(7) << "%n Datei";
        // For 5 the substitute rule "n != 1" holds and gives index 1.
        QTest::newRow("unknown rule: n != 1")
            << QByteArray("Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 ? 1 : 2);\n")
            << quint64(5) << "%n Dateien";
        // For 1 the substitute rule gives index 0, so the singular is expected.
        QTest::newRow("division by zero is never run")
            << QByteArray("Plural-Forms: nplurals=2; plural=n/0;\n") << quint64(1) << "%n Datei";
        // The number does not fit 32 bits; reading it must neither fail the load nor spoil the
        // index, which is 1 for a count of 2.
        QTest::newRow("huge nplurals") << QByteArray("Plural-Forms: nplurals=99999999999; plural=n>1;\n") << quint64(2)
                                       << "%n Dateien";
        QTest::newRow("no Plural-Forms") << QByteArray() << quint64(2) << "%n Dateien";
    }
    void pluralForms()
    {
        QFETCH(QByteArray, pluralForms);
        QFETCH(quint64, n);
        QFETCH(QString, form);
        TMoCatalog catalog;
        // A null pluralForms adds nothing, leaving a header that only declares the character set.
        const QByteArray header = "Content-Type: text/plain; charset=UTF-8\n" + pluralForms;
        // Besides the complete entry there is one with a single form, "%n Ordner", and one whose
        // two forms are both empty, as its translation is a lone NUL.
        QCOMPARE(catalog.LoadFromBytes(
                     TMoWriter::Build({{QByteArray("%n file\0%n files", 16), QByteArray("%n Datei\0%n Dateien", 19)},
                                       {QByteArray("%n dir\0%n dirs", 14), QByteArray("%n Ordner", 9)},
                                       {QByteArray("%n disk\0%n disks", 16), QByteArray("\0", 1)}},
                                      false, 0, header)),
                 TStatus::Ok);
        QCOMPARE(catalog.FindPlural(QStringLiteral("%n file"), n), form);
        // The singular look-up still gives the first form.
        QCOMPARE(catalog.Find(QStringLiteral("%n file")), QStringLiteral("%n Datei"));
        // A form the entry lacks, an empty form, an entry that is no plural: none.
        QCOMPARE(catalog.FindPlural(QStringLiteral("%n dir"), 2).isNull(), catalog.PluralIndex(2) > 0);
        QVERIFY(catalog.FindPlural(QStringLiteral("%n disk"), n).isNull());
        QVERIFY(catalog.FindPlural(QStringLiteral("Close"), n).isNull());
    }

    void fileChecks()
    {
        QTemporaryDir dir;
        TMoCatalog catalog;
        QCOMPARE(catalog.LoadFromFile(dir.filePath(u"missing.mo"_s)), TStatus::Unreadable);
        // A directory exists but is no file to read, and counts as unreadable too.
        QCOMPARE(catalog.LoadFromFile(dir.path()), TStatus::Unreadable);

        // Refused by its size before it is read.
        QFile big(dir.filePath(u"big.mo"_s));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Sets the length without writing any content, one byte over the limit.
        QVERIFY(big.resize(TMoCatalog::MaxFileSize + 1));
        big.close();
        // Unreadable and not Malformed is what shows that the size alone decided.
        QCOMPARE(catalog.LoadFromFile(big.fileName()), TStatus::Unreadable);

        QFile good(dir.filePath(u"good.mo"_s));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write(TMoWriter::Build(Sample, true));
        // Closing flushes the buffered bytes; before that the loader might find an incomplete
        // file.
        good.close();
        QCOMPARE(catalog.LoadFromFile(good.fileName()), TStatus::Ok);
        QCOMPARE(catalog.Find(u"File"_s), QStringLiteral("Datei"));
    }

    void builtCatalogsLoad_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("de") << "de";
        QTest::newRow("en") << "en";
        QTest::newRow("es") << "es";
    }
    void builtCatalogsLoad()
    {
        QFETCH(QString, code);
        TMoCatalog catalog;
        QCOMPARE(catalog.LoadFromFile(BuiltCatalog(code.toLatin1().constData())), TStatus::Ok);

        // Our code replaces the first "%s" (and "%d") only: a translation must
        // keep exactly the placeholders of its text, in their order.
        const QString packet = catalog.Find(u"Packet sent to %s"_s);
        // The English catalog may lack this text, as it is already English. The platform messages
        // below are written in German, and all three catalogs must have them.
        if (!packet.isNull()) {
            QCOMPARE(packet.count(u'%'), 1);
            QCOMPARE(packet.count(QStringLiteral("%s")), 1);
        }
        const QString socket = catalog.Find(u"Socket-Fehler # %d: %s"_s);
        QVERIFY(!socket.isNull());
        // Counting the bare percent sign also catches a stray or doubled one that a search for
        // "%d" and "%s" would overlook.
        QCOMPARE(socket.count(u'%'), 2);
        QVERIFY(socket.indexOf(QStringLiteral("%d")) >= 0);
        // The arguments are filled in by position, so a translation that swaps the two
        // placeholders would mix them up.
        QVERIFY(socket.indexOf(QStringLiteral("%d")) < socket.indexOf(QStringLiteral("%s")));
        const QString write = catalog.Find(u"In %s kann nicht geschrieben werden"_s);
        QVERIFY(!write.isNull());
        QCOMPARE(write.count(u'%'), 1);
        QCOMPARE(write.count(QStringLiteral("%s")), 1);
    }

    void fullCatalogsTranslateEveryText_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("de") << "de";
        QTest::newRow("es") << "es";
    }
    // Gathers all untranslated texts before comparing, so that one failing run names every one of
    // them.
    void fullCatalogsTranslateEveryText()
    {
        QFETCH(QString, code);
        TMoCatalog catalog;
        QCOMPARE(catalog.LoadFromFile(BuiltCatalog(code.toLatin1().constData())), TStatus::Ok);
        QStringList missing;
        for (const QString& text : WindowAndCodeTexts + PlatformTexts + QtTexts + RefusalAndFindTexts)
            if (catalog.Find(text).isNull())
                missing.append(text);
        QCOMPARE(missing, QStringList());
        // A count's text has its forms: one for 1, one for the rest.
        for (const quint64 n : {0, 1, 2, 5}) {
            const QString form = catalog.FindPlural(QStringLiteral("%1 machine found"), n);
            // A form without "%1" would lose the number; the message names the count that failed.
            QVERIFY2(!form.isNull() && form.contains(QStringLiteral("%1")), qPrintable(QString::number(n)));
        }
        if (code == u"es") {
            QCOMPARE(catalog.FindPlural(QStringLiteral("%1 machine found"), 1), QStringLiteral("%1 equipo encontrado"));
            QCOMPARE(catalog.FindPlural(QStringLiteral("%1 machine found"), 2),
                     QStringLiteral("%1 equipos encontrados"));
        }
        // "Ueber" and "About" are two source texts for the same caption and must not drift apart.
        QCOMPARE(catalog.Find(u"Ueber"_s), catalog.Find(u"About"_s));
    }

    void englishCatalogGivesEnglishPlatformTexts()
    {
        TMoCatalog catalog;
        QCOMPARE(catalog.LoadFromFile(BuiltCatalog("en")), TStatus::Ok);
        QCOMPARE(catalog.Find(u"Ueber"_s), QStringLiteral("About"));
        for (const QString& text : PlatformTexts) {
            const QString english = catalog.Find(text);
            // An entry that merely repeats the German original counts as untranslated.
            QVERIFY2(!english.isNull() && english != text, qPrintable(text));
            // No German left in it.
            QVERIFY2(!english.contains(QLatin1String("nicht")) && !english.contains(QLatin1String("Fehler")),
                     qPrintable(english));
        }
        // The windows are written in English: nothing to translate there.
        QVERIFY(catalog.Find(u"File"_s).isNull());
    }
};

// A QCoreApplication is enough here, so the tests run without a display.
QTEST_GUILESS_MAIN(TestMoCatalog)
#include "test_MoCatalog.moc"
