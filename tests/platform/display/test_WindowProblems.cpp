/*
 * Gives FindWindowProblems a made-up environment, argument list and plugin list and compares the
 * problems it finds, written as one line of text, with the expected ones. The process environment
 * is the shared state: init clears the display variables before each row, and the row then sets
 * its own. Two fixtures from initTestCase serve all rows, a Wayland socket that accepts
 * connections and an X display number without a server. The remaining tests check the wording of
 * the messages and the plugins really installed on the machine.
 */
#include "platform/display/WindowProblems.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Whether a start that needs a window can open one, asked before Qt would
// abort: the platforms Qt tries, their plugins and their display sockets.
class TestWindowProblems : public QObject
{
    Q_OBJECT

    QTemporaryDir FRuntime;
    // Has to stay open until cleanupTestCase: once it is closed, connecting to the socket file is
    // refused and the "answers" rows fail.
    int FListener = -1;
    // In the form DISPLAY has, such as ":4711"; problems() puts it in place of $DEADX.
    QString FDeadX;

    // One problem becomes "kind subject package", with the kind as a number. Trimming removes the
    // blanks left by an empty package or subject. The order of the list is kept, so the rows also
    // check which problem is told first.
    static QString Describe(const QList<TWindowProblem>& aProblems)
    {
        QStringList parts;
        for (const TWindowProblem& problem : aProblems)
            parts.append(
                QStringLiteral("%1 %2 %3").arg(int(problem.Kind)).arg(problem.Subject, problem.Package).trimmed());
        return parts.join(QStringLiteral(" | "));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FRuntime.isValid());
        // A display socket that answers, as a compositor's does.
        FListener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(FListener >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(FRuntime.filePath(QStringLiteral("wayland-live")));
        // sun_path is a small fixed array. The strict < leaves room for the final zero byte, which
        // is already there because address was zeroed.
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // bind alone only creates the file, and connecting to it would be refused. Nothing here
        // calls accept: a client's connect succeeds as long as the listening queue has room.
        QCOMPARE(::listen(FListener, 4), 0);
        // An X display number with no server (the abstract name lives in the
        // test's own network namespace).
        int number = 4711;
        // Skips numbers whose socket file exists, so a server that happens to run as 4711 makes it
        // 4712.
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        FDeadX = QStringLiteral(":%1").arg(number);
    }
    void cleanupTestCase() { ::close(FListener); }

    void init()
    {
        // Without this the desktop session that runs the tests, or the row before, would show
        // through in the results.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            qunsetenv(name);
        // A plain name such as "wayland-live" is looked up in this directory; rows that need it
        // missing set it to nothing.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
    }

    void problems_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("expected");
        // Stand for the installed plugins, so that the rows give the same result on each machine.
        const QStringList all{u"eglfs"_s, u"offscreen"_s, u"wayland"_s, u"wayland-egl"_s, u"xcb"_s};
        const QStringList noWayland{u"eglfs"_s, u"offscreen"_s, u"xcb"_s};
        // Taken from the enumeration and not written as digits, so the expected texts still match
        // Describe if the values change.
        const QString noDisplay = QString::number(TWindowProblem::NoDisplay);
        const QString xNoDisplay = QString::number(TWindowProblem::XNoDisplay);
        const QString xDead = QString::number(TWindowProblem::XNotAnswering) + u" $DEADX"_s;
        const QString waylandDead = QString::number(TWindowProblem::WaylandNotAnswering) + u" "_s;
        const QString missing = QString::number(TWindowProblem::PluginMissing) + u" "_s;

        QTest::newRow("nothing set") << QStringList{} << QStringList{} << all << noDisplay;
        QTest::newRow("X display dead") << QStringList{u"DISPLAY=$DEADX"_s} << QStringList{} << all << xDead;
        QTest::newRow("Wayland socket missing, no X")
            << QStringList{u"WAYLAND_DISPLAY=nowhere"_s} << QStringList{} << all << waylandDead + u"nowhere"_s;
        QTest::newRow("Wayland socket missing, X dead: both told")
            << QStringList{u"WAYLAND_DISPLAY=nowhere"_s, u"DISPLAY=$DEADX"_s} << QStringList{} << all
            << waylandDead + u"nowhere | "_s + xDead;
        QTest::newRow("Wayland answers") << QStringList{u"WAYLAND_DISPLAY=wayland-live"_s} << QStringList{} << all
                                         << u""_s;
        // A full path needs no XDG_RUNTIME_DIR; the row after this one shows that a plain name
        // does.
        QTest::newRow("Wayland answers at a path of its own")
            << QStringList{u"WAYLAND_DISPLAY=$RUNTIME/wayland-live"_s, u"XDG_RUNTIME_DIR="_s} << QStringList{} << all
            << u""_s;
        QTest::newRow("Wayland name without XDG_RUNTIME_DIR")
            << QStringList{u"WAYLAND_DISPLAY=wayland-live"_s, u"XDG_RUNTIME_DIR="_s} << QStringList{} << all
            << waylandDead + u"wayland-live"_s;
        // With no WAYLAND_DISPLAY the session type alone makes Wayland a candidate, under the
        // default name wayland-0, which does not exist in the temporary directory.
        QTest::newRow("Wayland session, default socket")
            << QStringList{u"XDG_SESSION_TYPE=wayland"_s} << QStringList{} << all << waylandDead + u"wayland-0"_s;
        // The variable holds the number of an open descriptor, not a name; it counts as a
        // connection although no display is named.
        QTest::newRow("Wayland handed over as a socket")
            << QStringList{u"WAYLAND_SOCKET=3"_s} << QStringList{u"-platform"_s, u"wayland"_s} << all << u""_s;
        QTest::newRow("Wayland plugin missing") << QStringList{u"WAYLAND_DISPLAY=wayland-live"_s} << QStringList{}
                                                << noWayland << missing + u"wayland qt6-wayland"_s;
        QTest::newRow("Wayland plugin missing, X answers not: both told")
            << QStringList{u"WAYLAND_DISPLAY=wayland-live"_s, u"DISPLAY=$DEADX"_s} << QStringList{} << noWayland
            << missing + u"wayland qt6-wayland | "_s + xDead;
        QTest::newRow("QT_QPA_PLATFORM=wayland, socket missing")
            << QStringList{u"QT_QPA_PLATFORM=wayland"_s, u"WAYLAND_DISPLAY=nowhere"_s} << QStringList{} << all
            << waylandDead + u"nowhere"_s;
        // The Wayland socket that answers is no help when X is demanded. The result is a kind of
        // its own, different from the one for nothing set at all.
        QTest::newRow("QT_QPA_PLATFORM=xcb in a Wayland session without DISPLAY")
            << QStringList{u"QT_QPA_PLATFORM=xcb"_s, u"WAYLAND_DISPLAY=wayland-live"_s} << QStringList{} << all
            << xNoDisplay;
        QTest::newRow("QT_QPA_PLATFORM=bogus")
            << QStringList{u"QT_QPA_PLATFORM=bogus"_s, u"WAYLAND_DISPLAY=wayland-live"_s} << QStringList{} << all
            << missing + u"bogus"_s;
        // The list is split at semicolons and what follows the colon is an option, not part of the
        // name. As wayland can start, the missing bogus is not reported.
        QTest::newRow("QT_QPA_PLATFORM list: the first that starts")
            << QStringList{u"QT_QPA_PLATFORM=bogus;wayland:option=1"_s, u"WAYLAND_DISPLAY=wayland-live"_s}
            << QStringList{} << all << "";
        QTest::newRow("-platform wins over QT_QPA_PLATFORM")
            << QStringList{u"QT_QPA_PLATFORM=wayland"_s, u"WAYLAND_DISPLAY=nowhere"_s}
            << QStringList{u"-platform"_s, u"offscreen"_s} << all << u""_s;
        // Two hyphens are as good as one, and the capital O still finds the offscreen plugin.
        QTest::newRow("--platform as Qt reads it")
            << QStringList{} << QStringList{u"--platform"_s, u"Offscreen"_s} << all << u""_s;
        QTest::newRow("offscreen not installed") << QStringList{u"QT_QPA_PLATFORM=offscreen"_s} << QStringList{}
                                                 << QStringList{u"xcb"_s} << missing + u"offscreen"_s;
    }
    void problems()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, installed);
        QFETCH(QString, expected);
        for (QString setting : environment) {
            setting.replace(QStringLiteral("$RUNTIME"), FRuntime.path()).replace(QStringLiteral("$DEADX"), FDeadX);
            const QString name = setting.section(u'=', 0, 0);
            // Takes all that follows the first equals sign, so "bogus;wayland:option=1" keeps its
            // own. An empty value removes the variable instead of setting it to an empty text.
            const QString value = setting.section(u'=', 1);
            if (value.isEmpty())
                qunsetenv(name.toLatin1().constData());
            else
                qputenv(name.toLatin1().constData(), QFile::encodeName(value));
        }
        // The first argument is the program's name, as in argv; the rows list only what comes
        // after it.
        arguments.prepend(QStringLiteral("rouzel"));
        expected.replace(QStringLiteral("$DEADX"), FDeadX);
        QCOMPARE(Describe(FindWindowProblems(arguments, installed)), expected);
    }

    void texts()
    {
        // One line per problem, with no line break at the end. A missing plugin with a known
        // package gets an install hint; without one the text says that Qt has no such plugin.
        QCOMPARE(WindowProblemText(
                     {{TWindowProblem::WaylandNotAnswering, QStringLiteral("nowhere"), QString()},
                      {TWindowProblem::PluginMissing, QStringLiteral("wayland"), QStringLiteral("qt6-wayland")},
                      {TWindowProblem::PluginMissing, QStringLiteral("bogus"), QString()}}),
                 QStringLiteral("No window can be opened: the Wayland display nowhere does not answer.\n"
                                "No window can be opened: Qt's platform plugin wayland is missing (install "
                                "qt6-wayland).\n"
                                "No window can be opened: Qt has no platform plugin named bogus."));
    }

    // The plugins of this machine, read from their metadata: X from Qt's GUI
    // package, Wayland from qt6-wayland (which the tests install).
    void installedPlatforms()
    {
        const QStringList installed = InstalledPlatforms(QStringList{QStringLiteral("rouzel")});
        QVERIFY2(installed.contains(QStringLiteral("xcb")), qPrintable(installed.join(u' ')));
        QVERIFY2(installed.contains(QStringLiteral("offscreen")), qPrintable(installed.join(u' ')));
        QVERIFY2(installed.contains(QStringLiteral("wayland")), qPrintable(installed.join(u' ')));
        QVERIFY(!installed.contains(QStringLiteral("bogus")));
    }

    // Found by file name or by metadata, a plugin is there exactly when its
    // key is among the installed ones; a name with a "/" is no file name.
    void platformInstalled_data()
    {
        QTest::addColumn<QString>("platform");
        // The two functions are compared with each other, not with a fixed answer, so a plugin
        // such as minimal may be installed or not.
        for (const char* platform : {"xcb", "wayland", "wayland-egl", "offscreen", "minimal", "bogus", "../xcb"})
            QTest::newRow(platform) << QString::fromLatin1(platform);
    }
    void platformInstalled()
    {
        QFETCH(QString, platform);
        const QStringList arguments{QStringLiteral("rouzel")};
        QCOMPARE(PlatformInstalled(arguments, platform), InstalledPlatforms(arguments).contains(platform));
    }
};

// Runs with a core application only. A GUI application would need a working platform itself before
// the first test could start.
QTEST_GUILESS_MAIN(TestWindowProblems)
#include "test_WindowProblems.moc"
