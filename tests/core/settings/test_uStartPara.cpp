#include "core/settings/uStartPara.h"

#include <QtTest>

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
        QTest::newRow("mac any case") << QStringList{exe, "-MAC", m} << true << false << m << true << false;
        QTest::newRow("mac last") << QStringList{exe, "-mac"} << true << false << "" << false << false;
        QTest::newRow("mac hyphens valid")
            << QStringList{exe, "-mac", "00-11-22-33-44-55"} << true << false << "00-11-22-33-44-55" << true << false;
        QTest::newRow("mac bad") << QStringList{exe, "-mac", "00:11:22:33:44:5g"} << true << false
                                 << "00:11:22:33:44:5g" << false << false;
        QTest::newRow("fav") << QStringList{exe, "-fav", "Office"} << false << true << "Office" << true << false;
        QTest::newRow("fav star") << QStringList{exe, "-Fav", "*"} << false << true << "*" << true << false;
        QTest::newRow("fav last") << QStringList{exe, "-fav"} << false << true << "" << false << false;
        QTest::newRow("fav empty value") << QStringList{exe, "-fav", ""} << false << true << "" << false << false;
        QTest::newRow("both") << QStringList{exe, "-mac", m, "-fav", "Office"} << true << true << "" << false << false;
        QTest::newRow("last mac wins") << QStringList{exe, "-mac", m, "-mac", "66:77:88:99:AA:BB"} << true << false
                                       << "66:77:88:99:AA:BB" << true << false;
        QTest::newRow("value is a switch")
            << QStringList{exe, "-mac", "-silent"} << true << false << "-silent" << false << true;
        QTest::newRow("silent upper") << QStringList{exe, "-SILENT"} << false << false << "" << false << true;
        QTest::newRow("not switches") << QStringList{exe, "/mac", m, " -mac", m} << false << false << "" << false
                                      << false;
        QTest::newRow("long forms") << QStringList{exe, "--MAC", m, "--silent"} << true << false << m << true << true;
        QTest::newRow("long fav") << QStringList{exe, "--fav", "Office"} << false << true << "Office" << true << false;
        QTest::newRow("argument 0 takes part")
            << QStringList{"-fav", "Office"} << false << true << "Office" << true << false;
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
        QTest::newRow("wait with fav") << QStringList{exe, "-fav", "Office", "-wait", "30"} << true << 30 << false
                                       << "Office";
        QTest::newRow("wait before fav") << QStringList{exe, "-WAIT", "5", "-fav", "Office"} << true << 5 << false
                                         << "Office";
        QTest::newRow("wait zero") << QStringList{exe, "-wait", "0"} << true << 0 << false << "";
        QTest::newRow("wait last") << QStringList{exe, "-wait"} << true << -1 << false << "";
        QTest::newRow("wait negative") << QStringList{exe, "-wait", "-3"} << true << -1 << false << "";
        QTest::newRow("wait not a number") << QStringList{exe, "-wait", "soon"} << true << -1 << false << "";
        QTest::newRow("scan") << QStringList{exe, "-Scan"} << false << -1 << true << "";
        QTest::newRow("long forms") << QStringList{exe, "--scan", "--Wait", "7"} << true << 7 << true << "";
        QTest::newRow("joined value is no -wait") << QStringList{exe, "-wait=3"} << false << -1 << false << "";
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
        QTest::newRow("misspelt -fav") << QStringList{exe, "-silent", "-fac", "Office"} << "-fac" << none;
        QTest::newRow("misspelt -wait") << QStringList{exe, "-fav", "Office", "-wiat", "5"} << "-wiat" << none;
        QTest::newRow("the first is told") << QStringList{exe, "-x", "-y"} << "-x" << none;
        QTest::newRow("joined value") << QStringList{exe, "-mac=" + m} << "-mac=" + m << none;
        QTest::newRow("three dashes") << QStringList{exe, "---silent"} << "---silent" << none;
        QTest::newRow("two dashes alone") << QStringList{exe, "--"} << "--" << none;
        QTest::newRow("one dash alone is no switch") << QStringList{exe, "-"} << none << none;
        QTest::newRow("any case, one or two dashes")
            << QStringList{exe, "-SILENT", "--Scan", "--MAC", m, "-Fav", "x", "--wait", "3"} << none << none;
        QTest::newRow("a value that looks like a switch") << QStringList{exe, "-fav", "-Office"} << none << none;
        QTest::newRow("a negative -wait") << QStringList{exe, "-wait", "-3"} << none << none;
        QTest::newRow("a value that is a switch") << QStringList{exe, "-mac", "-silent"} << none << none;
        QTest::newRow("the program's own name") << QStringList{"-rouzel"} << none << none;
        QTest::newRow("Qt's options with their values")
            << QStringList{exe, "-style", "-x", "-platform", "offscreen", "--stylesheet", "a.qss", "-reverse"} << none
            << none;
        QTest::newRow("Qt's joined options")
            << QStringList{exe, "-style=Windows", "--style=Fusion", "-qmljsdebugger=port:1"} << none << none;
        QTest::newRow("Qt's options as Qt reads them") << QStringList{exe, "-STYLE", "Windows"} << "-STYLE" << none;
        QTest::newRow("Qt's option without its value") << QStringList{exe, "-platform"} << none << none;
        QTest::newRow("--help") << QStringList{exe, "--help"} << none << "help";
        QTest::newRow("-h") << QStringList{exe, "-mac", m, "-h"} << none << "help";
        QTest::newRow("--version") << QStringList{exe, "--version"} << none << "version";
        QTest::newRow("the first answer") << QStringList{exe, "--version", "--help"} << none << "version";
        QTest::newRow("an answer besides an unknown switch") << QStringList{exe, "--help", "-fac"} << "-fac"
                                                             << "help";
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
        QTest::newRow("tray") << QStringList{exe, "-TRAY"} << true << false << "";
        QTest::newRow("new instance with fav")
            << QStringList{exe, "-new-instance", "-fav", "Office"} << false << true << "Office";
        QTest::newRow("both") << QStringList{exe, "-tray", "-New-Instance"} << true << true << "";
        QTest::newRow("long forms") << QStringList{exe, "--tray", "--new-instance"} << true << true << "";
        QTest::newRow("not recognised") << QStringList{exe, "-trays", "-newinstance"} << false << false << "";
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
