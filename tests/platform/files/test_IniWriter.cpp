/*
 * Drives TIniWriter against real files in a temporary folder and judges it by the bytes and
 * permission bits left on disk. Text is written section by section or raw, and the target keeps
 * its old content until Commit replaces it; a writer destroyed before that leaves no file. Given a
 * backup name, Commit also keeps the old content there.
 */
#include "platform/files/IniFile.h"
#include "platform/files/IniWriter.h"

#include "TestFiles.h"

#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class TestIniWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    QString Path(const char* aName) const { return FDir.filePath(QString::fromLatin1(aName)); }

private slots:
    void writerStreamsAFileAnew()
    {
        WriteFile(Path("k2.ini"), "[old]\nk=v\n");
        TIniWriter writer(Path("k2.ini"));
        for (int i = 0; i < 5000; ++i) {
            writer.WriteSection(u"s%1"_s.arg(i));
            writer.WriteString(u"k"_s, QString::number(i));
        }
        writer.WriteText(u"[kept]\n x = 1\n");
        // A value with a line break is refused, yet the writer stays usable: the final byte
        // comparison shows that nothing of the refused entry got in.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, writer.WriteString(u"k"_s, u"two\nlines"_s));
        QCOMPARE(ReadFile(Path("k2.ini")), QByteArray("[old]\nk=v\n")); // nothing shows before the commit
        writer.Commit();
        const TIniFile ini(Path("k2.ini"));
        // 5000 numbered sections plus [kept] make 5001, so [old] was replaced, not merged.
        QCOMPARE(ini.SectionCount(), 5001);
        // Written as "s4999" and "k": the lookup ignores case.
        QCOMPARE(ini.ReadString(u"S4999"_s, u"K"_s, u""_s), u"4999"_s);
        QCOMPARE(ini.ReadString(u"kept"_s, u"x"_s, u""_s), u"1"_s);
        QByteArray expected;
        for (int i = 0; i < 5000; ++i)
            expected += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
        QCOMPARE(ReadFile(Path("k2.ini")), expected + "[kept]\n x = 1\n");
    }

    void writerNotCommittedLeavesNoTrace()
    {
        {
            // The inner block destroys the writer before the folder is listed.
            TIniWriter writer(Path("k3.ini"));
            writer.WriteSection(u"s"_s);
        }
        QCOMPARE(QDir(FDir.path()).entryList({u"k3*"_s}, QDir::Files | QDir::Hidden), QStringList());
    }

    // The backup is never more readable than the new file: a save that
    // makes the file private makes the kept old content private too.
    void backupNoMoreReadableThanTheFile_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("ownerOnly");
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("backup");
        QTest::newRow("open to all, made private") << 0644 << true << 0600 << 0600;
        QTest::newRow("open to the group, made private") << 0660 << true << 0600 << 0600;
        QTest::newRow("private, made private") << 0600 << true << 0600 << 0600;
        QTest::newRow("open to all, kept so") << 0644 << false << 0644 << 0644;
        // The backup gets only bits that both files allow: 0400 & 0600 is 0400, while the new file
        // gains owner write.
        QTest::newRow("owner reads only, made private") << 0400 << true << 0600 << 0400;
    }
    void backupNoMoreReadableThanTheFile()
    {
        QFETCH(int, before);
        QFETCH(bool, ownerOnly);
        QFETCH(int, file);
        QFETCH(int, backup);
        // The rows share these names, so from the second row on Commit meets an existing backup.
        const QString name = Path("x.ini"), backupName = Path("x.ini.bak");
        const auto mode = [](const QString& aName) {
            // The mask drops the file type bits; -1 on failure matches no expected mode.
            struct stat st;
            return ::lstat(QFile::encodeName(aName).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        WriteFile(name, "[s]\nPassword=01:02:03:04\n");
        // chmod sets the exact mode, whatever the umask did at creation.
        QCOMPARE(::chmod(QFile::encodeName(name).constData(), mode_t(before)), 0);
        TIniWriter writer(name);
        if (ownerOnly)
            writer.SetOwnerOnly();
        writer.WriteText(u"[s]\nk=new\n");
        writer.Commit(backupName);
        QCOMPARE(mode(name), file);
        QCOMPARE(mode(backupName), backup);
        QCOMPARE(ReadFile(backupName), QByteArray("[s]\nPassword=01:02:03:04\n"));
    }
};

QTEST_APPLESS_MAIN(TestIniWriter)
#include "test_IniWriter.moc"
