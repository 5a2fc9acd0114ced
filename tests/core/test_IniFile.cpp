/*
 * Tests the reading and writing of INI files, the integer rule behind their numbers and the quoted
 * form of section names. The file tests prepare a file in one temporary folder, work on it through
 * TIniFile or TIniWriter, then compare the bytes on disk or the values a fresh object reads back.
 * Changes stay in memory, or out of sight for the writer, until UpdateFile or Commit, so failures
 * to write are expected there and must leave the old files as they were. The folder lives as long
 * as the test object, so a new test needs a file name that the others do not use.
 */
#include "platform/IniFile.h"
#include "platform/SysUtils.h"

#include "ExpectException.h"
#include "TestFiles.h"
#include "WriteLimit.h"

#include <QtTest>

class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    // QTemporaryDir removes the folder with its content when the test object goes, so tests need
    // no clean-up of their own.
    QString Path(const char* aName) const { return FDir.filePath(QString::fromLatin1(aName)); }

private slots:
    // The expected value is what StrToIntDef gives with a default of 9. A row that converts must
    // not have 9 as its result, or a failed conversion would pass for a good one.
    void integerRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");  // 9 stands for "does not convert"
        QTest::newRow("decimal") << "31" << 31;
        QTest::newRow("leading blanks") << "  7" << 7;
        QTest::newRow("plus") << "+12" << 12;
        QTest::newRow("minus") << "-1" << -1;
        // The prefixes $, x, X and 0x all mean hexadecimal: 1F is 1 * 16 + 15 = 31.
        QTest::newRow("dollar") << "$1F" << 31;
        QTest::newRow("x") << "x1F" << 31;
        QTest::newRow("X") << "X1f" << 31;
        QTest::newRow("0x") << "0x1F" << 31;
        // The sign stands before the prefix: -$10 is -(1 * 16) = -16.
        QTest::newRow("minus dollar") << "-$10" << -16;
        // Eight hex digits may fill all 32 bits and are taken as two's complement, hence -1.
        // Decimal text gets no such wrap: 2147483648 below counts as out of range.
        QTest::newRow("all ones") << "$FFFFFFFF" << -1;
        QTest::newRow("int max") << "2147483647" << 2147483647;
        // The literal 2147483648 does not fit an int, so the smallest value is built as
        // -2147483647 - 1.
        QTest::newRow("int min") << "-2147483648" << int(-2147483647 - 1);
        QTest::newRow("beyond int") << "2147483648" << 9;
        QTest::newRow("33 bits hex") << "$100000000" << 9;
        QTest::newRow("no hex digits") << "$" << 9;
        QTest::newRow("hex without digits after sign") << "-0x" << 9;
        // Without a prefix the text is decimal, so the F ends the conversion in failure instead of
        // giving 1.
        QTest::newRow("1F") << "1F" << 9;
        QTest::newRow("decimal point") << "3.5" << 9;
        QTest::newRow("empty") << "" << 9;
        QTest::newRow("blanks") << "   " << 9;
        // Blanks are skipped in front only. A blank at the end, after the sign, or a tab in front
        // makes the text invalid.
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

    void caseInsensitiveNames()
    {
        WriteFile(Path("a.ini"), "[Settings]\nHOST=10.0.0.255\n");
        const TIniFile ini(Path("a.ini"));
        QCOMPARE(ini.ReadString("settings", "host", "x"), QStringLiteral("10.0.0.255"));
        QCOMPARE(ini.ReadString("SETTINGS", "Host", "x"), QStringLiteral("10.0.0.255"));
        QCOMPARE(ini.ReadString("settings", "port", "x"), QStringLiteral("x"));
        QCOMPARE(ini.ReadString("other", "host", "x"), QStringLiteral("x"));
    }

    // A key that is present with nothing after the equals sign counts as found. The default is for
    // missing keys only. QString() compares equal to any empty string, so null and empty are not
    // told apart here.
    void emptyValueIsNotDefault()
    {
        WriteFile(Path("b.ini"), "[s]\nk=\n");
        QCOMPARE(TIniFile(Path("b.ini")).ReadString("s", "k", "default"), QString());
    }

    // The value is shortened to its limit of 2047 characters. Neither an exception nor the default
    // comes back for the other 2953.
    void longValueIsCut()
    {
        WriteFile(Path("c.ini"), "[s]\nk=" + QByteArray(5000, 'v') + "\n");
        QCOMPARE(TIniFile(Path("c.ini")).ReadString("s", "k", "").size(), 2047);
    }

    // The whole file is compared, so comments, blank lines and even the blank after "this" must
    // survive an update untouched.
    void rewriteKeepsOtherContent()
    {
        WriteFile(Path("d.ini"), "; a comment\n[other]\nkeep = this \n\n[settings]\nhost=a\nextra=1\n\n[tail]\nz=2\n");
        TIniFile ini(Path("d.ini"));
        // SETTINGS finds the existing [settings] whatever the case, and the header keeps its
        // spelling. No second section is added.
        ini.WriteString("SETTINGS", "host", "b");
        // A new key goes behind the last key of its section, here after extra=1 and before the
        // blank line that separates [tail].
        ini.WriteString("settings", "port", "9");
        ini.UpdateFile();
        QCOMPARE(ReadFile(Path("d.ini")),
                 QByteArray("; a comment\n[other]\nkeep = this \n\n[settings]\nhost=b\nextra=1\nport=9\n\n[tail]\nz=2\n"));
    }

    // The file does not exist at first, which the constructor accepts. A second object does the
    // reading, so the text has to pass through the bytes on disk.
    void utf8RoundTrip()
    {
        TIniFile ini(Path("e.ini"));
        ini.WriteString(QStringLiteral("Büro"), "k", QStringLiteral("Ärger 東京"));
        ini.UpdateFile();
        QCOMPARE(TIniFile(Path("e.ini")).ReadString(QStringLiteral("Büro"), "k", ""), QStringLiteral("Ärger 東京"));
    }

    // Written as it is, the first value would read back as k=a followed by a section [evil] with a
    // key of its own. Line feed and carriage return are therefore refused in values, and breaks in
    // keys and section names too.
    void lineBreakRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("value LF") << "s" << "k" << "a\n[evil]\nx=1";
        QTest::newRow("value CR") << "s" << "k" << "a\rb";
        QTest::newRow("key") << "s" << "k\nx" << "v";
        QTest::newRow("section") << "s]\n[t" << "k" << "v";
    }
    void lineBreakRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // UpdateFile is not called in this test, so f.ini does not come into being and the rows
        // all start without sections.
        TIniFile ini(Path("f.ini"));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteString(section, key, value));
        QCOMPARE(ini.ReadSections(), QStringList()); // refused whole, not written in part
    }

    void writeRefused()
    {
        // A folder that cannot be made: a file stands where it would be.
        WriteFile(FDir.filePath(QStringLiteral("missing-dir")), QByteArray());
        // Neither the constructor nor WriteString touches the folder, so both succeed. The
        // exception belongs to UpdateFile, and its message names the file with native separators.
        TIniFile ini(FDir.filePath(QStringLiteral("missing-dir/g.ini")));
        ini.WriteString("s", "k", "v");
        VERIFY_THROWS_MESSAGE(EIniFileException,
                              "In " + QDir::toNativeSeparators(Path("missing-dir/g.ini")) +
                                  " kann nicht geschrieben werden",
                              ini.UpdateFile());
    }

    // By default, headers that differ in case only are one section: [B] joins [b], keeps the place
    // and spelling of the first, and its key y is found under b.
    void sectionsInFileOrder()
    {
        WriteFile(Path("h.ini"), "[b]\nx=1\n[a]\n[B]\ny=2\n");
        const TIniFile ini(Path("h.ini"));
        QCOMPARE(ini.ReadSections(), QStringList({"b", "a"}));
        QCOMPARE(ini.ReadString("b", "y", ""), QStringLiteral("2"));
    }

    // With SectionsApart the same text gives three sections, reached by position from 0. Key names
    // still ignore case, so "Y" finds y.
    void sectionsApart()
    {
        WriteFile(Path("i.ini"), "[b]\nx=1\n[a]\n[B]\ny=2\n");
        const TIniFile ini(Path("i.ini"), TIniFile::SectionsApart);
        QCOMPARE(ini.SectionCount(), 3);
        QCOMPARE(ini.SectionName(2), QStringLiteral("B"));
        QCOMPARE(ini.ReadStringAt(2, "Y", "-"), QStringLiteral("2"));
        // The key y stands in section 2 alone, so section 0 answers with the default although its
        // name differs only in case.
        QCOMPARE(ini.ReadStringAt(0, "y", "-"), QStringLiteral("-"));
        QCOMPARE(ini.ReadIntegerAt(0, "x", 9), 1);
        // Looked up by name, the first of them answers.
        QCOMPARE(ini.ReadString("b", "x", "-"), QStringLiteral("1"));
        QCOMPARE(ini.ReadString("b", "y", "-"), QStringLiteral("-"));
    }

    // SectionsText(1) returns everything from the second header to the end of the file, unchanged:
    // blanks, comments, quotes and lines that are no entries. An index equal to the section count,
    // here 3, gives an empty text.
    void sectionsTextAsRead()
    {
        const QByteArray tail = "[ Second ]  \n; comment\n  MAC = 00:11 \nodd line\n\n[third]\nx=\"q\"\n";
        WriteFile(Path("j.ini"), "[first]\nk=v\n" + tail);
        const TIniFile ini(Path("j.ini"), TIniFile::SectionsApart);
        QCOMPARE(ini.SectionsText(1).toUtf8(), tail);
        QCOMPARE(ini.SectionsText(3), QString());
    }

    void startEmpty()
    {
        WriteFile(Path("k.ini"), "[old]\nk=v\n");
        // StartEmpty ignores what the file holds. The old section is still on disk at this point
        // and goes when UpdateFile replaces the content.
        TIniFile ini(Path("k.ini"), TIniFile::StartEmpty);
        QCOMPARE(ini.SectionCount(), 0);
        ini.WriteString("new", "k", "v");
        ini.UpdateFile();
        QCOMPARE(ReadFile(Path("k.ini")), QByteArray("[new]\nk=v\n"));
    }

    void writerStreamsAFileAnew()
    {
        WriteFile(Path("k2.ini"), "[old]\nk=v\n");
        TIniWriter writer(Path("k2.ini"));
        for (int i = 0; i < 5000; ++i) {
            writer.WriteSection(QStringLiteral("s%1").arg(i));
            writer.WriteString("k", QString::number(i));
        }
        // WriteText passes its text on unchanged, so the blanks around x stay in the bytes, while
        // a reader still finds the key x with the value 1.
        writer.WriteText(u"[kept]\n x = 1\n");
        // The refused entry must leave no partial line behind. The comparison of the whole file at
        // the end would show it.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, writer.WriteString("k", "two\nlines"));
        QCOMPARE(ReadFile(Path("k2.ini")), QByteArray("[old]\nk=v\n")); // nothing shows before the commit
        writer.Commit();
        const TIniFile ini(Path("k2.ini"));
        // 5000 numbered sections and [kept] make 5001.
        QCOMPARE(ini.SectionCount(), 5001);
        QCOMPARE(ini.ReadString("S4999", "K", ""), QStringLiteral("4999"));
        QCOMPARE(ini.ReadString("kept", "x", ""), QStringLiteral("1"));
        QByteArray expected;
        for (int i = 0; i < 5000; ++i)
            expected += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
        QCOMPARE(ReadFile(Path("k2.ini")), expected + "[kept]\n x = 1\n");
    }

    // The inner block destroys the writer without a commit before the folder is listed. The
    // pattern also catches longer names that begin with k3, such as a temporary file beside
    // k3.ini.
    void writerNotCommittedLeavesNoTrace()
    {
        {
            TIniWriter writer(Path("k3.ini"));
            writer.WriteSection("s");
        }
        QCOMPARE(QDir(FDir.path()).entryList({"k3*"}, QDir::Files | QDir::Hidden), QStringList());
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
        // A single quote is first and last character at once, yet it does not count as a quoted
        // name.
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
        // Inner quotes are not escaped. Decoding takes off the outer pair alone and gets "Office"
        // with its own quotes back.
        QTest::newRow("quoted") << "\"Office\""
                                << "\"\"Office\"\"";
        // Inside quotes a backslash starts an escape, so it is doubled there. In a plain name, as
        // in Rack\3 above, it stays single.
        QTest::newRow("backslash when quoted") << " a\\b"
                                               << "\" a\\\\b\"";
        QTest::newRow("line break") << "a\nb"
                                    << "\"a\\u000Ab\"";
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\\u000Db\"";
        // This is a string of one character, not an empty one. A literal "\0" would end at the NUL
        // and give an empty name.
        QTest::newRow("NUL") << QString(QChar(0)) << "\"\\u0000\"";
        QTest::newRow("line separator") << QString(QChar(0x2028)) << "\"\\u2028\"";
        // Half a surrogate pair has no UTF-8 form and would be lost in the file, so it has to be
        // escaped. A complete pair is an ordinary character and stays.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + "x"
                                             << "\"\\uD800x\"";
        QTest::newRow("lone low surrogate") << "x" + QString(QChar(0xDC00)) << "\"x\\uDC00\"";
        QTest::newRow("surrogate pair stays") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    }
    void sectionNameForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, header);
        QCOMPARE(TIniFile::EncodeSectionName(name), header);
        // Through a real file: the header reads back as the same name.
        TIniFile ini(Path("l.ini"), TIniFile::StartEmpty);
        ini.WriteString(TIniFile::EncodeSectionName(name), "k", "v");
        // The second section shows that the first header ended on its own line: a break that got
        // through would change the count or the place of "after".
        ini.WriteString("after", "k", "w");
        ini.UpdateFile();
        const TIniFile again(Path("l.ini"));
        QCOMPARE(again.SectionCount(), 2);
        QCOMPARE(TIniFile::DecodeSectionName(again.SectionName(0)), name);
        QCOMPARE(again.ReadStringAt(0, "k", ""), QStringLiteral("v"));
        QCOMPARE(again.ReadStringAt(1, "k", ""), QStringLiteral("w"));
    }

    // A header is decoded only if EncodeSectionName could have written it. "Living room" needs no
    // quotes, the encoder writes 005D and not 005d, and it has no escape \q. The quotes and
    // backslashes in these rows are thus part of the name itself.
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
        QCOMPARE(TIniFile::DecodeSectionName(header), header);
    }

    void updateKeepsBackup()
    {
        const QString file = Path("m.ini"), backup = Path("m.ini.bak");
        WriteFile(backup, "stale");
        TIniFile first(file, TIniFile::StartEmpty);
        first.WriteString("s", "k", "1");
        first.UpdateFile(backup);
        // No file before: no backup after.
        QVERIFY(!QFile::exists(backup));
        // This object starts from k=1 on disk. UpdateFile must move that state to the backup, not
        // the state the object holds now.
        TIniFile second(file);
        second.WriteString("s", "k", "2");
        second.UpdateFile(backup);
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=2\n"));
        QCOMPARE(ReadFile(backup), QByteArray("[s]\nk=1\n"));
        // Exactly two names may remain, so a temporary file left over from writing would fail
        // here.
        QVERIFY(QDir(FDir.path()).entryList({"m.ini*"}, QDir::Files) == QStringList({"m.ini", "m.ini.bak"}));
    }

    // The INI file is a symbolic link. If the backup were just the link under a new name while the
    // new text went into its target, the backup would show k=new.
    void backupOfALinkedFileKeepsOldContent()
    {
        const QString target = Path("n-target.ini"), file = Path("n.ini"), backup = Path("n.ini.bak");
        WriteFile(target, "[s]\nk=old\n");
        QVERIFY(QFile::link(target, file));
        TIniFile ini(file);
        ini.WriteString("s", "k", "new");
        ini.UpdateFile(backup);
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=new\n"));
        QCOMPARE(ReadFile(backup), QByteArray("[s]\nk=old\n"));
    }

    void refusedWriteChangesNothing()
    {
        const QString file = Path("o.ini"), backup = Path("o.ini.bak");
        WriteFile(file, "[s]\nk=old\n");
        WriteFile(backup, "older");
        TIniFile ini(file);
        // The 200 characters make the new content longer than the limit of 64 set below, so
        // writing starts and then fails.
        ini.WriteString("s", "k", QString(200, u'x'));
        {
            const TWriteLimit limit(64);
            VERIFY_THROWS_MESSAGE(EIniFileException,
                                  "In " + QDir::toNativeSeparators(file) + " kann nicht geschrieben werden",
                                  ini.UpdateFile(backup));
        }
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=old\n"));
        QCOMPARE(ReadFile(backup), QByteArray("older"));
        // Besides the two old contents, the folder must hold no half-written third file.
        QCOMPARE(QDir(FDir.path()).entryList({"o.ini*"}, QDir::Files), QStringList({"o.ini", "o.ini.bak"}));
    }

    void backupRefusedChangesNothing()
    {
        const QString file = Path("p.ini"), backup = Path("p.ini.bak");
        WriteFile(file, "[s]\nk=old\n");
        QVERIFY(QDir().mkpath(backup + "/inside")); // a directory no rename replaces
        TIniFile ini(file);
        ini.WriteString("s", "k", "new");
        // The message names the backup and not the INI file, because the backup is the step that
        // failed. The INI file must still hold its old text.
        VERIFY_THROWS_MESSAGE(EIniFileException,
                              "In " + QDir::toNativeSeparators(backup) + " kann nicht geschrieben werden",
                              ini.UpdateFile(backup));
        QCOMPARE(ReadFile(file), QByteArray("[s]\nk=old\n"));
        // Directories are listed as well, since the backup name is a directory here. A leftover
        // temporary file would appear as a third entry.
        QCOMPARE(QDir(FDir.path()).entryList({"p.ini*"}, QDir::Files | QDir::Dirs),
                 QStringList({"p.ini", "p.ini.bak"}));
    }

    void moveToBackup()
    {
        const QString file = Path("q.ini"), backup = Path("q.ini.bak");
        WriteFile(file, "[s]\n");
        WriteFile(backup, "older");
        // The move replaces an older backup, so its content is the former INI file and nothing of
        // "older".
        TIniFile::MoveToBackup(file, backup);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(ReadFile(backup), QByteArray("[s]\n"));
        // Without a file there is nothing to keep, and the old backup goes.
        TIniFile::MoveToBackup(file, backup);
        QVERIFY(!QFile::exists(backup));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_APPLESS_MAIN(TestIniFile)
#include "test_IniFile.moc"
