#include "core/session/WakeSession.h"
#include "platform/text/Catalog.h"

#include "RecordingView.h"
#include "TestFiles.h"
#include "TwoWindows.h"

#include <QtTest>

namespace {

const QByteArray Settings = "[settings]\nlanguage=en\nhost=127.0.0.1\nport=9\n"
                            "[notes]\nkept=" +
                            QByteArray(400, 'x') + "\n";

} // namespace

// Changes of the settings as transactions on settings.ini: two windows
// (two sessions) over one folder.
class TestSettingsChanges : public QObject, protected TTwoWindows
{
    Q_OBJECT

private slots:
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        WriteFile(File("settings.ini"), Settings);
    }
    void cleanup() { UseLanguage(QStringLiteral("en")); }

    // Settings saved in one window keep what the other saved: each save
    // writes its own keys into the file as it is now.
    void settingsOfTwoWindows()
    {
        auto one = Window();
        auto two = Window();
        TConfig values(*one->Config());
        values.SetHost(QStringLiteral("10.0.0.1"));
        values.SetPort(7);
        one->SaveSettings(values);
        two->ChooseLanguage(QStringLiteral("de"));
        const TConfig saved(File("settings.ini"));
        QCOMPARE(saved.Host(), QStringLiteral("10.0.0.1"));
        QCOMPARE(int(saved.Port()), 7);
        QCOMPARE(saved.Language(), QStringLiteral("de"));
        // The second window took in the first's values with its own save.
        QCOMPARE(two->Config()->Host(), QStringLiteral("10.0.0.1"));
        QCOMPARE(one->Config()->Language(), QStringLiteral("en"));
        one->ReloadChangedFiles();
        QCOMPARE(one->Config()->Language(), QStringLiteral("de"));
    }

    // A settings dialog opened before another window saved writes only the
    // keys its user changed: the other window's host stays.
    void settingsDialogWritesOnlyItsChanges_data()
    {
        QTest::addColumn<bool>("reloaded"); // the file watch took the other save in meanwhile
        QTest::newRow("not reloaded") << false;
        QTest::newRow("reloaded") << true;
    }
    void settingsDialogWritesOnlyItsChanges()
    {
        QFETCH(bool, reloaded);
        auto one = Window();
        auto two = Window();
        const TConfig shown(*one->Config());
        TConfig values(shown);
        values.SetPort(7);
        TConfig other(*two->Config());
        other.SetHost(QStringLiteral("10.0.0.2"));
        other.SetBoundIp(QStringLiteral("127.0.0.1"));
        two->SaveSettings(other);
        if (reloaded)
            one->ReloadChangedFiles();
        one->SaveSettings(shown, values);
        const TConfig saved(File("settings.ini"));
        QCOMPARE(saved.Host(), QStringLiteral("10.0.0.2"));
        QCOMPARE(saved.BoundIp(), QStringLiteral("127.0.0.1"));
        QCOMPARE(int(saved.Port()), 7);
        QCOMPARE(one->Config()->Host(), QStringLiteral("10.0.0.2"));
        // OK with nothing changed writes nothing back.
        two->SaveSettings(*two->Config(), *two->Config());
        QCOMPARE(int(TConfig(File("settings.ini")).Port()), 7);
        QCOMPARE(int(two->Config()->Port()), 7);
    }
};

QTEST_GUILESS_MAIN(TestSettingsChanges)
#include "test_SettingsChanges.moc"
