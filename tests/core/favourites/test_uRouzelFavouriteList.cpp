/*
 * Puts TRouzelFavouriteList through loads and saves of real files and compares the list, the bytes
 * on disk, the backup and the permissions with fixed expectations. A typical test writes a file,
 * loads it, changes the list, saves it and reads the result into a second list. Faulty input is
 * checked twice over: by the exception raised and by what the file and the list still hold
 * afterwards. Where another locale, user, mount or a sudden kill is needed, RunHelper or QProcess
 * runs a separate helper program on the same file. The path of that file changes with each test
 * and data row, so what one row leaves behind cannot reach the next.
 */
#include "core/favourites/uRouzelFavourite.h"
#include "platform/text/Catalog.h"
#include "platform/files/IniFile.h"
#include "platform/text/AsciiText.h"
#include "platform/text/TimeText.h"

#include "ExpectException.h"
#include "TestFiles.h"
#include "WriteLimit.h"

#include <QtTest>
#include <random>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Upper case, colons and 17 characters: the form in which the file and MAC() give the address
// back, so it can be compared as plain text.
const QString Mac1 = QStringLiteral("00:1A:2B:3C:4D:5E");

// The names of the headers as they stand in the file, quoting undone.
QStringList HeaderNames(const QString& aPath)
{
    // The name ends at the first "]": for "[Office PC]" that is index 10, so mid(1, 9) gives
    // "Office PC". This relies on the writer encoding a bracket that belongs to the name. A header
    // with blanks before it is not counted, as the line must begin with "[".
    QStringList names;
    for (const QByteArray& line : ReadFile(aPath).split('\n'))
        if (line.startsWith('['))
            names.append(TIniFile::DecodeSectionName(QString::fromUtf8(line.mid(1, line.indexOf(']') - 1))));
    return names;
}

QStringList Names(const TRouzelFavouriteList& aList)
{
    // Gives the names in the list's present order. Called after a save, it shows that the save has
    // sorted the list in memory too.
    QStringList names;
    for (qsizetype i = 0; i < aList.Count(); ++i)
        names.append(aList[i].Name());
    return names;
}

void AddNamed(TRouzelFavouriteList& aList, const QStringList& aNames)
{
    // The items get no MAC address. They can still be saved and loaded again, so tests that care
    // only about names need not set one.
    for (const QString& name : aNames)
        aList.Add(std::make_unique<TRouzelFavouriteItem>(name));
}

struct THelperResult
{
    // Stays -1 when the program does not start, runs over the time limit or crashes, so a test
    // that expects 0 or 1 fails in those cases.
    int ExitCode = -1;
    QStringList Lines;
};

// Runs a program to its end and collects its output. aProgram can also be a wrapper such as
// setpriv or unshare, with the helper's path then standing among the arguments. An empty aLocale
// leaves the inherited environment as it is.
THelperResult RunHelper(const QStringList& aArgs, const QString& aLocale = QString(),
                        const QString& aProgram = QStringLiteral(FAVOURITES_HELPER))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!aLocale.isEmpty()) {
        // LC_ALL outranks LANG and LC_TIME, so the child sees one locale whatever the caller's
        // environment holds.
        env.remove(QStringLiteral("LANG"));
        env.remove(QStringLiteral("LC_TIME"));
        env.insert(QStringLiteral("LC_ALL"), aLocale);
    }
    p.setProcessEnvironment(env);
    p.start(aProgram, aArgs);
    THelperResult r;
    // Milliseconds. The call also returns false when the program could not be started, and the
    // untouched result then carries -1.
    if (!p.waitForFinished(30000))
        return r;
    // exitCode() means something only after a normal exit; a crash is reported as -1 instead.
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // The output ends with a line feed, which would otherwise add an empty last entry to the
    // lines.
    r.Lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return r;
}

// Puts the low 16 bits of a number into the last two bytes of a MAC address: 300 is 0x012C and
// gives "00:00:00:00:01:2C". Numbers 65536 apart give the same address. toUpper is needed because
// arg writes hexadecimal digits in lower case.
QString RoundMac(int aRound)
{
    return QStringLiteral("00:00:00:00:%1:%2")
        .arg((aRound >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(aRound & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace

// Qt Test calls each slot by name: a slot ending in _data fills the table first, then the slot
// without the ending runs once for each row, with init() before each run. A table is therefore
// built before the paths of its rows are known.
class TestFavouriteList : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    // Raised by init() before each run, so two rows of one test get different directories as well.
    int FNumber = 0;
    // Set by init(). FBackup is the name under which a save leaves the previous file.
    QString FFile, FBackup;

    // Replaces the file, then loads it. An exception of the load passes through to the caller with
    // the file already written, which the tests of faulty sections rely on.
    void Load(TRouzelFavouriteList& aList, const QByteArray& aContent)
    {
        WriteFile(FFile, aContent);
        aList.LoadFromFile(FFile);
    }

private slots:
    // A directory of its own for every test.
    void init()
    {
        const QString dir = FDir.filePath(QString::number(++FNumber));
        // A failed check in init() keeps the test itself from running, so no test works with a
        // directory that does not exist.
        QVERIFY(QDir().mkpath(dir));
        FFile = dir + QStringLiteral("/Favourites.ini");
        FBackup = FFile + QStringLiteral(".bak");
    }

    // The expected orders compare names character by character, with ASCII letters folded to upper
    // case and other characters by their code.
    void sortedSave_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("case folded") << QStringList{u"beta"_s, u"Alpha"_s, u"_x"_s}
                                     << QStringList{u"Alpha"_s, u"beta"_s, u"_x"_s};
        // "Ä" has code 196 and "Z" has 90, so it comes last here, where an alphabetical collation
        // would put it near "A".
        QTest::newRow("non-ASCII after ASCII")
            << QStringList{u"Zeta"_s, QStringLiteral("Ärger")} << QStringList{u"Zeta"_s, QStringLiteral("Ärger")};
        // This row fixes the direction of the folding: "z" counts as "Z", code 90, and so precedes
        // "[", code 91. Folded to lower case it would be 122 and follow "`", code 96.
        QTest::newRow("codes 91 to 96 after the letters")
            << QStringList{u"`"_s, u"_"_s, u"^"_s, u"]"_s, u"\\"_s, u"["_s, u"z"_s, u"A"_s}
            << QStringList{u"A"_s, u"z"_s, u"["_s, u"\\"_s, u"]"_s, u"^"_s, u"_"_s, u"`"_s};
        // "~" is 126, "É" 201 and "é" 233. The two accented letters are not folded together, so
        // their codes decide.
        QTest::newRow("tilde after the letters, accents by code")
            << QStringList{QStringLiteral("é"), u"~"_s, QStringLiteral("É"), u"a"_s}
            << QStringList{u"a"_s, u"~"_s, QStringLiteral("É"), QStringLiteral("é")};
        // "a" is the beginning of "ab" and goes first; "1" is 49, below "A" at 65.
        QTest::newRow("shorter first, digits before letters")
            << QStringList{u"ab"_s, u"a"_s, u"b"_s, u"1"_s} << QStringList{u"1"_s, u"a"_s, u"ab"_s, u"b"_s};
    }
    void sortedSave()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        TRouzelFavouriteList list;
        AddNamed(list, names);
        list.SaveToFile(FFile);
        // SaveToFile sorts the list it is called on, not a copy, so indexes taken before a save
        // may point to other favourites after it.
        QCOMPARE(Names(list), sorted);
        QCOMPARE(HeaderNames(FFile), sorted);
        TRouzelFavouriteList again;
        again.LoadFromFile(FFile);
        QCOMPARE(Names(again), sorted);
    }

    void asTheFileShowsIt()
    {
        TRouzelFavouriteList list;
        auto item = std::make_unique<TRouzelFavouriteItem>(QStringLiteral("Office PC"));
        item->SetMAC(Mac1);
        item->SetSendOnStart(true);
        item->SetSchedule(TimeToFraction(QTime(7, 30)));
        list.Add(std::move(item));
        list.SaveToFile(FFile); // the suite runs under the C locale: 24 hours, leading zero
        // The exact bytes fix the order of the keys, the line feeds, and that flags are written
        // even when 0. Host, Port and Password are unset here and leave no line.
        QCOMPARE(ReadFile(FFile), QByteArray("[Office PC]\nMAC=00:1A:2B:3C:4D:5E\nSendOnStart=1\nSendOnSchedule=0\n"
                                             "Schedule=07:30:00\n"));
    }

    void namesOnlyTheFileTellsApart()
    {
        TRouzelFavouriteList list;
        AddNamed(list, {u"b"_s, u"OFFICE"_s, u"a"_s, u"office"_s, QStringLiteral("Büro")});
        // "OFFICE" at 1 and "office" at 3 both match; the search returns the first in list order.
        QCOMPARE(list.IndexOfName(u"Office"_s), 1);
        QCOMPARE(list.IndexOfName(u"B"_s), 0);
        QCOMPARE(list.IndexOfName(QStringLiteral("BÜRO")), -1); // only ASCII letters fold
        // An empty name is an ordinary name that simply does not occur in this list. It is not
        // treated as a wildcard.
        QCOMPARE(list.IndexOfName(u""_s), -1);
        list.SortByName();
        // "b" and the "B" of "Büro" count as equal, so the shorter name goes first, and both
        // precede the two spellings of "office".
        QCOMPARE(Names(list).mid(0, 3), QStringList({u"a"_s, u"b"_s, QStringLiteral("Büro")}));
        // The two spellings are equal for the sort, so either may come first; the check accepts
        // both orders.
        QVERIFY(SameTextAscii(list[3].Name(), u"office"_s) && SameTextAscii(list[4].Name(), u"office"_s));
    }

    void twoNamesForOneSectionRefused_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("messages"); // any one of them
        // The two names stand in collation order, which the locale decides.
        const QString letterCase =
            QStringLiteral("The favourites \"%1\" and \"%2\" differ only in letter case, which "
                           "the favourites file does not tell apart. Give one of them another name.");
        QTest::newRow("letter case") << QStringList{u"Office"_s, u"b"_s, u"OFFICE"_s}
                                     << QStringList{letterCase.arg(u"Office"_s, u"OFFICE"_s),
                                                    letterCase.arg(u"OFFICE"_s, u"Office"_s)};
        // Identical names have a message of their own, since speaking of letter case would make no
        // sense for them.
        QTest::newRow("equal") << QStringList{u"Office"_s, u"Office"_s}
                               << QStringList{u"Two favourites are named \"Office\". Give one of them another name."_s};
    }
    void twoNamesForOneSectionRefused()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, messages);
        // An older file is put in place to show that the refusal comes before anything on disk is
        // touched.
        WriteFile(FFile, "[old]\nMAC=00:00:00:00:00:01\n");
        TRouzelFavouriteList list;
        AddNamed(list, names);
        const std::optional<QString> raised = RaisedMessage<EFavouritesFileException>([&] { list.SaveToFile(FFile); });
        QVERIFY(raised);
        QVERIFY2(messages.contains(*raised), qPrintable(*raised));
        // The refused save takes nothing out of the list, so the user can rename one favourite and
        // save again.
        QCOMPARE(list.Count(), names.size());
        QCOMPARE(ReadFile(FFile), QByteArray("[old]\nMAC=00:00:00:00:00:01\n"));
        // A backup here would mean that the old file had been moved or copied before the names
        // were checked.
        QVERIFY(!QFile::exists(FBackup));
    }

    // Sections written by hand whose names differ only in case each become a
    // favourite; the next save asks for a rename instead of dropping one.
    void handWrittenSectionsEqualApartFromCase()
    {
        TRouzelFavouriteList list;
        Load(list, "[Office]\nMAC=00:00:00:00:00:01\n[OFFICE]\nMAC=00:00:00:00:00:02\n");
        QCOMPARE(list.Count(), 2);
        // The addresses are sorted before the comparison because the order of two names equal
        // apart from case is left open.
        QStringList macs{list[0].MAC(), list[1].MAC()};
        macs.sort();
        QCOMPARE(macs, QStringList({u"00:00:00:00:00:01"_s, u"00:00:00:00:00:02"_s}));
        QVERIFY_THROWS_EXCEPTION(EFavouritesFileException, list.SaveToFile(FFile));
    }

    // Each of these names would be damaged by a plain "[name]" line or by trimming, or could be
    // taken for something else in the file, so the writer has to encode where needed and the
    // reader has to undo it exactly.
    void namesReadBackExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Office PC";
        // An empty name is allowed and must give a section of its own that is found again.
        QTest::newRow("empty") << "";
        // Written bare, this header would seem to end after "Rack ".
        QTest::newRow("closing bracket") << "Rack ]3";
        QTest::newRow("only a bracket") << "]";
        QTest::newRow("leading blank") << " Office";
        QTest::newRow("trailing blanks") << "Office  ";
        QTest::newRow("tab at the end") << "Office\t";
        QTest::newRow("in quotes") << "\"Office\"";
        QTest::newRow("one quote") << "\"";
        QTest::newRow("backslash and bracket") << "a\\]b";
        // The backslash is doubled in the source, so the name really holds a backslash followed by
        // u0041, between two blanks. It must not come back as the letter A.
        QTest::newRow("looks like an escape") << " \\u0041 ";
        QTest::newRow("equals and semicolon") << "=a;b";
        QTest::newRow("opening bracket") << "[x";
        // Written bare, the name would break its header over two lines.
        QTest::newRow("line break") << "two\nlines";
        // Half of a surrogate pair has no valid UTF-8 form, so converting the name in the usual
        // way would lose it.
        QTest::newRow("lone surrogate") << QString(QChar(0xDC00));
        QTest::newRow("non-ASCII") << QStringLiteral("Büro \U0001F600");
    }
    void namesReadBackExactly()
    {
        QFETCH(QString, name);
        TRouzelFavouriteList list;
        // The second favourite shows that an odd header does not swallow the section that follows
        // it.
        AddNamed(list, {name, u"zz after"_s});
        // The address is set before the save, while index 0 is still the name under test. The save
        // may move it: the lone surrogate, code 0xDC00, sorts after "zz after".
        list[0].SetMAC(Mac1);
        list.SaveToFile(FFile);
        TRouzelFavouriteList again;
        again.LoadFromFile(FFile);
        QCOMPARE(again.Count(), 2);
        const qsizetype at = again.IndexOfName(name);
        QVERIFY(at >= 0);
        // IndexOfName ignores the case of ASCII letters, so the exact spelling is compared
        // separately.
        QCOMPARE(again[at].Name(), name);
        QCOMPARE(again[at].MAC(), Mac1);
    }

    void allUnusualNamesInOneFile()
    {
        const QStringList names{u""_s, u"]"_s, u" a"_s, u"a "_s, u"\"a\""_s, u"a\nb"_s, u"\"\""_s, u"\\"_s, u"[]"_s};
        TRouzelFavouriteList list;
        AddNamed(list, names);
        list.SaveToFile(FFile);
        TRouzelFavouriteList again;
        again.LoadFromFile(FFile);
        QStringList expected = names, read = Names(again);
        // Both sides are sorted by QString's own order because the save has put the favourites
        // into the list's order, which differs from the order in names.
        expected.sort();
        read.sort();
        QCOMPARE(read, expected);
    }

    void faultySectionEndsTheLoad_data()
    {
        QTest::addColumn<QByteArray>("macLine");
        QTest::addColumn<QString>("message");
        const QString length = QStringLiteral("MAC address must contain 17 characters!");
        // A missing key and an empty value give the same message: both leave a text of 0
        // characters instead of 17.
        QTest::newRow("no MAC") << QByteArray() << length;
        QTest::newRow("empty MAC") << QByteArray("MAC=\n") << length;
        // This value has 17 characters and so passes the check of the length; it fails at "G",
        // which is no hexadecimal digit.
        QTest::newRow("wrong characters")
            << QByteArray("MAC=00:1G:2B:3C:4D:5E\n") << QStringLiteral("MAC address contains wrong characters!");
    }
    void faultySectionEndsTheLoad()
    {
        QFETCH(QByteArray, macLine);
        QFETCH(QString, message);
        TRouzelFavouriteList list;
        // Reading goes in file order and stops at [Second]. [Alpha] would sort first and is well
        // formed, yet it is not taken because it stands behind the fault.
        VERIFY_THROWS_MESSAGE(
            ERouzelFavouriteException, message,
            Load(list, "[Zulu]\nMAC=00:00:00:00:00:01\n[Second]\n" + macLine + "[Alpha]\nMAC=00:00:00:00:00:03\n"));
        QCOMPARE(Names(list), QStringList{u"Zulu"_s});
        // The count covers the faulty section itself and the good one after it.
        QCOMPARE(list.UnreadSectionCount(), 2);
    }

    // What a load did not read goes back into the file unchanged with every save.
    void unreadSectionsAreKept()
    {
        // "00:11" has 5 characters, so the load stops at [Second]. The comment, the odd blanks,
        // the empty line and the unknown key are there to show that the text is kept byte for byte
        // and not rebuilt from parsed values.
        const QByteArray unread = "[Second]\n; checked by hand\n  MAC = 00:11 \nSendOnStart=1\n\n"
                                  "[ Third ]\nMAC=00:00:00:00:00:03\nExtra=kept\n";
        TRouzelFavouriteList list;
        QVERIFY_THROWS_EXCEPTION(ERouzelFavouriteException,
                                 Load(list, "; top comment\n[First]\nMAC=00:00:00:00:00:01\n" + unread));
        list.Add(std::make_unique<TRouzelFavouriteItem>(QStringLiteral("Added")));
        list.SaveToFile(FFile);
        const QByteArray saved = ReadFile(FFile);
        // The unread text follows the favourites as one block, so a later load again stops behind
        // the last good favourite.
        QVERIFY2(saved.endsWith(unread), saved.constData());
        // Only the favourites are sorted. The unread sections keep their own order, and " Third "
        // keeps its blanks.
        QCOMPARE(HeaderNames(FFile), QStringList({u"Added"_s, u"First"_s, u"Second"_s, u" Third "_s}));

        // Loading again stops at the same place and keeps the same text.
        TRouzelFavouriteList again;
        QVERIFY_THROWS_EXCEPTION(ERouzelFavouriteException, again.LoadFromFile(FFile));
        QCOMPARE(Names(again), QStringList({u"Added"_s, u"First"_s}));
        // Index 0 twice, since the second favourite moves up once the first is gone.
        again.Delete(0);
        again.Delete(0);
        again.SaveToFile(FFile);
        // With no favourites left, the unread text still makes up a file. An empty list removes
        // the file only when there is nothing unread to keep, as emptyListLeavesOnlyTheBackup
        // shows.
        QCOMPARE(ReadFile(FFile), unread);

        // A favourite may not take the name of a section it cannot see.
        QVERIFY(again.IsUnreadSectionName(u"THIRD"_s));
        // "THIRD" above matched the header "[ Third ]" in spite of its case and blanks. "First"
        // was read as a favourite, so its name stays free even after the deletion.
        QVERIFY(!again.IsUnreadSectionName(u"First"_s));
        // Differs from [Second] only in case, which is enough for a clash. Saved, the file would
        // hold two sections that it cannot tell apart.
        again.Add(std::make_unique<TRouzelFavouriteItem>(QStringLiteral("second")));
        VERIFY_THROWS_MESSAGE(EFavouritesFileException,
                              u"The favourite \"second\" has the name of a section of "_s +
                                  QDir::toNativeSeparators(FFile) +
                                  u" that could not be read. Give it another name or correct the file."_s,
                              again.SaveToFile(FFile));
        QCOMPARE(ReadFile(FFile), unread);

        // A load that reads everything forgets what an earlier one kept.
        WriteFile(FFile, "[Only]\nMAC=00:00:00:00:00:09\n");
        again.LoadFromFile(FFile);
        QCOMPARE(again.UnreadSectionCount(), 0);
        again.SaveToFile(FFile);
        QCOMPARE(HeaderNames(FFile), QStringList{u"Only"_s});
    }

    // A large file is read in pieces cut before section headers; whatever
    // the cut, the list, the sections kept unread and the next save are what
    // reading it whole gives.
    void readInPieces_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("faulty");
        QByteArray plain;
        // Builds 30 sections in descending order, from "Machine 29" to "Machine 0". The numbers 10
        // + i run from 10 to 39, so they stay two digits wide, keep the address at 17 characters
        // and are valid minutes.
        for (int i = 0; i < 30; ++i)
            plain += "[Machine " + QByteArray::number(29 - i) + "]\nMAC=00:00:00:00:00:" + QByteArray::number(10 + i) +
                     "\nSendOnStart=" + QByteArray::number(i % 2) + "\nSchedule=07:" + QByteArray::number(10 + i) +
                     ":00\n";
        QTest::newRow("plain") << plain << false;
        // The order of the two replacements matters: the second looks for "\r\n", which is there
        // only after the first. The blanks go before "[Machine 7]" alone; "[Machine 17]" does not
        // match because of its "1".
        QTest::newRow("comment first, BOM, CRLF, blanks before a header")
            << "\xEF\xBB\xBF; top\r\n" +
                   QByteArray(plain).replace("\n", "\r\n").replace("\r\n[Machine 7]", "\r\n  [Machine 7]")
            << false;
        // "ü" takes two bytes in UTF-8 and "€" three, so positions counted in bytes and in
        // characters differ in this section.
        QTest::newRow("non-ASCII names") << plain + "[B\xC3\xBCro \xE2\x82\xAC]\nMAC=00:00:00:00:01:00\n" << false;
        // The address ending in 25 belongs to i = 15, that is "Machine 14". The 15 sections before
        // it are read; it and the 14 after it stay unread.
        QTest::newRow("faulty section in the middle")
            << QByteArray(plain).replace("MAC=00:00:00:00:00:25", "MAC=00:00:00:00:00:2G") << true;
    }
    void readInPieces()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, faulty);
        WriteFile(FFile, content);
        TRouzelFavouriteList whole;
        QCOMPARE(RaisedMessage<Exception>([&] {
                     whole.LoadFromFile(FFile, TRouzelFavouriteList::DefaultPieceBytes);
                 }).has_value(),
                 faulty);
        // The reference is saved under another name, so FFile keeps its content for the loads that
        // follow.
        whole.SaveToFile(FFile + QStringLiteral(".whole"));
        // A section of the plain file has 66 or 67 bytes. The sizes therefore run from far below
        // one section, through just under one (60) and about three (200), to half of the 2000
        // bytes.
        for (qsizetype piece : {1, 7, 60, 200, 1000}) {
            TRouzelFavouriteList pieces;
            QCOMPARE(RaisedMessage<Exception>([&] { pieces.LoadFromFile(FFile, piece); }).value_or(QString()),
                     RaisedMessage<Exception>([&] {
                         // The save above has sorted this list, so it is loaded afresh and both
                         // lists stand as their loads left them. The message must be the same too;
                         // no exception on either side compares as two empty texts.
                         whole.LoadFromFile(FFile, TRouzelFavouriteList::DefaultPieceBytes);
                     }).value_or(QString()));
            QCOMPARE(Names(pieces), Names(whole));
            for (qsizetype i = 0; i < whole.Count(); ++i) {
                QCOMPARE(pieces[i].MAC(), whole[i].MAC());
                QCOMPARE(pieces[i].SendOnStart(), whole[i].SendOnStart());
                QCOMPARE(pieces[i].Schedule(), whole[i].Schedule());
            }
            // In the faulty row both must come to 15, even where the fault and the end of the file
            // lie in different pieces.
            QCOMPARE(pieces.UnreadSectionCount(), whole.UnreadSectionCount());
            const QString saved = FFile + QStringLiteral(".pieces");
            pieces.SaveToFile(saved);
            // Equal bytes also cover what the accessors do not show, above all the unread text.
            QCOMPARE(ReadFile(saved), ReadFile(FFile + QStringLiteral(".whole")));
        }
        // For a good file the count is the number of its addresses, 30 or 31. It has not grown
        // although the file was loaded into this list repeatedly, so a load replaces the content.
        QCOMPARE(whole.Count(), faulty ? 15 : qsizetype(content.count("MAC=")));
    }

    // The refusals of a save are looked up in the catalog of the active
    // language when they are raised, with the names put in.
    void refusalsInTheActiveLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("parts");
        // "bad" is too short for an address, so [Second] stays unread and its name is barred for
        // new favourites.
        const QByteArray faultySecond = "[First]\nMAC=00:00:00:00:00:01\n[Second]\nMAC=bad\n";
        QTest::newRow("de, equal") << u"de"_s << QByteArray() << QStringList{u"Office"_s, u"Office"_s}
                                   << QStringList{QStringLiteral("Zwei Favoriten heißen „Office“.")};
        // The names are looked for one by one because their order in the message depends on the
        // collation.
        QTest::newRow("de, letter case") << u"de"_s << QByteArray() << QStringList{u"Office"_s, u"OFFICE"_s}
                                         << QStringList{QStringLiteral("Die Favoriten „"), QStringLiteral("„Office“"),
                                                        QStringLiteral("„OFFICE“"),
                                                        QStringLiteral("Groß- und Kleinschreibung")};
        // The empty part holds the place of the path, which init() sets only after this table has
        // been built.
        QTest::newRow("de, unread section") << u"de"_s << faultySecond << QStringList{u"second"_s}
                                            << QStringList{QStringLiteral("Der Favorit „second“"), QString()};
        QTest::newRow("es, equal") << u"es"_s << QByteArray() << QStringList{u"Office"_s, u"Office"_s}
                                   << QStringList{QStringLiteral("Hay dos favoritos con el nombre «Office».")};
        QTest::newRow("es, letter case") << u"es"_s << QByteArray() << QStringList{u"Office"_s, u"OFFICE"_s}
                                         << QStringList{QStringLiteral("Los favoritos «"), QStringLiteral("«Office»"),
                                                        QStringLiteral("«OFFICE»"),
                                                        QStringLiteral("mayúsculas y minúsculas")};
        QTest::newRow("es, unread section") << u"es"_s << faultySecond << QStringList{u"second"_s}
                                            << QStringList{QStringLiteral("El favorito «second»"), QString()};
    }
    void refusalsInTheActiveLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, added);
        QFETCH(QStringList, parts);
        // An empty part stands for the file's name.
        for (QString& part : parts)
            if (part.isEmpty())
                part = QDir::toNativeSeparators(FFile);
        TRouzelFavouriteList list;
        // Without a file the list starts empty and the two added names clash with each other; with
        // one, the added name clashes with the unread section.
        if (!file.isEmpty())
            QVERIFY_THROWS_EXCEPTION(ERouzelFavouriteException, Load(list, file));
        AddNamed(list, added);
        SetCatalogDirectory(QStringLiteral(ROUZEL_BUILD_LOCALE));
        UseLanguage(code);
        const QString message =
            RaisedMessage<EFavouritesFileException>([&] { list.SaveToFile(FFile); }).value_or(QString());
        // English is restored before the checks, since a failed check leaves the function at once
        // and would pass the foreign language on to the tests that follow.
        UseLanguage(QStringLiteral("en"));
        SetCatalogDirectory(QString());
        QVERIFY2(!message.isEmpty(), "no exception");
        for (const QString& part : parts)
            QVERIFY2(message.contains(part), qPrintable(message));
        // A percent sign left in the text would be a placeholder that was not filled in.
        QVERIFY2(!message.contains(u'%'), qPrintable(message));
    }

    // The keys of this version and keys it does not know go back into the
    // file; a file without them is written exactly as before.
    void ownKeysRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("saved");
        // These five lines are in the order and spelling of a save, so a file made of them comes
        // back byte for byte.
        const QByteArray start = "[F]\nMAC=00:00:00:00:00:01\nSendOnStart=1\nSendOnSchedule=0\nSchedule=07:30:00\n";
        QTest::newRow("no new keys") << start << start;
        QTest::newRow("all three") << start + "Host=192.168.7.255\nPort=4000\nPassword=01:02:03:04\n"
                                   << start + "Host=192.168.7.255\nPort=4000\nPassword=01:02:03:04\n";
        // Keys are recognised in any letter case and wherever they stand in the section, but
        // written in the program's own spelling and order. The values are not changed.
        QTest::newRow("before the others, other case")
            << QByteArray("[F]\nhost=h.example\nPASSWORD=1.2.3.4\nMAC=00:00:00:00:00:01\nSendOnStart=1\n"
                          "SendOnSchedule=0\nSchedule=07:30:00\n")
            << start + "Host=h.example\nPassword=1.2.3.4\n";
        // An empty value counts as not set, and what is not set is not written.
        QTest::newRow("empty ones") << start + "Host=\nPort=\nPassword=\n" << start;
        // "$10" is hexadecimal and means 16. The save writes the number in decimal, not the
        // original text.
        QTest::newRow("port by the integer rule") << start + "Port=$10\n" << start + "Port=16\n";
        QTest::newRow("port with blanks and sign") << start + "Port= +7\n" << start + "Port=7\n";
        QTest::newRow("highest port") << start + "Port=65535\n" << start + "Port=65535\n";
        QTest::newRow("groups and repeat") << start + "Groups=lab,office\nRepeat=5\n"
                                           << start + "Groups=lab,office\nRepeat=5\n";
        // Blanks around a name and empty entries go, and of names equal apart from case the first
        // stays. "LAB" falls to "lab" and the second "office" to "Office", which leaves
        // "lab,Office".
        QTest::newRow("groups tidied") << start + "Groups= lab ,,Office, LAB,office \n"
                                       << start + "Groups=lab,Office\n";
        // Of two equal keys the first one counts, even when it is empty. The second is dropped and
        // not kept as an unknown key. A Repeat of blanks counts as not set.
        QTest::newRow("empty groups and repeat") << start + "Groups=\nGroups=x\nRepeat= \n" << start;
        // The Comment key comes back with its quotes, its blanks around the equals sign and the
        // one at the end. The line starting with ";" is not a key and is lost on saving, unlike a
        // comment inside an unread section.
        QTest::newRow("unknown keys kept as written")
            << start + "Address=192.168.7.20\nComment = \"the printer\" \n; a comment\n"
            << start + "Address=192.168.7.20\nComment = \"the printer\" \n";
        // Unknown keys are written behind the known ones: X stood first in the section and ends up
        // last.
        QTest::newRow("unknown before known")
            << QByteArray("[F]\nX=1\nMAC=00:00:00:00:00:01\nPort=7\nSendOnStart=1\nSendOnSchedule=0\n"
                          "Schedule=07:30:00\n")
            << start + "Port=7\nX=1\n";
    }
    void ownKeysRoundTrip()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved);
        TRouzelFavouriteList list;
        Load(list, file);
        QCOMPARE(list.Count(), 1);
        list.SaveToFile(FFile);
        QCOMPARE(ReadFile(FFile), saved);
        // And again from what was written: nothing drifts.
        TRouzelFavouriteList again;
        // What a save has written must be a fixed point: loading and saving it again gives the
        // same bytes.
        again.LoadFromFile(FFile);
        again.SaveToFile(FFile);
        QCOMPARE(ReadFile(FFile), saved);
    }

    void ownKeysRead()
    {
        TRouzelFavouriteList list;
        Load(list, "[A]\nMAC=00:00:00:00:00:01\nHost=10.0.0.255\nPort=0x10\nPassword=aa-bb-cc-dd-ee-ff\n"
                   "[B]\nMAC=00:00:00:00:00:02\n");
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list[0].Host(), QStringLiteral("10.0.0.255"));
        // "0x10" is the second hexadecimal spelling, also 16.
        QCOMPARE(list[0].Port(), std::optional<quint16>(16));
        QCOMPARE(list[0].Password(), QStringLiteral("aa-bb-cc-dd-ee-ff"));
        QCOMPARE(list[1].Host(), QString());
        // No value at all, which is different from 0: 0 is itself an accepted port.
        QCOMPARE(list[1].Port(), std::optional<quint16>());
        QCOMPARE(list[1].Password(), QString());
    }

    void faultyPasswordEndsTheLoad()
    {
        TRouzelFavouriteList list;
        // Three bytes are neither 4 nor 6, so the load stops here, although the address of the
        // section is good.
        const QByteArray kept = "[Second]\nMAC=00:00:00:00:00:02\nPassword=01:02:03\n[Third]\nMAC=00:00:00:00:00:03\n";
        const std::optional<QString> raised =
            RaisedMessage<ERouzelFavouriteException>([&] { Load(list, "[First]\nMAC=00:00:00:00:00:01\n" + kept); });
        QVERIFY2(raised.has_value(), "no exception");
        QVERIFY2(raised->startsWith(QStringLiteral("SecureOn password must be 4 or 6 bytes")), qPrintable(*raised));
        QCOMPARE(Names(list), QStringList{u"First"_s});
        // What could not be read goes back as it was, and keeps the file private.
        list.SaveToFile(FFile);
        QVERIFY(ReadFile(FFile).endsWith(kept));
        // The favourite that was loaded has no password; the one in the unread text is enough to
        // close the file to others. On Unix Qt reports the rights of the current user next to
        // those of the owner, hence four flags for mode 600.
        QCOMPARE(QFile(FFile).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    // A port the favourite dialog would refuse is refused as a bad MAC is:
    // the error names the favourite, and its section goes back as it stands.
    void faultyPortEndsTheLoad_data()
    {
        QTest::addColumn<QString>("port");
        // 65536 and its hexadecimal form 0x10000 lie one above the limit. 99999999999 does not fit
        // into 32 bits and must be refused, not wrapped into the range. "7 ; note" shows that a
        // value runs to the end of its line, with no comment cut off.
        for (const char* port : {"70000", "65536", "-1", "abc", "99999999999", "7 ; note", "0x10000"})
            QTest::newRow(port) << QString::fromLatin1(port);
    }
    void faultyPortEndsTheLoad()
    {
        QFETCH(QString, port);
        TRouzelFavouriteList list;
        const QByteArray kept = "[Second]\nMAC=00:00:00:00:00:02\nPort=" + port.toUtf8() +
                                "\nSendOnStart=1\n[Third]\nMAC=00:00:00:00:00:03\n";
        VERIFY_THROWS_MESSAGE(ERouzelFavouriteException,
                              u"The favourite \"Second\" has the port \""_s + port +
                                  u"\"; a port must be a number from 0 to 65535, or empty."_s,
                              Load(list, "[First]\nMAC=00:00:00:00:00:01\nPort=7\n" + kept));
        QCOMPARE(Names(list), QStringList{u"First"_s});
        // A good port before the faulty section shows that the check refuses the value and not the
        // key.
        QCOMPARE(list[0].Port(), std::optional<quint16>(7));
        list.SaveToFile(FFile);
        QVERIFY2(ReadFile(FFile).endsWith(kept), ReadFile(FFile).constData());
    }

    // The values a relay or a probe is handed are refused when read, as a bad
    // port is: the message names the favourite and the value, and only the
    // favourites before it are taken.
    void faultyMachineValueEndsTheLoad_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("message");
        // The endings of the messages are shared by the rows. Each row puts the favourite and the
        // value, quoted as they stand in the file, in front.
        const QString relay = u"; a relay must be an ssh destination (user@host, a Host from ~/.ssh/config or "
                              u"ssh://user@host:port), without spaces and not starting with \"-\"."_s;
        const QString shutdown = u"; that must be an ssh destination (user@host, a Host from ~/.ssh/config or "
                                 u"ssh://user@host:port), without spaces and not starting with \"-\"."_s;
        const QString address = u"; the machine's address must be an IP address or a host name."_s;
        // Starts with "-", which ssh would read as an option instead of a destination, and has a
        // space as well.
        QTest::newRow("relay option") << QByteArray("Relay=-oProxyCommand=touch /tmp/x")
                                      << u"The favourite \"Second\" has the relay \"-oProxyCommand=touch /tmp/x\""_s +
                                             relay;
        QTest::newRow("relay shell") << QByteArray("Relay=nas;reboot")
                                     << u"The favourite \"Second\" has the relay \"nas;reboot\""_s + relay;
        QTest::newRow("shutdown space") << QByteArray("Shutdown=root@office halt")
                                        << u"The favourite \"Second\" shuts down through \"root@office halt\""_s +
                                               shutdown;
        QTest::newRow("address shell") << QByteArray("Address=10.0.0.3;id")
                                       << u"The favourite \"Second\" has the address \"10.0.0.3;id\""_s + address;
        QTest::newRow("address quote") << QByteArray("Address=$(id)")
                                       << u"The favourite \"Second\" has the address \"$(id)\""_s + address;
        // The address is a host alone, so a port behind it is refused. Colons as such are not the
        // reason: the address test accepts "fd00::20".
        QTest::newRow("address port") << QByteArray("Address=10.0.0.3:22")
                                      << u"The favourite \"Second\" has the address \"10.0.0.3:22\""_s + address;
        // 0 and 11 lie just outside the range from 1 to 10; "many" and "2.5" are not whole
        // numbers.
        for (const char* repeat : {"0", "11", "-1", "many", "2.5"})
            QTest::newRow(qPrintable(u"repeat "_s + QLatin1String(repeat)))
                << QByteArray("Repeat=") + repeat
                << u"The favourite \"Second\" repeats its packet \""_s + QLatin1String(repeat) +
                       u"\" times; a wake sends from 1 to 10 packets."_s;
    }
    void faultyMachineValueEndsTheLoad()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, message);
        TRouzelFavouriteList list;
        // [First] carries a plain address and relay, so the same load shows good values passing
        // and the bad one being refused.
        const QByteArray kept = "[Second]\nMAC=00:00:00:00:00:02\n" + line + "\n[Third]\nMAC=00:00:00:00:00:03\n";
        VERIFY_THROWS_MESSAGE(ERouzelFavouriteException, message,
                              Load(list, "[First]\nMAC=00:00:00:00:00:01\nAddress=first.lan\nRelay=nas\n" + kept));
        QCOMPARE(Names(list), QStringList{u"First"_s});
        list.SaveToFile(FFile);
        QVERIFY2(ReadFile(FFile).endsWith(kept), ReadFile(FFile).constData());
    }

    // A backup is never more readable than the file: the old file was open
    // to all and held a password, the first private save makes both private.
    void backupOfAPasswordIsPrivate()
    {
        const QFileDevice::Permissions ownerOnly =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        TRouzelFavouriteList list;
        Load(list, "[Secret]\nMAC=00:00:00:00:00:01\nPassword=01:02:03:04\n");
        // The rights are opened after the load, so the save finds an old file with mode 644 that
        // holds a password.
        QVERIFY(QFile::setPermissions(FFile, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        list.SaveToFile(FFile);
        QCOMPARE(QFile(FFile).permissions(), ownerOnly);
        // The backup holds the old text with the password in it, so it needs the same narrow
        // rights as the new file.
        QVERIFY(ReadFile(FBackup).contains("Password=01:02:03:04"));
        QCOMPARE(QFile(FBackup).permissions(), ownerOnly);
    }

    // Another user saves, in a folder both may write to, a file this user
    // left open to all with a password in it: the old file is not theirs to
    // link or narrow, so the backup is a copy of their own, as private as
    // the file.
    void backupOfAnotherUsersFileIsPrivate()
    {
        const QString dir = QFileInfo(FFile).path();
        // A QTemporaryDir is open to its owner alone. Without this the other user could not even
        // reach the directory inside it.
        QCOMPARE(::chmod(QFile::encodeName(FDir.path()).constData(), 0755), 0);
        // Saving creates and renames files, which needs write permission on the directory and not
        // on the old file.
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
        const QByteArray content = "[Secret]\nMAC=00:00:00:00:00:01\nPassword=01:02:03:04\n";
        WriteFile(FFile, content);
        QCOMPARE(::chmod(QFile::encodeName(FFile).constData(), 0644), 0);
        // setpriv gives up this user's id, group and extra groups before it starts the helper, so
        // no inherited right helps the save. Switching to another user like this needs root.
        const THelperResult r = RunHelper({u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                                           QStringLiteral(FAVOURITES_HELPER), u"resave"_s, FFile},
                                          {}, QStringLiteral("setpriv"));
        // One favourite from the file and one that the helper adds before it saves.
        QCOMPARE(r.Lines, QStringList{u"count: 2"_s});
        QCOMPARE(r.ExitCode, 0);
        // lstat describes the entry itself, so a symbolic link would not pass for the file it
        // points to. The mask 07777 drops the file type; owner and octal mode then read "65534
        // 600".
        const auto owner = [](const QString& aPath) {
            struct stat st;
            return ::lstat(QFile::encodeName(aPath).constData(), &st) == 0
                       ? QStringLiteral("%1 %2").arg(st.st_uid).arg(st.st_mode & 07777, 0, 8)
                       : QString();
        };
        QCOMPARE(owner(FFile), QStringLiteral("65534 600"));
        QCOMPARE(owner(FBackup), QStringLiteral("65534 600"));
        QCOMPARE(ReadFile(FBackup), content);
        // Hidden and system entries are listed too, so a temporary file left behind would show up.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({u"Favourites.ini"_s, u"Favourites.ini.bak"_s}));
    }

    void passwordMakesTheFilePrivate()
    {
        // Makes a new QFile for each call, so the rights come from the disk after each save and
        // not from an earlier look.
        const auto mode = [this] { return QFile(FFile).permissions(); };
        const QFileDevice::Permissions ownerOnly =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        TRouzelFavouriteList list;
        list.Add(std::make_unique<TRouzelFavouriteItem>(QStringLiteral("Open")));
        list.SaveToFile(FFile);
        QVERIFY(mode() & QFileDevice::ReadOther); // as before: the umask decides
        auto secret = std::make_unique<TRouzelFavouriteItem>(QStringLiteral("Secret"));
        secret->SetPassword(QStringLiteral("01:02:03:04"));
        list.Add(std::move(secret));
        list.SaveToFile(FFile);
        // The file existed with wider rights. The save has to narrow them and must not carry the
        // old ones over.
        QCOMPARE(mode(), ownerOnly);
        QVERIFY(ReadFile(FFile).contains("Password=01:02:03:04"));
    }

    // A flag is read as a whole number, and any number other than 0 sets it. Text that is not
    // entirely a number gives false and, unlike a bad port, does not end the load.
    void flags_data()
    {
        QTest::addColumn<QByteArray>("value"); // null: no key at all
        QTest::addColumn<bool>("flag");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("yes") << QByteArray("yes") << false;
        QTest::newRow("2") << QByteArray("2") << true;
        QTest::newRow("0x1") << QByteArray("0x1") << true;
        QTest::newRow("$10") << QByteArray("$10") << true;
        QTest::newRow("-1") << QByteArray("-1") << true;
        // The digit in front is not taken on its own: the value as a whole has to be a number.
        QTest::newRow("trailing character") << QByteArray("1a") << false;
        QTest::newRow("decimal point") << QByteArray("1.0") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }
    void flags()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, flag);
        // A null array leaves both keys out, while an empty one writes "SendOnStart=" with nothing
        // behind it. Only isNull() tells the two apart, as isEmpty() is true for both.
        const QByteArray lines =
            value.isNull() ? QByteArray() : "SendOnStart=" + value + "\nSendOnSchedule=" + value + "\n";
        TRouzelFavouriteList list;
        Load(list, "[F]\nMAC=00:00:00:00:00:01\n" + lines);
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list[0].SendOnStart(), flag);
        QCOMPARE(list[0].SendOnSchedule(), flag);
    }

    void schedule_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QTime>("time");
        QTest::newRow("own format") << QByteArray("07:30:00") << QTime(7, 30);
        // The tests run with a 24-hour locale, yet a time with AM or PM, as another locale writes
        // it, must be understood.
        QTest::newRow("12-hour") << QByteArray("7:30:00 PM") << QTime(19, 30);
        // An impossible or unreadable time becomes midnight without an error, and the section
        // after it is still read.
        QTest::newRow("25:99") << QByteArray("25:99") << QTime(0, 0);
        QTest::newRow("empty") << QByteArray("") << QTime(0, 0);
        QTest::newRow("text") << QByteArray("soon") << QTime(0, 0);
    }
    void schedule()
    {
        QFETCH(QByteArray, value);
        QFETCH(QTime, time);
        TRouzelFavouriteList list;
        Load(list, "[F]\nMAC=00:00:00:00:00:01\nSchedule=" + value + "\n[G]\nMAC=00:00:00:00:00:02\n");
        QCOMPARE(list.Count(), 2);
        QCOMPARE(FractionToTime(list[0].Schedule()), time);
        QCOMPARE(list[1].Schedule(), 0.0); // no key at all
    }

    // The machine's address: read, carried through a save, and written only
    // when set, so a file without it saves exactly as before.
    void address_data()
    {
        QTest::addColumn<QByteArray>("line"); // empty: no key at all
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << QByteArray("Address=192.168.1.20\n") << QStringLiteral("192.168.1.20");
        QTest::newRow("host name") << QByteArray("address=office.lan\n") << QStringLiteral("office.lan");
        QTest::newRow("IPv6") << QByteArray("Address=fd00::20\n") << QStringLiteral("fd00::20");
        QTest::newRow("missing") << QByteArray() << QString();
    }
    void address()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, address);
        TRouzelFavouriteList list;
        Load(list, "[F]\nMAC=00:00:00:00:00:01\n" + line + "[G]\nMAC=00:00:00:00:00:02\n");
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list[0].Address(), address);
        QCOMPARE(list[1].Address(), QString());
        list.SaveToFile(FFile);
        const QByteArray saved = ReadFile(FFile);
        // The row with the key "address" also counts 1 here: the key was recognised and written in
        // the program's spelling, not kept as an unknown one.
        QCOMPARE(saved.count("Address="), address.isEmpty() ? 0 : 1);
        TRouzelFavouriteList again;
        again.LoadFromFile(FFile);
        QCOMPARE(again[0].Address(), address);
        TRouzelFavouriteItem copy;
        // CopyFrom has to carry the address along; a field forgotten there would be lost without
        // any error.
        copy.CopyFrom(again[0]);
        QCOMPARE(copy.Address(), address);
        // A second save of what was read changes nothing.
        again.SaveToFile(FFile);
        QCOMPARE(ReadFile(FFile), saved);
    }

    void backupOnFirstAndLaterSaves()
    {
        // With no file to replace, the first save must remove this leftover. Otherwise it would
        // pass for the previous state of a file that has just been created.
        WriteFile(FBackup, "left from long ago");
        TRouzelFavouriteList list;
        AddNamed(list, {u"one"_s});
        list.SaveToFile(FFile);
        QVERIFY(!QFile::exists(FBackup)); // no file before the first save, so no backup
        const QByteArray first = ReadFile(FFile);
        QVERIFY(first.startsWith("[one]\n"));

        AddNamed(list, {u"two"_s});
        list.SaveToFile(FFile);
        // The backup is the previous file byte for byte, not a newly written list.
        QCOMPARE(ReadFile(FBackup), first);
        const QByteArray second = ReadFile(FFile);
        QCOMPARE(HeaderNames(FFile), QStringList({u"one"_s, u"two"_s}));

        list.Delete(0);
        list.SaveToFile(FFile);
        QCOMPARE(ReadFile(FBackup), second);
        QCOMPARE(HeaderNames(FFile), QStringList{u"two"_s});
        // Just one generation is kept: the third save has replaced the backup made by the second.
        QCOMPARE(QDir(QFileInfo(FFile).path()).entryList(QDir::Files),
                 QStringList({u"Favourites.ini"_s, u"Favourites.ini.bak"_s}));
    }

    void emptyListLeavesOnlyTheBackup()
    {
        TRouzelFavouriteList list;
        AddNamed(list, {u"last"_s});
        list.SaveToFile(FFile);
        const QByteArray before = ReadFile(FFile);
        list.Delete(0);
        list.SaveToFile(FFile);
        // A list with nothing to write leaves no empty file behind; the old file lives on as the
        // backup.
        QVERIFY(!QFile::exists(FFile));
        QCOMPARE(ReadFile(FBackup), before);

        TRouzelFavouriteList again;
        // A missing file is not an error and gives an empty list, as on a first start.
        again.LoadFromFile(FFile);
        QCOMPARE(again.Count(), 0);
        // Nothing to move aside: the old backup goes, nothing else happens.
        again.SaveToFile(FFile);
        QCOMPARE(QDir(QFileInfo(FFile).path()).entryList(QDir::Files), QStringList());
    }

    void refusedWriteKeepsFileAndList()
    {
        TRouzelFavouriteList list;
        Load(list, "[b]\nMAC=00:00:00:00:00:02\n[a]\nMAC=00:00:00:00:00:01\n");
        const QByteArray before = ReadFile(FFile);
        // Added out of order, so that the check after the failure can tell whether the list was
        // sorted.
        AddNamed(list, {u"0 first"_s, u"c"_s});
        {
            // Kept in a block of its own so that the limit ends before the files are read and
            // compared. 16 bytes are fewer than the first section needs, so the write fails
            // partway.
            const TWriteLimit limit(16);
            VERIFY_THROWS_MESSAGE(EIniFileException,
                                  u"In "_s + QDir::toNativeSeparators(FFile) + u" kann nicht geschrieben werden"_s,
                                  list.SaveToFile(FFile));
        }
        QCOMPARE(ReadFile(FFile), before);
        QVERIFY(!QFile::exists(FBackup));
        // The list is complete but already sorted, so the sorting happens before the writing and
        // is not undone when the write fails.
        QCOMPARE(Names(list), QStringList({u"0 first"_s, u"a"_s, u"b"_s, u"c"_s}));
        QCOMPARE(QDir(QFileInfo(FFile).path()).entryList(QDir::Files), QStringList{u"Favourites.ini"_s});
    }

    // A directory that refuses every change, for root too: a read-only bind
    // mount in a mount namespace of the helper's own.
    void readOnlyDirectory_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("count");
        // The file has two favourites. The helper's "resave" adds a third and "empty" deletes
        // them, and the counts show that the list keeps these changes although the save is
        // refused.
        QTest::newRow("one added") << "resave"
                                   << "count: 3";
        QTest::newRow("all deleted") << "empty"
                                     << "count: 0";
    }
    void readOnlyDirectory()
    {
        QFETCH(QString, mode);
        QFETCH(QString, count);
        const QString dir = QFileInfo(FFile).path();
        const QByteArray content = "[b]\nMAC=00:00:00:00:00:02\n[a]\nMAC=00:00:00:00:00:01\n";
        WriteFile(FFile, content);
        // A directory has to be a mount of its own before it can be made read-only, hence the bind
        // onto itself first. $1 is the directory, $2 the helper and $3 its mode; exec makes the
        // helper's exit code that of the shell.
        const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec "
                                              "\"$2\" \"$3\" \"$1/Favourites.ini\"");
        // Tries the mount alone to find out whether it is permitted here. It happens in a separate
        // namespace, so nothing remains mounted afterwards. The "sh" behind the script becomes $0,
        // which makes the directory $1.
        const THelperResult probe = RunHelper({u"--mount"_s, u"--propagation"_s, u"private"_s, u"--"_s, u"sh"_s,
                                               u"-c"_s, u"mount --bind \"$1\" \"$1\""_s, u"sh"_s, dir},
                                              {}, QStringLiteral("unshare"));
        if (probe.ExitCode != 0)
            QSKIP("needs unshare and mount (root in a namespace of its own)");
        const THelperResult r = RunHelper({u"--mount"_s, u"--propagation"_s, u"private"_s, u"--"_s, u"sh"_s, u"-c"_s,
                                           script, u"sh"_s, dir, QStringLiteral(FAVOURITES_HELPER), mode},
                                          {}, QStringLiteral("unshare"));
        QCOMPARE(r.ExitCode, 1);
        // The helper prints the error first and then the number of favourites still in its list.
        QCOMPARE(r.Lines, QStringList({u"error: In "_s + FFile + u" kann nicht geschrieben werden"_s, count}));
        QCOMPARE(ReadFile(FFile), content);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{u"Favourites.ini"_s});
    }

    // Killed at any instant of a save, the program leaves a whole file: the
    // old one or the new one, never a mix or a part.
    void killedSaveLeavesWholeFile()
    {
        // So many favourites make a save last long enough for a kill to land inside it.
        const int favourites = 2000, runs = 60;
        {
            TRouzelFavouriteList first;
            for (int i = 0; i < favourites; ++i) {
                auto item = std::make_unique<TRouzelFavouriteItem>(
                    QStringLiteral("Machine %1").arg(i, 5, 10, QLatin1Char('0')));
                // All favourites of one file share one address. The check below depends on it: two
                // different addresses in a file mean that two saves were mixed.
                item->SetMAC(RoundMac(0));
                first.Add(std::move(item));
            }
            first.SaveToFile(FFile);
        }
        // The fixed seed gives the same series of delays in every run of the test. Where in a save
        // each kill lands still depends on the machine.
        std::mt19937 random(20240601);
        std::uniform_int_distribution<int> delayUs(0, 40000);
        QSet<QString> roundsSeen;
        // Accepts a file that loads without an exception, has its full number of favourites and
        // holds one address throughout. A cut file fails the first or second condition, a mixed
        // one the third. The address is noted as a sign of which save the file comes from.
        auto checkWhole = [&](const QString& aPath) -> bool {
            TRouzelFavouriteList list;
            if (const std::optional<QString> raised = RaisedMessage<Exception>([&] { list.LoadFromFile(aPath); })) {
                qWarning("%s: %s", qPrintable(aPath), qPrintable(*raised));
                return false;
            }
            if (list.Count() != favourites)
                return false;
            for (qsizetype i = 1; i < list.Count(); ++i)
                if (list[i].MAC() != list[0].MAC())
                    return false;
            roundsSeen.insert(list[0].MAC());
            return true;
        };
        for (int run = 0; run < runs; ++run) {
            QProcess p;
            p.start(QStringLiteral(FAVOURITES_HELPER),
                    {QStringLiteral("save-loop"), FFile, QString::number(favourites)});
            // Waits for the helper's first output, so that the delay does not run out while the
            // program is still starting.
            QVERIFY(p.waitForReadyRead(10000));
            QThread::usleep(unsigned(delayUs(random)));
            // On Unix this sends SIGKILL, which cannot be caught, so the helper gets no chance to
            // finish or tidy up.
            p.kill();
            QVERIFY(p.waitForFinished(10000));
            QVERIFY2(QFile::exists(FFile), "no favourites file after the kill");
            QVERIFY2(checkWhole(FFile), qPrintable(QStringLiteral("run %1: Favourites.ini is not whole").arg(run)));
            // A backup need not exist at the moment of the kill, but one that does must be as
            // whole as the file.
            if (QFile::exists(FBackup))
                QVERIFY2(checkWhole(FBackup), qPrintable(QStringLiteral("run %1: the backup is not whole").arg(run)));
        }
        // The kills fell into the saves, not only before the first one.
        QVERIFY2(roundsSeen.size() > 2, qPrintable(QStringList(roundsSeen.values()).join(u' ')));
        // The next save clears away what the killed ones left behind.
        TRouzelFavouriteList last;
        // Loading works straight after the last kill, and one ordinary save is enough to clear the
        // directory.
        last.LoadFromFile(FFile);
        last.SaveToFile(FFile);
        // Hidden entries are listed as well, so leftovers cannot escape the check by a dot in
        // front of their names.
        QCOMPARE(QDir(QFileInfo(FFile).path()).entryList(QDir::Files | QDir::Hidden).join(u' '),
                 QStringLiteral("Favourites.ini Favourites.ini.bak"));
    }

    // A file written under one locale keeps its times under another.
    void localeRoundTrip_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("line");
        // The file holds the time in the writer's own format, so the reader has to understand a
        // form that its own locale would not produce.
        QTest::newRow("US to German") << "en_US.UTF-8"
                                      << "de_DE.UTF-8"
                                      << "19:30:00"
                                      << "Schedule=7:30:00 PM";
        // Hour 12 with AM is hour 0. A reader that skipped the marker would make it 12:15.
        QTest::newRow("US midnight to German") << "en_US.UTF-8"
                                               << "de_DE.UTF-8"
                                               << "00:15:00"
                                               << "Schedule=12:15:00 AM";
        QTest::newRow("German to US") << "de_DE.UTF-8"
                                      << "en_US.UTF-8"
                                      << "19:30:00"
                                      << "Schedule=19:30:00";
        // Dots separate the parts here, and seconds other than 0 show that the third part is read
        // as well.
        QTest::newRow("Finnish to US") << "fi_FI.UTF-8"
                                       << "en_US.UTF-8"
                                       << "19:30:05"
                                       << "Schedule=19.30.05";
        // The marker for the morning stands in front of the time and is not ASCII.
        QTest::newRow("Korean to German") << "ko_KR.UTF-8"
                                          << "de_DE.UTF-8"
                                          << "07:30:00" << QStringLiteral("Schedule=오전 7:30:00");
        QTest::newRow("US to C") << "en_US.UTF-8"
                                 << "C.UTF-8"
                                 << "23:59:59"
                                 << "Schedule=11:59:59 PM";
    }
    void localeRoundTrip()
    {
        QFETCH(QString, writer);
        QFETCH(QString, reader);
        QFETCH(QString, time);
        QFETCH(QString, line);
        const THelperResult saved = RunHelper({u"save"_s, FFile, u"Office="_s + time}, writer);
        QCOMPARE(saved.ExitCode, 0);
        // Checks the line in the file itself. Without this, a writer that ignored its locale would
        // pass the test unnoticed.
        QVERIFY2(QString::fromUtf8(ReadFile(FFile)).split(u'\n').contains(line), ReadFile(FFile).constData());
        const THelperResult loaded = RunHelper({u"load"_s, FFile}, reader);
        QCOMPARE(loaded.ExitCode, 0);
        // The helper prints the time in the same form under each reader's locale, so the text
        // given to the writer can be compared directly.
        QCOMPARE(loaded.Lines, QStringList{u"Office|00:00:00:00:00:00|0|1|"_s + time});
    }
};

// Supplies main() with a QCoreApplication and no graphical part, so the tests run without a
// display. The moc file is included below because the class with Q_OBJECT stands in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestFavouriteList)
#include "test_uRouzelFavouriteList.moc"
