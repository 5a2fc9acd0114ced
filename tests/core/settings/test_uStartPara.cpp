#include "core/settings/uStartPara.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestStartPara : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("mac");
        QTest::addColumn<bool>("fav");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("silent");
        const QString exe = QStringLiteral("/opt/rouzel/rouzel");
        const QString m = QStringLiteral("00:11:22:33:44:55");
        QTest::newRow("none") << QStringList{exe} << false << false << "" << false << false;
        QTest::newRow("mac any case") << QStringList{exe, u"-MAC"_s, m} << true << false << m << true << false;
        QTest::newRow("mac last") << QStringList{exe, u"-mac"_s} << true << false << u""_s << false << false;
        QTest::newRow("mac hyphens valid") << QStringList{exe, u"-mac"_s, u"00-11-22-33-44-55"_s} << true << false
                                           << u"00-11-22-33-44-55"_s << true << false;
        QTest::newRow("mac bad") << QStringList{exe, u"-mac"_s, u"00:11:22:33:44:5g"_s} << true << false
                                 << "00:11:22:33:44:5g" << false << false;
        QTest::newRow("fav") << QStringList{exe, u"-fav"_s, u"Office"_s} << false << true << u"Office"_s << true
                             << false;
        QTest::newRow("fav star") << QStringList{exe, u"-Fav"_s, u"*"_s} << false << true << u"*"_s << true << false;
        QTest::newRow("fav last") << QStringList{exe, u"-fav"_s} << false << true << u""_s << false << false;
        QTest::newRow("fav empty value") << QStringList{exe, u"-fav"_s, u""_s} << false << true << u""_s << false
                                         << false;
        QTest::newRow("both") << QStringList{exe, u"-mac"_s, m, u"-fav"_s, u"Office"_s} << true << true << u""_s
                              << false << false;
        QTest::newRow("last mac wins") << QStringList{exe, u"-mac"_s, m, u"-mac"_s, u"66:77:88:99:AA:BB"_s} << true
                                       << false << "66:77:88:99:AA:BB" << true << false;
        QTest::newRow("value is a switch")
            << QStringList{exe, u"-mac"_s, u"-silent"_s} << true << false << u"-silent"_s << false << true;
        QTest::newRow("silent upper") << QStringList{exe, u"-SILENT"_s} << false << false << u""_s << false << true;
        QTest::newRow("not switches") << QStringList{exe, u"/mac"_s, m, u" -mac"_s, m} << false << false << u""_s
                                      << false << false;
        QTest::newRow("long forms") << QStringList{exe, u"--MAC"_s, m, u"--silent"_s} << true << false << m << true
                                    << true;
        QTest::newRow("long fav") << QStringList{exe, u"--fav"_s, u"Office"_s} << false << true << u"Office"_s << true
                                  << false;
        QTest::newRow("argument 0 takes part")
            << QStringList{u"-fav"_s, u"Office"_s} << false << true << u"Office"_s << true << false;
        // Only ASCII letters fold: a dotless capital I is not "i".
        QTest::newRow("no unicode folding")
            << QStringList{exe, QStringLiteral("-S\u0130LENT")} << false << false << "" << false << false;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        QTEST(p.Mac(), "mac");
        QTEST(p.Favourite(), "fav");
        QTEST(p.Value(), "value");
        QTEST(p.Valid(), "valid");
        QTEST(p.Silent(), "silent");
    }

    void waitAndScan_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("wait");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("scan");
        QTest::addColumn<QString>("value");
        const QString exe = QStringLiteral("rouzel");
        QTest::newRow("none") << QStringList{exe} << false << -1 << false << "";
        QTest::newRow("wait with fav") << QStringList{exe, u"-fav"_s, u"Office"_s, u"-wait"_s, u"30"_s} << true << 30
                                       << false << "Office";
        QTest::newRow("wait before fav") << QStringList{exe, u"-WAIT"_s, u"5"_s, u"-fav"_s, u"Office"_s} << true << 5
                                         << false << "Office";
        QTest::newRow("wait zero") << QStringList{exe, u"-wait"_s, u"0"_s} << true << 0 << false << u""_s;
        QTest::newRow("wait last") << QStringList{exe, u"-wait"_s} << true << -1 << false << u""_s;
        QTest::newRow("wait negative") << QStringList{exe, u"-wait"_s, u"-3"_s} << true << -1 << false << u""_s;
        QTest::newRow("wait not a number") << QStringList{exe, u"-wait"_s, u"soon"_s} << true << -1 << false << u""_s;
        QTest::newRow("scan") << QStringList{exe, u"-Scan"_s} << false << -1 << true << u""_s;
        QTest::newRow("long forms") << QStringList{exe, u"--scan"_s, u"--Wait"_s, u"7"_s} << true << 7 << true << u""_s;
        QTest::newRow("joined value is no -wait") << QStringList{exe, u"-wait=3"_s} << false << -1 << false << u""_s;
    }
    void waitAndScan()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        QTEST(p.Wait(), "wait");
        QTEST(p.WaitSeconds(), "seconds");
        QTEST(p.Scan(), "scan");
        QTEST(p.Value(), "value");
    }

    // Every argument that starts with "-" and more is a known switch or a
    // switch's value; the first one that is neither is refused.
    void unknownSwitches_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("unknown");
        QTest::addColumn<QString>("answer");
        const QString exe = QStringLiteral("rouzel");
        const QString m = QStringLiteral("00:11:22:33:44:55");
        const QString none;
        QTest::newRow("none") << QStringList{exe} << none << none;
        QTest::newRow("misspelt -fav") << QStringList{exe, u"-silent"_s, u"-fac"_s, u"Office"_s} << u"-fac"_s << none;
        QTest::newRow("misspelt -wait") << QStringList{exe, u"-fav"_s, u"Office"_s, u"-wiat"_s, u"5"_s} << u"-wiat"_s
                                        << none;
        QTest::newRow("the first is told") << QStringList{exe, u"-x"_s, u"-y"_s} << u"-x"_s << none;
        QTest::newRow("joined value") << QStringList{exe, u"-mac="_s + m} << u"-mac="_s + m << none;
        QTest::newRow("three dashes") << QStringList{exe, u"---silent"_s} << u"---silent"_s << none;
        QTest::newRow("two dashes alone") << QStringList{exe, u"--"_s} << u"--"_s << none;
        QTest::newRow("one dash alone is no switch") << QStringList{exe, u"-"_s} << none << none;
        QTest::newRow("any case, one or two dashes")
            << QStringList{exe, u"-SILENT"_s, u"--Scan"_s, u"--MAC"_s, m, u"-Fav"_s, u"x"_s, u"--wait"_s, u"3"_s}
            << none << none;
        QTest::newRow("a value that looks like a switch") << QStringList{exe, u"-fav"_s, u"-Office"_s} << none << none;
        QTest::newRow("a negative -wait") << QStringList{exe, u"-wait"_s, u"-3"_s} << none << none;
        QTest::newRow("a value that is a switch") << QStringList{exe, u"-mac"_s, u"-silent"_s} << none << none;
        QTest::newRow("the program's own name") << QStringList{u"-rouzel"_s} << none << none;
        QTest::newRow("Qt's options with their values")
            << QStringList{exe,        u"-style"_s,  u"-x"_s, u"-platform"_s, u"offscreen"_s, u"--stylesheet"_s,
                           u"a.qss"_s, u"-reverse"_s}
            << none << none;
        QTest::newRow("Qt's joined options")
            << QStringList{exe, u"-style=Windows"_s, u"--style=Fusion"_s, u"-qmljsdebugger=port:1"_s} << none << none;
        QTest::newRow("Qt's options as Qt reads them")
            << QStringList{exe, u"-STYLE"_s, u"Windows"_s} << u"-STYLE"_s << none;
        QTest::newRow("Qt's option without its value") << QStringList{exe, u"-platform"_s} << none << none;
        QTest::newRow("--help") << QStringList{exe, u"--help"_s} << none << u"help"_s;
        QTest::newRow("-h") << QStringList{exe, u"-mac"_s, m, u"-h"_s} << none << u"help"_s;
        QTest::newRow("--version") << QStringList{exe, u"--version"_s} << none << u"version"_s;
        QTest::newRow("the first answer") << QStringList{exe, u"--version"_s, u"--help"_s} << none << u"version"_s;
        QTest::newRow("an answer besides an unknown switch")
            << QStringList{exe, u"--help"_s, u"-fac"_s} << u"-fac"_s << "help";
    }
    void unknownSwitches()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        QTEST(p.UnknownSwitch(), "unknown");
        QTEST(p.Answer(), "answer");
    }

    // The bash completion and the man page offer exactly the switches the table knows.
    void switchesDocumented()
    {
        QFile completion(QStringLiteral(ROUZEL_SOURCE_DIR "/resources/completion/rouzel"));
        QVERIFY(completion.open(QIODevice::ReadOnly));
        const QString script = QString::fromUtf8(completion.readAll());
        const QRegularExpressionMatch offered =
            QRegularExpression(QStringLiteral("_rouzel_switches=\\(([^)]*)\\)")).match(script);
        QVERIFY(offered.hasMatch());
        const QStringList words = offered.captured(1).split(u' ', Qt::SkipEmptyParts);
        for (const QString& word : words)
            QVERIFY2(FindSwitch(word), qPrintable(word));
        QFile man(QStringLiteral(ROUZEL_SOURCE_DIR "/docs/rouzel.1"));
        QVERIFY(man.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(man.readAll());
        for (const TSwitch& known : KnownSwitches) {
            if (known.Kind == TSwitchKind::Qt)
                continue;
            const QString name = known.Name.toString();
            const QString dashed =
                (name.size() > 1 && known.Kind == TSwitchKind::Answer ? QStringLiteral("--") : QStringLiteral("-")) +
                name;
            QVERIFY2(words.contains(dashed), qPrintable(dashed));
            QVERIFY2(page.contains(QString(dashed).replace(u'-', QStringLiteral("\\-"))), qPrintable(dashed));
        }
    }

    void trayAndNewInstance_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("newInstance");
        QTest::addColumn<QString>("value");
        const QString exe = QStringLiteral("rouzel");
        QTest::newRow("none") << QStringList{exe} << false << false << "";
        QTest::newRow("tray") << QStringList{exe, u"-TRAY"_s} << true << false << u""_s;
        QTest::newRow("new instance with fav")
            << QStringList{exe, u"-new-instance"_s, u"-fav"_s, u"Office"_s} << false << true << u"Office"_s;
        QTest::newRow("both") << QStringList{exe, u"-tray"_s, u"-New-Instance"_s} << true << true << u""_s;
        QTest::newRow("long forms") << QStringList{exe, u"--tray"_s, u"--new-instance"_s} << true << true << u""_s;
        QTest::newRow("not recognised") << QStringList{exe, u"-trays"_s, u"-newinstance"_s} << false << false << u""_s;
    }
    void trayAndNewInstance()
    {
        QFETCH(QStringList, args);
        const TStartPara p(args);
        QTEST(p.Tray(), "tray");
        QTEST(p.NewInstance(), "newInstance");
        QTEST(p.Value(), "value");
    }

    void processCommandLine()
    {
        QByteArray a0("rouzel"), a1("-silent"), a2("-mac"), a3("00:11:22:33:44:55");
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
        TStartPara::SetCommandLine(4, argv);
        const TStartPara p;
        QVERIFY(p.Silent());
        QVERIFY(p.Mac());
        QCOMPARE(p.Value(), QStringLiteral("00:11:22:33:44:55"));
    }
};

QTEST_APPLESS_MAIN(TestStartPara)
#include "test_uStartPara.moc"
