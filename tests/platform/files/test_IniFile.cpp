/*
 * Exercises TIniFile from parsing to saving, and the integer conversion StrToIntDef. The usual
 * path is to write known bytes to a file, open a TIniFile on it, read values or change them in
 * memory with WriteString, save with UpdateFile, and compare the bytes on disk. Reopening the file
 * in a second TIniFile shows that what was saved also reads back. The later tests are about the
 * save itself: its backup, the leftovers it removes, the links it follows or refuses and the
 * rights it keeps. Some of them reach into a running save through the step hook of TAtomicFile,
 * which is global and has to be cleared afterwards.
 */
#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"
#include "platform/text/IntegerText.h"

#include "ExpectException.h"
#include "OtherUser.h"
#include "TestFiles.h"
#include "WriteLimit.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

// FDir lives as long as the test object, so its files outlast the test that made them and are
// there for the tests that follow. Pick an unused base name for a new test, above all where a test
// counts on a file being absent or lists a folder by a pattern such as "m.ini*".
class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    // The name is taken as Latin-1, so pass plain ASCII here; a UTF-8 name would be garbled. Names
    // held in a QString go to FDir.filePath directly.
    QString Path(const char* aName) const { return FDir.filePath(QString::fromLatin1(aName)); }

private slots:
    // 9 is the default handed to StrToIntDef, so a row whose text converts must not have 9 as its
    // value: it could not be told from a refusal.
    void integerRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // 9 stands for "does not convert"
        QTest::newRow("decimal") << "31" << 31;
        QTest::newRow("leading blanks") << "  7" << 7;
        QTest::newRow("plus") << "+12" << 12;
        QTest::newRow("minus") << "-1" << -1;
        QTest::newRow("dollar") << "$1F" << 31;
        QTest::newRow("x") << "x1F" << 31;
        QTest::newRow("X") << "X1f" << 31;
        QTest::newRow("0x") << "0x1F" << 31;
        // The sign applies to the converted digits: hex 10 is 16, so the result is -16.
        QTest::newRow("minus dollar") << "-$10" << -16;
        // Hex digits fill the 32 bits of an int as a pattern, so all ones gives -1 and not an
        // overflow. Decimal text has no such wrap: 2147483648 in "beyond int" also fits 32 bits,
        // yet it is refused.
        QTest::newRow("all ones") << "$FFFFFFFF" << -1;
        QTest::newRow("int max") << "2147483647" << 2147483647;
        // Built by subtraction because the literal 2147483648 does not fit an int.
        QTest::newRow("int min") << "-2147483648" << int(-2147483647 - 1);
        QTest::newRow("beyond int") << "2147483648" << 9;
        // One more than FFFFFFFF, the first value that needs a 33rd bit.
        QTest::newRow("33 bits hex") << "$100000000" << 9;
        QTest::newRow("no hex digits") << "$" << 9;
        QTest::newRow("hex without digits after sign") << "-0x" << 9;
        // Without a prefix, hex digits are not accepted, and the leading 1 is not returned on its
        // own either.
        QTest::newRow("1F") << "1F" << 9;
        QTest::newRow("decimal point") << "3.5" << 9;
        QTest::newRow("empty") << "" << 9;
        QTest::newRow("blanks") << "   " << 9;
        // Blanks are skipped in front only. A tab does not count as a blank, as the next row
        // shows.
        QTest::newRow("trailing blank") << "7 " << 9;
        QTest::newRow("tab") << "\t7" << 9;
        QTest::newRow("blank after sign") << "- 7" << 9;
        QTest::newRow("two signs") << "--7" << 9;
    }
    void integerRule()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(StrToIntDef(text, 9), value);
    }

    // Section and key names match whatever their case. A missing key in a known section and a
    // missing section both give the caller's default.
    void caseInsensitiveNames()
    {
        WriteFile(Path("a.ini"), "[Settings]\nHOST=10.0.0.255\n");
        const TIniFile ini(Path("a.ini"));
        QCOMPARE(ini.ReadString(u"settings"_s, u"host"_s, u"x"_s), u"10.0.0.255"_s);
        QCOMPARE(ini.ReadString(u"SETTINGS"_s, u"Host"_s, u"x"_s), u"10.0.0.255"_s);
        QCOMPARE(ini.ReadString(u"settings"_s, u"port"_s, u"x"_s), u"x"_s);
        QCOMPARE(ini.ReadString(u"other"_s, u"host"_s, u"x"_s), u"x"_s);
    }

    // A key with nothing after its "=" is present, so the default must not replace its empty
    // value. QString() compares equal to any empty string, null or not.
    void emptyValueIsNotDefault()
    {
        WriteFile(Path("b.ini"), "[s]\nk=\n");
        QCOMPARE(TIniFile(Path("b.ini")).ReadString(u"s"_s, u"k"_s, u"default"_s), QString());
    }

    // Values are cut when read: of the 5000 characters in the file, 2047 come back.
    void longValueIsCut()
    {
        WriteFile(Path("c.ini"), "[s]\nk=" + QByteArray(5000, 'v') + "\n");
        QCOMPARE(TIniFile(Path("c.ini")).ReadString(u"s"_s, u"k"_s, u""_s).size(), 2047);
    }

    // The save may touch only the lines it has to. "SETTINGS" finds [settings] and leaves the
    // header's spelling alone, host changes on its own line, and the new port goes after extra=1,
    // before the blank line that closes the section. The comment, the blanks around "this" and the
    // other sections must come back byte for byte.
    void rewriteKeepsOtherContent()
    {
        WriteFile(Path("d.ini"), "; a comment\n[other]\nkeep = this \n\n[settings]\nhost=a\nextra=1\n\n[tail]\nz=2\n");
        TIniFile ini(Path("d.ini"));
        ini.WriteString(u"SETTINGS"_s, u"host"_s, u"b"_s);
        ini.WriteString(u"settings"_s, u"port"_s, u"9"_s);
        ini.UpdateFile();
        QCOMPARE(
            ReadFile(Path("d.ini")),
            QByteArray("; a comment\n[other]\nkeep = this \n\n[settings]\nhost=b\nextra=1\nport=9\n\n[tail]\nz=2\n"));
    }

    // Nothing has written e.ini before, so the object starts empty and the save makes the file.
    // Reading through a second TIniFile proves the encoding on disk and not just the value in
    // memory.
    void utf8RoundTrip()
    {
        TIniFile ini(Path("e.ini"));
        ini.WriteString(u"Büro"_s, u"k"_s, u"Ärger 東京"_s);
        ini.UpdateFile();
        QCOMPARE(TIniFile(Path("e.ini")).ReadString(u"Büro"_s, u"k"_s, u""_s), u"Ärger 東京"_s);
    }

    // Written as it stands, each of these would change the structure of the file: the first value
    // would add a section [evil], and the last name would close its header early and open a second
    // one.
    void lineBreakRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("value LF") << "s"
                                  << "k"
                                  << "a\n[evil]\nx=1";
        QTest::newRow("value CR") << "s"
                                  << "k"
                                  << "a\rb";
        QTest::newRow("key") << "s"
                             << "k\nx"
                             << "v";
        QTest::newRow("section") << "s]\n[t"
                                 << "k"
                                 << "v";
    }
    // WriteString itself has to throw, long before a save. UpdateFile is not called, so f.ini is
    // never made and each row starts from an empty object.
    void lineBreakRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        TIniFile ini(Path("f.ini"));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteString(section, key, value));
        // An empty section list shows that all three texts are checked before the section is
        // added.
        QCOMPARE(ini.ReadSections(), QStringList()); // refused whole, not written in part
    }

    void writeRefused()
    {
        // A folder that cannot be made: a file stands where it would be.
        WriteFile(FDir.filePath(u"missing-dir"_s), QByteArray());
        // Opening must not throw here: a path that leads through a regular file counts as a
        // missing file. WriteString changes memory only, so the error first shows in UpdateFile.
        TIniFile ini(FDir.filePath(u"missing-dir/g.ini"_s));
        ini.WriteString(u"s"_s, u"k"_s, u"v"_s);
        VERIFY_THROWS_MESSAGE(EIniFileException,
                              u"In "_s + QDir::toNativeSeparators(Path("missing-dir/g.ini")) +
                                  u" kann nicht geschrieben werden"_s,
                              ini.UpdateFile());
    }

    // [b] and [B] are one name, so the list holds it once, in the spelling and at the place of its
    // first header.
    void sectionsInFileOrder()
    {
        WriteFile(Path("h.ini"), "[b]\nx=1\n[a]\n[B]\ny=2\n");
        const TIniFile ini(Path("h.ini"));
        QCOMPARE(ini.ReadSections(), QStringList({u"b"_s, u"a"_s}));
        // Only the first section of a name is read.
        QCOMPARE(ini.ReadString(u"b"_s, u"x"_s, u"-"_s), u"1"_s);
        // y stands only under the second header, [B], so the default comes back.
        QCOMPARE(ini.ReadString(u"b"_s, u"y"_s, u"-"_s), u"-"_s);
    }

    // Writing follows the same rule as reading: the first section of the name takes the change.
    // port=9 is added there although the later [SETTINGS] already has a port, and that later
    // section keeps its own port and host.
    void secondSectionOfANameIsLeftAsItIs()
    {
        WriteFile(Path("h2.ini"), "[settings]\nhost=a\n[other]\nk=v\n[SETTINGS]\nport=1\nhost=z\n");
        TIniFile ini(Path("h2.ini"));
        QCOMPARE(ini.ReadString(u"settings"_s, u"host"_s, u"-"_s), u"a"_s);
        QCOMPARE(ini.ReadString(u"settings"_s, u"port"_s, u"-"_s), u"-"_s);
        ini.WriteString(u"settings"_s, u"port"_s, u"9"_s);
        ini.WriteString(u"settings"_s, u"host"_s, u"b"_s);
        ini.UpdateFile();
        QCOMPARE(ReadFile(Path("h2.ini")),
                 QByteArray("[settings]\nhost=b\nport=9\n[other]\nk=v\n[SETTINGS]\nport=1\nhost=z\n"));
    }

    // With SectionsApart each header is a section of its own, reached by its index: [b] is 0, [a]
    // is 1 and [B] is 2.
    void sectionsApart()
    {
        WriteFile(Path("i.ini"), "[b]\nx=1\n[a]\n[B]\ny=2\n");
        const TIniFile ini(Path("i.ini"), TIniFile::SectionsApart);
        QCOMPARE(ini.SectionCount(), 3);
        QCOMPARE(ini.SectionName(2), u"B"_s);
        // Access by index still ignores the case of the key: "Y" finds y=2.
        QCOMPARE(ini.ReadStringAt(2, u"Y"_s, u"-"_s), u"2"_s);
        // The lookup stays inside the section at that index and does not go on to [B], which has
        // the key.
        QCOMPARE(ini.ReadStringAt(0, u"y"_s, u"-"_s), u"-"_s);
        QCOMPARE(ini.ReadIntegerAt(0, u"x"_s, 9), 1);
        // Looked up by name, the first of them answers.
        QCOMPARE(ini.ReadString(u"b"_s, u"x"_s, u"-"_s), u"1"_s);
        QCOMPARE(ini.ReadString(u"b"_s, u"y"_s, u"-"_s), u"-"_s);
    }

    // SectionsText gives the text from the section at the index to the end of the file, with
    // blanks, comments, quotes and lines that are no key kept as they were read.
    void sectionsTextAsRead()
    {
        const QByteArray tail = "[ Second ]  \n; comment\n  MAC = 00:11 \nodd line\n\n[third]\nx=\"q\"\n";
        WriteFile(Path("j.ini"), "[first]\nk=v\n" + tail);
        const TIniFile ini(Path("j.ini"), TIniFile::SectionsApart);
        QCOMPARE(ini.SectionsText(1).toUtf8(), tail);
        // The file has three sections, so 3 is one past the last index; it gives an empty text,
        // not an error.
        QCOMPARE(ini.SectionsText(3), QString());
    }

    // StartEmpty leaves the existing file unread, so the save replaces it whole and [old] is gone
    // afterwards.
    void startEmpty()
    {
        WriteFile(Path("k.ini"), "[old]\nk=v\n");
        TIniFile ini(Path("k.ini"), TIniFile::StartEmpty);
        QCOMPARE(ini.SectionCount(), 0);
        ini.WriteString(u"new"_s, u"k"_s, u"v"_s);
        ini.UpdateFile();
        QCOMPARE(ReadFile(Path("k.ini")), QByteArray("[new]\nk=v\n"));
    }

    void sectionNameForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("header");
        QTest::newRow("plain") << "Office PC"
                               << "Office PC";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("inner blanks and punctuation") << "a = b; [c"
                                                      << "a = b; [c";
        QTest::newRow("backslash alone") << "Rack\\3"
                                         << "Rack\\3";
        // A single quote cannot be both the opening and the closing one, so the name does not look
        // quoted and stays plain.
        QTest::newRow("one quote") << "\""
                                   << "\"";
        QTest::newRow("quote at one end") << "\"Office"
                                          << "\"Office";
        QTest::newRow("non-ASCII") << QStringLiteral("Büro 東京") << QStringLiteral("Büro 東京");
        QTest::newRow("closing bracket") << "a]b"
                                         << "\"a\\u005Db\"";
        QTest::newRow("leading blank") << " Office"
                                       << "\" Office\"";
        QTest::newRow("trailing tab") << "Office\t"
                                      << "\"Office\t\"";
        // A name that already has quotes at both ends gets a second pair. Otherwise it could not
        // be told from an encoded name, and decoding could take its own quotes away.
        QTest::newRow("quoted") << "\"Office\""
                                << "\"\"Office\"\"";
        // In the plain form a backslash stands for itself, as in Rack\3. Once the leading blank
        // forces quotes it has to be doubled, because it now starts an escape.
        QTest::newRow("backslash when quoted") << " a\\b"
                                               << "\" a\\\\b\"";
        QTest::newRow("line break") << "a\nb"
                                    << "\"a\\u000Ab\"";
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\\u000Db\"";
        // Made from a QChar because a string literal would end at the NUL.
        QTest::newRow("NUL") << QString(QChar(0)) << "\"\\u0000\"";
        QTest::newRow("line separator") << QString(QChar(0x2028)) << "\"\\u2028\"";
        // Half of a surrogate pair has no valid UTF-8 form, so it would not survive the file
        // unescaped. A whole pair is one ordinary character and stays, as the last row shows.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + u"x"_s << "\"\\uD800x\"";
        QTest::newRow("lone low surrogate") << u"x"_s + QString(QChar(0xDC00)) << "\"x\\uDC00\"";
        QTest::newRow("surrogate pair stays") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    }
    void sectionNameForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, header);
        QCOMPARE(TIniFile::EncodeSectionName(name), header);
        // Through a real file: the header reads back as the same name.
        TIniFile ini(Path("l.ini"), TIniFile::StartEmpty);
        // The name is encoded before WriteString sees it, since WriteString refuses a raw line
        // break.
        ini.WriteString(TIniFile::EncodeSectionName(name), u"k"_s, u"v"_s);
        ini.WriteString(u"after"_s, u"k"_s, u"w"_s);
        ini.UpdateFile();
        const TIniFile again(Path("l.ini"));
        // The section "after" is there to show that the first header ended where it should: a name
        // that broke out of its header would change the count or move the values read below.
        QCOMPARE(again.SectionCount(), 2);
        QCOMPARE(TIniFile::DecodeSectionName(again.SectionName(0)), name);
        QCOMPARE(again.ReadStringAt(0, u"k"_s, u""_s), u"v"_s);
        QCOMPARE(again.ReadStringAt(1, u"k"_s, u""_s), u"w"_s);
    }

    // These headers look quoted but are not what EncodeSectionName writes: "Living room" needs no
    // quotes, its hex digits are upper case, and \q is none of its escapes.
    void handWrittenHeadersMeanWhatTheySay_data()
    {
        QTest::addColumn<QString>("header");
        QTest::newRow("quoted by hand") << "\"Living room\"";
        QTest::newRow("two quoted words") << "\"A\" and \"B\"";
        QTest::newRow("lower-case hex") << "\" a\\u005db\"";
        QTest::newRow("unneeded escape") << "\" a\\qb\"";
    }
    void handWrittenHeadersMeanWhatTheySay()
    {
        QFETCH(QString, header);
        // Decoding has to give back such a header unchanged, quotes included. Otherwise a name
        // somebody typed would silently turn into another one.
        QCOMPARE(TIniFile::DecodeSectionName(header), header);
    }

    void updateKeepsBackup()
    {
        const QString file = Path("m.ini"), backup = Path("m.ini.bak");
        // A backup from some earlier time. Since there is no m.ini yet, the first save has no old
        // content to keep and must remove this one, or it would pass for the previous version.
        WriteFile(backup, "stale");
        TIniFile first(file, TIniFile::StartEmpty);
        first.WriteString(u"s"_s, u"k"_s, u"1"_s);
        first.UpdateFile(backup);
        // No file before: no backup after.
        QVERIFY(!QFile::exists(backup));
        TIniFile second(file);
        second.WriteString(u"s"_s, u"k"_s, u"2"_s);
        second.UpdateFile(backup);
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=2\n"));
        QCOMPARE(ReadFile(backup), QByteArray("[s]\nk=1\n"));
        // The exact list also shows that no staging file stays beside the two names.
        QVERIFY(QDir(FDir.path()).entryList({u"m.ini*"_s}, QDir::Files) == QStringList({u"m.ini"_s, u"m.ini.bak"_s}));
    }

    // The save writes to the file the link points to and leaves the link in place. The backup must
    // therefore be made from the target: a second name for the link would lead to the target too
    // and read k=new after the save.
    void backupOfALinkedFileKeepsOldContent()
    {
        const QString target = Path("n-target.ini"), file = Path("n.ini"), backup = Path("n.ini.bak");
        WriteFile(target, "[s]\nk=old\n");
        QVERIFY(QFile::link(target, file));
        TIniFile ini(file);
        ini.WriteString(u"s"_s, u"k"_s, u"new"_s);
        ini.UpdateFile(backup);
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=new\n"));
        QCOMPARE(ReadFile(backup), QByteArray("[s]\nk=old\n"));
        QVERIFY(QFileInfo(file).isSymLink()); // the file it points to took the new content
        QCOMPARE(ReadFile(target), QByteArray("[s]\nk=new\n"));
    }

    // A save killed between linking the backup and replacing the file leaves
    // both names on one file; the next save must not leave its link behind.
    void backupLinkedToTheFileLeavesNoLink()
    {
        const QString file = Path("q.ini"), backup = Path("q.ini.bak");
        WriteFile(file, "[s]\nk=old\n");
        // A hard link, so both names stand for one file. On POSIX, rename does nothing when source
        // and destination are links to the same file, and the source name stays. A backup staged
        // as another link to q.ini and renamed over q.ini.bak would so leave its staging name
        // behind.
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(backup).constData()) == 0);
        TIniFile ini(file);
        ini.WriteString(u"s"_s, u"k"_s, u"new"_s);
        ini.UpdateFile(backup);
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=new\n"));
        QCOMPARE(ReadFile(backup), QByteArray("[s]\nk=old\n"));
        QCOMPARE(QDir(FDir.path()).entryList({u"q.ini*"_s}, QDir::Files).join(u' '), u"q.ini q.ini.bak"_s);
    }

    void refusedWriteChangesNothing()
    {
        const QString file = Path("o.ini"), backup = Path("o.ini.bak");
        WriteFile(file, "[s]\nk=old\n");
        WriteFile(backup, "older");
        TIniFile ini(file);
        // The new content comes to 207 bytes: 6 for "[s]\nk=", 200 for the value and 1 for the
        // line end. That is well beyond the limit of 64 set below.
        ini.WriteString(u"s"_s, u"k"_s, QString(200, u'x'));
        {
            const TWriteLimit limit(64);
            // Caught as an object, so that both its message and its reason can be compared.
            const std::optional<EIniFileException> raised =
                RaisedException<EIniFileException>([&] { ini.UpdateFile(backup); });
            QVERIFY2(raised.has_value(), "no exception");
            QCOMPARE(raised->Message(),
                     u"In "_s + QDir::toNativeSeparators(file) + u" kann nicht geschrieben werden"_s);
            QCOMPARE(raised->Reason(), qt_error_string(EFBIG)); // the system's reason travels with it
        }
        // The failure comes while the new content is being written, so neither the file nor the
        // older backup may have been touched, and the partly written file must be gone.
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=old\n"));
        QCOMPARE(ReadFile(backup), QByteArray("older"));
        QCOMPARE(QDir(FDir.path()).entryList({u"o.ini*"_s}, QDir::Files), QStringList({u"o.ini"_s, u"o.ini.bak"_s}));
    }

    void backupRefusedChangesNothing()
    {
        const QString file = Path("p.ini"), backup = Path("p.ini.bak");
        WriteFile(file, "[s]\nk=old\n");
        // The folder inside matters: rename cannot put a file in the place of a directory.
        QVERIFY(QDir().mkpath(backup + u"/inside"_s)); // a directory no rename replaces
        TIniFile ini(file);
        ini.WriteString(u"s"_s, u"k"_s, u"new"_s);
        // The message names the backup, not the file, as the backup is what could not be written.
        // It is dealt with before the file is replaced, which is why the file still has its old
        // content.
        VERIFY_THROWS_MESSAGE(EIniFileException,
                              u"In "_s + QDir::toNativeSeparators(backup) + u" kann nicht geschrieben werden"_s,
                              ini.UpdateFile(backup));
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=old\n"));
        // Folders are listed too, because here the backup's name is a directory.
        QCOMPARE(QDir(FDir.path()).entryList({u"p.ini*"_s}, QDir::Files | QDir::Dirs),
                 QStringList({u"p.ini"_s, u"p.ini.bak"_s}));
    }

    // The backup's former content, "older", is replaced by the file that moves there. An earlier
    // test uses the same two names, so both are written afresh first.
    void moveToBackup()
    {
        const QString file = Path("q.ini"), backup = Path("q.ini.bak");
        WriteFile(file, "[s]\n");
        WriteFile(backup, "older");
        TIniFile::MoveToBackup(file, backup);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(ReadFile(backup), QByteArray("[s]\n"));
        // Without a file there is nothing to keep, and the old backup goes.
        TIniFile::MoveToBackup(file, backup);
        QVERIFY(!QFile::exists(backup));
    }
    // Each line is UTF-8 when it is valid UTF-8, else Latin-1.
    void decodedLineByLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("value");
        QTest::newRow("UTF-8") << QByteArray("[B\xC3\xBCro]\nk=\xC3\x84rger\n") << u"Büro"_s << u"Ärger"_s;
        // E9 alone is not valid UTF-8, so the comment line falls back to Latin-1. The lines after
        // it must still be read as UTF-8; a fallback for the whole file would garble Büro and
        // Ärger.
        QTest::newRow("stray byte in a comment")
            << QByteArray("; caf\xE9\n[B\xC3\xBCro]\nk=\xC3\x84rger\n") << u"Büro"_s << u"Ärger"_s;
        QTest::newRow("Latin-1 file") << QByteArray("[B\xFCro]\nk=\xC4rger\n") << u"Büro"_s << u"Ärger"_s;
        QTest::newRow("Latin-1 value only") << QByteArray("[B\xC3\xBCro]\nk=\xC4rger\n") << u"Büro"_s << u"Ärger"_s;
        // A lone CR has to end a line for the decoder too. Taken as one long line, the file would
        // fall back to Latin-1 whole because of the E9.
        QTest::newRow("CR line ends") << QByteArray("; \xE9\r[B\xC3\xBCro]\rk=\xC3\x84rger\r") << u"Büro"_s
                                      << u"Ärger"_s;
        QTest::newRow("CR LF line ends") << QByteArray("; \xE9\r\n[B\xC3\xBCro]\r\nk=\xC3\x84rger\r\n") << u"Büro"_s
                                         << u"Ärger"_s;
        // The mark must not become part of the first line, or [Büro] would not be seen as a
        // header. The last line has no line end and still counts.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[B\xC3\xBCro]\n;\xFF\nk=\xC3\x84rger") << u"Büro"_s
                                         << u"Ärger"_s;
        // ED A0 80 is what the UTF-8 scheme would give for U+D800, half of a surrogate pair. UTF-8
        // does not allow it, so the line is Latin-1 and gives three characters.
        QTest::newRow("encoded surrogate is not UTF-8")
            << QByteArray("[B\xC3\xBCro]\nk=\xED\xA0\x80\n") << u"Büro"_s << u"\u00ED\u00A0\u0080"_s;
        // The length is given because the text is full of NUL bytes, at the first of which the
        // literal would otherwise end: 2 bytes of byte-order mark and 14 characters of 2 bytes
        // make 30.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0B\0\xFC\0r\0o\0]\0\n\0k\0=\0\xC4\0r\0g\0e\0r\0", 30)
                                << u"Büro"_s << u"Ärger"_s;
        // Lines that straddle the pieces the reader decodes at a time.
        QByteArray big = "[B\xC3\xBCro]\n";
        // Each line has 7 bytes, together 210,000. As 7 is odd, pieces of an even size such as a
        // power of two end at changing places in a line, also between the two bytes of a
        // character.
        for (int i = 0; i < 30000; ++i)
            big += "; \xC3\xA4\xC3\xB6\n";
        // The faulty line comes after all of them, directly before the key, whose own line must
        // still be read as UTF-8.
        big += "; \xE4\nk=\xC3\x84rger\n";
        QTest::newRow("large, fault near the end") << big << u"Büro"_s << u"Ärger"_s;
    }
    void decodedLineByLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, section);
        QFETCH(QString, value);
        // The buffer works on bytes itself, not on a copy, so bytes has to stay alive and
        // unchanged while the buffer is in use.
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // StartEmpty reads no file, so no path is needed; LoadFrom supplies the content.
        TIniFile ini(QString(), TIniFile::StartEmpty);
        ini.LoadFrom(buffer);
        QCOMPARE(ini.ReadSections(), QStringList{section});
        QCOMPARE(ini.ReadString(section, u"k"_s, u"-"_s), value);
        // The same through a file.
        WriteFile(Path("decode.ini"), bytes);
        QCOMPARE(TIniFile(Path("decode.ini")).ReadString(section, u"k"_s, u"-"_s), value);
    }

    void largeFileDecodesEveryLine()
    {
        QByteArray bytes;
        // The key's line in section 15000 gets a stray FF after its two UTF-8 bytes. That line
        // alone turns into Latin-1, three characters for its three bytes, while the sections
        // before and after it read ä.
        for (int i = 0; i < 20000; ++i)
            bytes += "[s" + QByteArray::number(i) + "]\nk=\xC3\xA4" + (i == 15000 ? "\xFF" : "") + "\n";
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        TIniFile ini(QString(), TIniFile::StartEmpty);
        ini.LoadFrom(buffer);
        QCOMPARE(ini.SectionCount(), 20000);
        QCOMPARE(ini.ReadString(u"s0"_s, u"k"_s, u"-"_s), u"ä"_s);
        QCOMPARE(ini.ReadString(u"s14999"_s, u"k"_s, u"-"_s), u"ä"_s);
        QCOMPARE(ini.ReadString(u"s15000"_s, u"k"_s, u"-"_s), u"\u00C3\u00A4\u00FF"_s);
        QCOMPARE(ini.ReadString(u"s19999"_s, u"k"_s, u"-"_s), u"ä"_s);
    }

    void writesToADevice()
    {
        TIniFile ini(QString(), TIniFile::StartEmpty);
        ini.WriteString(u"Büro"_s, u"k"_s, u"v"_s);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(ini.WriteTo(buffer));
        QCOMPARE(bytes, QByteArray("[B\xC3\xBCro]\nk=v\n"));
        QBuffer closed;
        // This buffer was never opened, so nothing can be written to it; WriteTo reports that
        // through its result.
        QVERIFY(!ini.WriteTo(closed));
    }

    // Only regular files are read; anything else is refused by name, at once.
    void onlyRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("directory") << u"directory"_s << u"it is not a regular file."_s;
        // Opening a FIFO for reading normally waits for a writer, and none comes here. Unless the
        // kind of file is found out without waiting, the test hangs instead of failing.
        QTest::newRow("FIFO") << u"fifo"_s << u"it is not a regular file."_s;
        // What counts is the file at the end of the link, not the link. Reading /dev/zero would
        // never come to an end.
        QTest::newRow("link to /dev/zero") << u"zero"_s << u"it is not a regular file."_s;
        QTest::newRow("beyond the size cap") << u"large"_s << u"it is larger than 256 MiB."_s;
    }
    void onlyRegularFilesAreRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString file = FDir.filePath(kind + u".ini"_s);
        if (kind == u"directory")
            QVERIFY(QDir().mkpath(file));
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (kind == u"zero")
            QVERIFY(QFile::link(u"/dev/zero"_s, file));
        else {
            // Growing the file with resize writes no data, so it has the size, one byte over the
            // cap, without its content being written out.
            QFile sparse(file);
            QVERIFY(sparse.open(QIODevice::WriteOnly));
            QVERIFY(sparse.resize(MaxTextFileSize + 1));
        }
        // The constructor throws, and it throws EFileException, not the EIniFileException that a
        // failed save raises.
        VERIFY_THROWS_MESSAGE(EFileException, u"Unable to read "_s + QDir::toNativeSeparators(file) + u": "_s + reason,
                              const TIniFile ini(file));
    }

    // In each case there is nothing to read, which is not an error: the object is empty and
    // defaults apply. Compare onlyRegularFilesAreRead, where something is there but is refused.
    void missingFileIsEmpty_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << u"missing"_s;
        QTest::newRow("dangling link") << u"dangling"_s;
        QTest::newRow("missing folder") << u"folder"_s;
    }
    void missingFileIsEmpty()
    {
        QFETCH(QString, kind);
        QString file = FDir.filePath(kind + u".ini"_s);
        if (kind == u"dangling")
            QVERIFY(QFile::link(FDir.filePath(u"nowhere.ini"_s), file));
        else if (kind == u"folder")
            file = FDir.filePath(u"no-such-folder/x.ini"_s);
        const TIniFile ini(file);
        QCOMPARE(ini.SectionCount(), 0);
        QCOMPARE(ini.ReadString(u"settings"_s, u"host"_s, u"default"_s), u"default"_s);
    }

    // What killed saves left behind goes with the next save, unless the
    // process that left it still runs: stage folders of this user's with
    // what is in them, and the stage files of earlier versions.
    void saveRemovesLeftoversOfDeadProcesses()
    {
        // A process that has run and ended gives a number no running process holds. The number is
        // read before waitForFinished, since QProcess forgets it once the process is over.
        QProcess gone;
        gone.start(u"true"_s);
        QVERIFY(gone.waitForStarted());
        const QString dead = QString::number(gone.processId());
        QVERIFY(gone.waitForFinished());
        // It has to outlive the save below, as its leftovers are kept only while it runs; it is
        // killed after UpdateFile.
        QProcess running;
        running.start(u"sleep"_s, {u"60"_s});
        QVERIFY(running.waitForStarted());
        const QString live = QString::number(running.processId());

        const QString file = Path("r.ini"), backup = Path("r.ini.bak");
        WriteFile(file, "[s]\nk=old\n");
        const QStringList deadOnes = {u"r.ini."_s + dead + u".tmp"_s, u"r.ini.bak."_s + dead + u".tmp"_s,
                                      u"r.ini."_s + dead + u".tmp.AbCdEf"_s};
        // Near misses, each off in one point: a process that still runs, a name that merely starts
        // like the backup's, a process number with a letter in it, another ending after .tmp, and
        // another file's name.
        const QStringList kept = {u"r.ini."_s + live + u".tmp"_s,
                                  u"r.ini.bak."_s + live + u".tmp"_s,
                                  u"r.ini.backup"_s,
                                  u"r.ini.12x.tmp"_s,
                                  u"r.ini."_s + dead + u".tmp.old"_s,
                                  u"other.ini."_s + dead + u".tmp"_s};
        for (const QString& name : deadOnes + kept)
            WriteFile(FDir.filePath(name), "left\n");
        // Stage folders, with what a killed save left in them; one of another
        // user's stays, whatever its name says.
        const QStringList deadFolders = {u"r.ini."_s + dead + u".AbCd1234.tmp"_s,
                                         u"r.ini.bak."_s + dead + u".XyZw9876.tmp"_s};
        QStringList keptFolders = {u"r.ini."_s + live + u".AbCd1234.tmp"_s};
        // Only root can give a folder to another user, so this case is left out otherwise. It must
        // stay the last entry, because keptFolders.last() is what gets the new owner below.
        if (::geteuid() == 0)
            keptFolders << u"r.ini."_s + dead + u".Theirs00.tmp"_s;
        for (const QString& name : deadFolders + keptFolders) {
            QVERIFY(QDir(FDir.path()).mkdir(name));
            WriteFile(FDir.filePath(name + u"/r.ini"_s), "half\n");
        }
        if (::geteuid() == 0)
            QCOMPARE(
                ::chown(QFile::encodeName(FDir.filePath(keptFolders.last())).constData(), OtherUserId, OtherUserId), 0);
        TIniFile ini(file);
        ini.WriteString(u"s"_s, u"k"_s, u"new"_s);
        ini.UpdateFile(backup);
        running.kill();
        running.waitForFinished();

        // Both lists are sorted by the same call, because entryList has an order of its own.
        QStringList expected = kept + keptFolders + QStringList{u"r.ini"_s, u"r.ini.bak"_s};
        expected.sort();
        QStringList present =
            QDir(FDir.path())
                .entryList({u"r.ini*"_s, u"other.ini*"_s}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        present.sort();
        QCOMPARE(present, expected);
        // A kept folder must also keep its content; a cleanup that emptied it and then failed to
        // remove it would pass the comparison of names.
        for (const QString& name : keptFolders)
            QCOMPARE(ReadFile(FDir.filePath(name + u"/r.ini"_s)), "half\n"_ba);
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=new\n"));
        QCOMPARE(ReadFile(backup), QByteArray("[s]\nk=old\n"));
    }

    // Someone who may write into the folder plants a link at the name of the
    // folder a save is about to stage in; or someone who may write into that
    // folder too (root) plants one at the backup's name in it, or swaps the
    // staged file for a link just before it goes into place: nothing is
    // written through the link, and no link takes the file's place.
    void plantedNamesAreNotFollowed_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("pointsAt");
        const std::pair<const char*, TAtomicFile::TStep> steps[] = {{"stage", TAtomicFile::TStep::Stage},
                                                                    {"backup", TAtomicFile::TStep::BackupStage},
                                                                    {"swapped stage", TAtomicFile::TStep::Replace}};
        // Nine rows, three steps by three targets. "mine" has content that could be lost, "theirs"
        // is an empty file that could receive the new content, and "nowhere" does not exist, so a
        // write through the link would create it.
        for (const auto& [name, step] : steps)
            for (const char* pointsAt : {"mine", "theirs", "nowhere"})
                QTest::addRow("%s to %s", name, pointsAt) << int(step) << QString::fromLatin1(pointsAt);
    }
    void plantedNamesAreNotFollowed()
    {
        QFETCH(int, step);
        QFETCH(QString, pointsAt);
        const QString file = Path("v.ini"), backup = Path("v.ini.bak");
        const QString mine = Path("mine.txt"), theirs = Path("theirs.txt"), nowhere = Path("nowhere.txt");
        WriteFile(file, "[s]\nk=old\n");
        WriteFile(mine, "my own\n");
        WriteFile(theirs, "");
        const QString target = pointsAt == u"mine"_s ? mine : pointsAt == u"theirs"_s ? theirs : nowhere;
        const bool swapped = TAtomicFile::TStep(step) == TAtomicFile::TStep::Replace;
        // The link is planted once. When the staging name is taken, the save is expected to go on
        // and succeed, so a hook that planted at every call would spoil further tries as well.
        bool planted = false;
        // The hook refers to local variables of this test, so it must be cleared before they go
        // out of scope.
        TAtomicFile::SetStepHook([&](TAtomicFile::TStep aStep, const QString& aName) {
            if (int(aStep) != step || planted)
                return;
            planted = true;
            // A link cannot be made at a name in use, so the staged file has to go first. At the
            // other two steps the name is still free.
            if (swapped)
                QFile::remove(aName);
            QVERIFY(QFile::link(target, aName));
        });
        TIniFile ini(file);
        ini.WriteString(u"s"_s, u"k"_s, u"new"_s);
        const auto raised = RaisedMessage<EIniFileException>([&] { ini.UpdateFile(backup); });
        TAtomicFile::SetStepHook({});
        // Without this the test would pass even if the step was never reached and nothing was
        // planted.
        QVERIFY(planted);
        QCOMPARE(ReadFile(mine), QByteArray("my own\n"));
        QCOMPARE(ReadFile(theirs), QByteArray());
        QVERIFY(!QFileInfo::exists(nowhere));
        QVERIFY(QFileInfo(file).isFile() && !QFileInfo(file).isSymLink());
        QVERIFY(!QFileInfo(backup).isSymLink());
        // The outcome depends on the step. A link at the backup's staging name or in place of the
        // staged file stops the save, with an error naming the backup or the file, and the old
        // content stays. A link at the first staging name only gets in the way, and the save
        // completes.
        if (swapped || TAtomicFile::TStep(step) == TAtomicFile::TStep::BackupStage) {
            QCOMPARE(raised.value_or(u"(none)"_s),
                     u"In "_s + (swapped ? file : backup) + u" kann nicht geschrieben werden"_s);
            QCOMPARE(ReadFile(file), QByteArray("[s]\nk=old\n"));
        } else {
            QVERIFY2(!raised, qPrintable(raised.value_or(QString())));
            QCOMPARE(ReadFile(file), QByteArray("[s]\nk=new\n"));
            QCOMPARE(ReadFile(backup), QByteArray("[s]\nk=old\n"));
        }
    }

    // The same without a hook: another thread plants links at the names
    // saves once staged under ("<file>.<pid>.tmp"), as fast as it can,
    // while a few hundred saves run.
    void racedNamesAreNotFollowed()
    {
        const QString file = Path("w.ini"), backup = Path("w.ini.bak"), theirs = Path("w-theirs.txt");
        WriteFile(file, "[s]\nk=0\n");
        WriteFile(theirs, "");
        const QString pid = u"."_s + QString::number(QCoreApplication::applicationPid()) + u".tmp"_s;
        const QByteArray target = QFile::encodeName(theirs);
        // Encoded before the thread starts, so that it only reads finished bytes and makes system
        // calls.
        const QByteArray names[] = {QFile::encodeName(file + pid), QFile::encodeName(backup + pid)};
        std::atomic<bool> stop{false};
        std::thread planter([&] {
            while (!stop)
                for (const QByteArray& name : names)
                    if (::symlink(target.constData(), name.constData()) != 0)
                        continue; // taken or refused: the race goes on
        });
        int refused = 0;
        const int saves = 300;
        for (int i = 1; i <= saves; ++i) {
            TIniFile ini(file);
            ini.WriteString(u"s"_s, u"k"_s, QString::number(i));
            // Adds 1 for each save that threw. The loop goes on after a failure, and the count is
            // compared once the thread has ended.
            refused += RaisedMessage<EIniFileException>([&] { ini.UpdateFile(backup); }).has_value();
        }
        stop = true;
        // Has to come before the comparisons: a failing QCOMPARE returns from the test, and
        // destroying a thread that was not joined ends the whole program.
        planter.join();
        QCOMPARE(ReadFile(theirs), QByteArray());
        QVERIFY(QFileInfo(file).isFile() && !QFileInfo(file).isSymLink());
        QCOMPARE(refused, 0);
        QCOMPARE(ReadFile(file), "[s]\nk="_ba + QByteArray::number(saves) + "\n");
        // The backup is one save behind: after 300 saves the file holds 300 and the backup 299.
        QCOMPARE(ReadFile(backup), "[s]\nk="_ba + QByteArray::number(saves - 1) + "\n");
        for (const QByteArray& name : names)
            ::unlink(name.constData());
    }

    // A link at the file's own name is followed only where the system would
    // follow it in a folder shared with others: the link is this user's own
    // or the folder owner's, or nobody else may write into the folder. A
    // link another user put there is refused, naming it, and the file it
    // points to (one of this user's, out of the other's reach) stays as it was.
    void linkAtTheFileItselfInASharedFolder_data()
    {
        QTest::addColumn<int>("folderMode"); // when the link is made
        QTest::addColumn<int>("modeAtSave"); // when the save runs
        QTest::addColumn<bool>("folderTheirs");
        QTest::addColumn<bool>("linkTheirs");
        QTest::addColumn<bool>("followed");
        QTest::newRow("theirs, sticky folder open to all") << 01777 << 01777 << false << true << false;
        QTest::newRow("theirs, folder open to all") << 0777 << 0777 << false << true << false;
        // The folder starts open to all because the other user must be able to make the link. It
        // is narrowed to 0775 before the save, so the decision has to rest on the rights at that
        // time. The same holds for the next two rows.
        QTest::newRow("theirs, folder open to the group") << 0777 << 0775 << false << true << false;
        QTest::newRow("theirs, folder open to the others") << 0777 << 0757 << false << true << false;
        // At the save, only this user, who owns the folder, may write into it, so even the other
        // user's link is followed.
        QTest::newRow("theirs, folder only its owner writes") << 0777 << 0755 << false << true << true;
        // The folder belongs to the same user as the link, so the link is followed although
        // everybody may write there.
        QTest::newRow("theirs, in their own folder open to all") << 0777 << 0777 << true << true << true;
        QTest::newRow("own, sticky folder open to all") << 01777 << 01777 << false << false << true;
        QTest::newRow("own, folder open to all") << 0777 << 0777 << false << false << true;
    }
    void linkAtTheFileItselfInASharedFolder()
    {
        QFETCH(int, folderMode);
        QFETCH(int, modeAtSave);
        QFETCH(bool, folderTheirs);
        QFETCH(bool, linkTheirs);
        QFETCH(bool, followed);
        if (::geteuid() != 0)
            QSKIP("needs root, to be another user too");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // QTemporaryDir makes its folder for its owner alone. The other user must be able to pass
        // through it to reach the shared folder.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString shared = dir.filePath(u"portable"_s), home = dir.filePath(u"home"_s);
        QVERIFY(QDir().mkdir(shared) && QDir().mkdir(home));
        const QByteArray sharedName = QFile::encodeName(shared);
        // Set by chmod because the rights mkdir gives depend on the umask.
        QCOMPARE(::chmod(sharedName.constData(), mode_t(folderMode)), 0);
        if (folderTheirs)
            QCOMPARE(::chown(sharedName.constData(), OtherUserId, OtherUserId), 0);
        const QString mine = home + u"/notes.txt"_s, file = shared + u"/settings.ini"_s;
        WriteFile(mine, "my own\n");
        const QByteArray target = QFile::encodeName(mine), link = QFile::encodeName(file);
        if (linkTheirs)
            QVERIFY(AsOtherUser([&] { return ::symlink(target.constData(), link.constData()) == 0; }));
        else
            QCOMPARE(::symlink(target.constData(), link.constData()), 0);
        QCOMPARE(::chmod(sharedName.constData(), mode_t(modeAtSave)), 0);

        // Opening is outside the check for exceptions, so reading through the link must work in
        // every row; only the save may refuse it.
        TIniFile ini(file);
        ini.WriteString(u"settings"_s, u"windowPosition"_s, u"10,20"_s);
        const std::optional<QString> raised = RaisedMessage<EIniFileException>([&] { ini.UpdateFile(); });
        QVERIFY(QFileInfo(file).isSymLink());
        if (followed) {
            QVERIFY2(!raised, qPrintable(raised.value_or(QString())));
            // The old line "my own" is no section and no key, yet it is kept, and the new section
            // goes after it. This also shows that the content was read through the link.
            QCOMPARE(ReadFile(mine), "my own\n[settings]\nwindowPosition=10,20\n"_ba);
        } else {
            QCOMPARE(raised.value_or(u"(none)"_s),
                     u"Unable to write to "_s + file +
                         u": it is a link that another user put in a folder others may write to."_s);
            QCOMPARE(ReadFile(mine), "my own\n"_ba);
        }
        // The link is the one thing left in the shared folder, hidden names included, so neither
        // outcome leaves staging files there.
        QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{u"settings.ini"_s});
    }

    void saveKeepsTheFilesRights()
    {
        const QString file = Path("t.ini");
        WriteFile(file, "[s]\nk=old\n");
        // The rights as QFileInfo reports them: besides the owner's they contain those of the
        // current user, so both pairs are needed for the comparison.
        const auto rights = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QVERIFY(QFile::setPermissions(file, rights));
        TIniFile ini(file);
        ini.WriteString(u"s"_s, u"k"_s, u"new"_s);
        ini.UpdateFile(Path("t.ini.bak"));
        // A save puts a new file in the old one's place, so the old rights have to be carried
        // over; the new file would otherwise get default ones.
        QCOMPARE(QFileInfo(file).permissions(), rights);
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=new\n"));
    }
};

// Makes no application object, so a test here cannot count on an event loop. The process tests use
// the blocking waitFor calls of QProcess, and applicationPid is static.
QTEST_APPLESS_MAIN(TestIniFile)
#include "test_IniFile.moc"
