#include "platform/IniFile.h"
#include "platform/SysUtils.h"

#include <QtTest>

namespace {
void WriteFile(const QString& aPath, const QByteArray& aData)
{
    QFile f(aPath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(aData);
}
QByteArray ReadFile(const QString& aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    QString Path(const char* aName) const { return FDir.filePath(QString::fromLatin1(aName)); }

private slots:
    void integerRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");  // 9 stands for "does not convert"
        QTest::newRow("decimal") << "31" << 31;
        QTest::newRow("leading blanks") << "  7" << 7;
        QTest::newRow("plus") << "+12" << 12;
        QTest::newRow("minus") << "-1" << -1;
        QTest::newRow("dollar") << "$1F" << 31;
        QTest::newRow("x") << "x1F" << 31;
        QTest::newRow("X") << "X1f" << 31;
        QTest::newRow("0x") << "0x1F" << 31;
        QTest::newRow("minus dollar") << "-$10" << -16;
        QTest::newRow("all ones") << "$FFFFFFFF" << -1;
        QTest::newRow("int max") << "2147483647" << 2147483647;
        QTest::newRow("int min") << "-2147483648" << int(-2147483647 - 1);
        QTest::newRow("beyond int") << "2147483648" << 9;
        QTest::newRow("33 bits hex") << "$100000000" << 9;
        QTest::newRow("no hex digits") << "$" << 9;
        QTest::newRow("hex without digits after sign") << "-0x" << 9;
        QTest::newRow("1F") << "1F" << 9;
        QTest::newRow("decimal point") << "3.5" << 9;
        QTest::newRow("empty") << "" << 9;
        QTest::newRow("blanks") << "   " << 9;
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

    void emptyValueIsNotDefault()
    {
        WriteFile(Path("b.ini"), "[s]\nk=\n");
        QCOMPARE(TIniFile(Path("b.ini")).ReadString("s", "k", "default"), QString());
    }

    void longValueIsCut()
    {
        WriteFile(Path("c.ini"), "[s]\nk=" + QByteArray(5000, 'v') + "\n");
        QCOMPARE(TIniFile(Path("c.ini")).ReadString("s", "k", "").size(), 2047);
    }

    void rewriteKeepsOtherContent()
    {
        WriteFile(Path("d.ini"), "; a comment\n[other]\nkeep = this \n\n[settings]\nhost=a\nextra=1\n\n[tail]\nz=2\n");
        TIniFile ini(Path("d.ini"));
        ini.WriteString("SETTINGS", "host", "b");
        ini.WriteString("settings", "port", "9");
        ini.UpdateFile();
        QCOMPARE(ReadFile(Path("d.ini")),
                 QByteArray("; a comment\n[other]\nkeep = this \n\n[settings]\nhost=b\nextra=1\nport=9\n\n[tail]\nz=2\n"));
    }

    void utf8RoundTrip()
    {
        TIniFile ini(Path("e.ini"));
        ini.WriteString(QStringLiteral("Büro"), "k", QStringLiteral("Ärger 東京"));
        ini.UpdateFile();
        QCOMPARE(TIniFile(Path("e.ini")).ReadString(QStringLiteral("Büro"), "k", ""), QStringLiteral("Ärger 東京"));
    }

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
        TIniFile ini(Path("f.ini"));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteString(section, key, value));
        QVERIFY(ini.ReadSections().isEmpty() || !ini.ReadSections().contains(QStringLiteral("evil")));
    }

    void writeRefused()
    {
        TIniFile ini(FDir.filePath(QStringLiteral("missing-dir/g.ini")));
        ini.WriteString("s", "k", "v");
        try {
            ini.UpdateFile();
            QFAIL("no exception");
        } catch (const EIniFileException& e) {
            QVERIFY(e.Message().startsWith(QStringLiteral("In ")));
            QVERIFY(e.Message().endsWith(QStringLiteral("g.ini kann nicht geschrieben werden")));
        }
    }

    void sectionsInFileOrder()
    {
        WriteFile(Path("h.ini"), "[b]\nx=1\n[a]\n[B]\ny=2\n");
        const TIniFile ini(Path("h.ini"));
        QCOMPARE(ini.ReadSections(), QStringList({"b", "a"}));
        QCOMPARE(ini.ReadString("b", "y", ""), QStringLiteral("2"));
    }
};

QTEST_APPLESS_MAIN(TestIniFile)
#include "test_IniFile.moc"
