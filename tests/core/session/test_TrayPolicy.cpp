/*
 * Checks the decisions about a tray icon and its window from tables of situations, without a
 * desktop. A row of decisions names the facts that hold and the actions that must follow; the test
 * turns the words into a TTraySituation, puts six questions to the policy and compares the answers
 * as text. A second test counts how often the policy calls the function that tells whether a tray
 * is available.
 */
#include "core/session/TrayPolicy.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Each word is one input of the policy, and a word left out of a row means no. The list catches
// misspelt words, which would otherwise pass as inputs that are off.
const QStringList SituationFlags = {u"setting"_s, u"tray-start"_s, u"close-direct"_s, u"quitting"_s,
                                    u"visible"_s, u"placed"_s,     u"icon-made"_s,    u"available"_s};
// This is also the order in which decisions() collects the answers. Rows have to name their
// actions in the same order, because the joined texts are compared.
const QStringList ActionFlags = {u"wanted"_s, u"icon"_s, u"shows-window"_s, u"looks"_s, u"hides"_s, u"starts-hidden"_s};

} // namespace

// When the tray icon shows, when closing hides the window and when the
// window comes back, over the situations a desktop and a user bring about.
class TestTrayPolicy : public QObject
{
    Q_OBJECT

private slots:
    void decisions_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("actions");
        QTest::newRow("setting off") << "visible placed available"
                                     << "looks";
        QTest::newRow("setting off, no tray") << "visible placed"
                                              << "looks";
        // This row and the next differ only in icon-made. A tray that is available lets the icon
        // show, but closing may hide the window only once the icon exists, or there would be
        // nothing to bring it back with.
        QTest::newRow("setting on, tray there, icon not made yet") << "setting visible placed available"
                                                                   << "wanted icon looks";
        QTest::newRow("setting on, tray there") << "setting visible placed icon-made available"
                                                << "wanted icon looks hides";
        QTest::newRow("hidden in the tray") << "setting placed icon-made available"
                                            << "wanted icon looks hides";
        // A panel that starts after the program: watched for, then taken in.
        QTest::newRow("tray not there yet") << "setting visible placed"
                                            << "wanted looks";
        QTest::newRow("tray came, closed before it was taken in") << "setting visible placed available"
                                                                  << "wanted icon looks";
        // A hidden window without a tray could not be reached, so it is shown again. The tray
        // stays wanted, as it may return.
        QTest::newRow("tray goes away while hidden") << "setting placed icon-made"
                                                     << "wanted shows-window looks";
        QTest::newRow("tray goes away while shown") << "setting visible placed icon-made"
                                                    << "wanted looks";
        // The tray is still available but no longer wanted, so the window must not stay hidden
        // behind an icon that goes away.
        QTest::newRow("setting turned off while hidden") << "placed icon-made available"
                                                         << "shows-window looks";
        QTest::newRow("-tray start with a tray") << "tray-start available"
                                                 << "wanted icon looks starts-hidden";
        // The start shows the window itself; the watch stays for a tray that comes.
        QTest::newRow("-tray start with no tray") << "tray-start"
                                                  << "wanted looks";
        QTest::newRow("-tray start, its tray goes away") << "tray-start icon-made"
                                                         << "wanted shows-window looks";
        QTest::newRow("-tray start with the setting off and a tray") << "tray-start visible placed icon-made available"
                                                                     << "wanted icon looks hides starts-hidden";
        // The window is invisible because it has not been shown yet, not because it went into a
        // tray: neither placed nor icon-made is given. So shows-window must not follow.
        QTest::newRow("start before the first show, no tray") << "setting"
                                                              << "wanted looks";
        // Quitting switches off looking, hiding and bringing the window back, so that the close
        // really ends the program. Whether a tray is wanted and its icon shown does not depend on
        // it.
        QTest::newRow("quitting with the tray on") << "setting quitting visible placed icon-made available"
                                                   << "wanted icon";
        QTest::newRow("quitting while hidden, tray gone") << "setting quitting placed icon-made"
                                                          << "wanted";
        // close-direct outweighs the rest: even with the setting, a tray start and an available
        // tray no action follows.
        QTest::newRow("window that only closes") << "setting tray-start close-direct placed icon-made available"
                                                 << "";
    }
    void decisions()
    {
        QFETCH(QString, situation);
        QFETCH(QString, actions);
        // The last row expects no action at all. Without SkipEmptyParts its empty text would split
        // into one empty word, which the check against ActionFlags would reject.
        const QStringList given = situation.split(u' ', Qt::SkipEmptyParts);
        const QStringList expected = actions.split(u' ', Qt::SkipEmptyParts);
        for (const QString& flag : given)
            QVERIFY2(SituationFlags.contains(flag), qPrintable(flag));
        for (const QString& flag : expected)
            QVERIFY2(ActionFlags.contains(flag), qPrintable(flag));
        TTraySituation s;
        s.Setting = given.contains(u"setting"_s);
        s.TrayStart = given.contains(u"tray-start"_s);
        s.CloseDirect = given.contains(u"close-direct"_s);
        s.Quitting = given.contains(u"quitting"_s);
        s.WindowVisible = given.contains(u"visible"_s);
        s.WindowPlaced = given.contains(u"placed"_s);
        s.IconMade = given.contains(u"icon-made"_s);
        const bool available = given.contains(u"available"_s);
        // Passed as a function and not as a value, which leaves it to the policy whether and when
        // to ask.
        s.TrayAvailable = [available] { return available; };
        const TTrayPolicy policy(s);
        QStringList got;
        if (policy.Wanted())
            got << u"wanted"_s;
        if (policy.IconShown())
            got << u"icon"_s;
        if (policy.ShowsWindow())
            got << u"shows-window"_s;
        if (policy.LooksBeforeClose())
            got << u"looks"_s;
        if (policy.HidesOnClose())
            got << u"hides"_s;
        if (policy.StartsHidden())
            got << u"starts-hidden"_s;
        QCOMPARE(got.join(u' '), expected.join(u' '));
    }

    // Asking the desktop may wait on the session bus: not at all while no
    // tray is wanted, and once however many decisions are asked.
    void asksTheDesktopOnlyWhenItCounts_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<int>("asked");
        QTest::newRow("tray not wanted") << false << 0;
        QTest::newRow("tray wanted") << true << 1;
    }
    void asksTheDesktopOnlyWhenItCounts()
    {
        QFETCH(bool, setting);
        QFETCH(int, asked);
        int asks = 0;
        TTraySituation s;
        // TrayStart, CloseDirect and Quitting keep their defaults, which have to be false: a true
        // TrayStart would make the tray wanted in the first row too.
        s.Setting = setting;
        s.WindowPlaced = true;
        s.IconMade = true;
        s.TrayAvailable = [&asks] {
            ++asks;
            // The answer is no on purpose of the count: a policy that took false for "not asked
            // yet" would call this again and exceed 1.
            return false;
        };
        const TTrayPolicy policy(s);
        policy.IconShown();
        policy.ShowsWindow();
        policy.HidesOnClose();
        policy.StartsHidden();
        QCOMPARE(asks, asked);
    }
};

// Runs with a QCoreApplication but without a GUI, so the policy must not need widgets or a real
// tray.
QTEST_GUILESS_MAIN(TestTrayPolicy)
#include "test_TrayPolicy.moc"
