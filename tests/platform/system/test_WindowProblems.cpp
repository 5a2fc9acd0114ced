/*
 * Sets up environments with live, dead or absent display sockets and checks which problems are
 * found before a window is opened. initTestCase makes one Wayland socket that answers and picks an
 * X display number without a server; init clears the display variables before each row, and
 * problems then applies the row's own settings. FindWindowProblems gets the arguments and the list
 * of installed plugins from the row, so its answer does not hang on the plugins of the machine. An
 * empty list means that a window can be opened.
 */
#include "platform/system/WindowProblems.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Whether a start that needs a window can open one, asked before Qt would
// abort: the platforms Qt tries, their plugins and their display sockets.
class TestWindowProblems : public QObject
{
    Q_OBJECT

    QTemporaryDir FRuntime;
    int FListener = -1;
    // Known only at run time, so the rows write $DEADX and problems puts the value in.
    QString FDeadX;

    // Turns the problems into one line to compare: kind number, subject and package, joined by " |
    // " in the order found. Trimming removes the blanks of empty fields, so a problem without
    // subject and package is just its number.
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
        // Strictly shorter, so at least one zero of the cleared structure is left to end the path.
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // No accept is needed: the kernel completes a connection to a listening local socket by
        // queueing it.
        QCOMPARE(::listen(FListener, 4), 0);
        // An X display number with no server (the abstract name lives in the
        // test's own network namespace).
        int number = 4711;
        // Goes up from 4711 until no socket file has the number; with X4711 present the display
        // becomes :4712.
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        FDeadX = QStringLiteral(":%1").arg(number);
    }
    void cleanupTestCase() { ::close(FListener); }

    void init()
    {
        // Removes what the desktop running the tests has set and what the row before has left;
        // otherwise a real display could answer.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            qunsetenv(name);
        // Points to the folder of the live socket, so the bare name wayland-live leads to it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
    }

    void problems_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("expected");
        const QStringList all{"eglfs", "offscreen", "wayland", "wayland-egl", "xcb"};
        const QStringList noWayland{"eglfs", "offscreen", "xcb"};
        // Taken from the enumeration, so the rows stay right if its numbers change.
        const QString noDisplay = QString::number(TWindowProblem::NoDisplay);
        const QString xNoDisplay = QString::number(TWindowProblem::XNoDisplay);
        const QString xDead = QString::number(TWindowProblem::XNotAnswering) + " $DEADX";
        // Ends in a blank because the rows add the subject; Describe puts one blank between the
        // fields.
        const QString waylandDead = QString::number(TWindowProblem::WaylandNotAnswering) + " ";
        const QString missing = QString::number(TWindowProblem::PluginMissing) + " ";

        QTest::newRow("nothing set") << QStringList{} << QStringList{} << all << noDisplay;
        QTest::newRow("X display dead") << QStringList{"DISPLAY=$DEADX"} << QStringList{} << all << xDead;
        QTest::newRow("Wayland socket missing, no X")
            << QStringList{"WAYLAND_DISPLAY=nowhere"} << QStringList{} << all << waylandDead + "nowhere";
        // The order is part of the expectation: Wayland is reported before X.
        QTest::newRow("Wayland socket missing, X dead: both told")
            << QStringList{"WAYLAND_DISPLAY=nowhere", "DISPLAY=$DEADX"} << QStringList{} << all
            << waylandDead + "nowhere | " + xDead;
        QTest::newRow("Wayland answers") << QStringList{"WAYLAND_DISPLAY=wayland-live"} << QStringList{} << all << "";
        // An absolute path is used as it stands, so it works without XDG_RUNTIME_DIR. The next row
        // gives a bare name, which cannot be found without that folder.
        QTest::newRow("Wayland answers at a path of its own")
            << QStringList{"WAYLAND_DISPLAY=$RUNTIME/wayland-live", "XDG_RUNTIME_DIR="} << QStringList{} << all << "";
        QTest::newRow("Wayland name without XDG_RUNTIME_DIR")
            << QStringList{"WAYLAND_DISPLAY=wayland-live", "XDG_RUNTIME_DIR="} << QStringList{} << all
            << waylandDead + "wayland-live";
        // With no name given, the session type alone makes Wayland a candidate, under its default
        // name wayland-0.
        QTest::newRow("Wayland session, default socket")
            << QStringList{"XDG_SESSION_TYPE=wayland"} << QStringList{} << all << waylandDead + "wayland-0";
        // WAYLAND_SOCKET counts as a display by itself; no socket name is needed.
        QTest::newRow("Wayland handed over as a socket")
            << QStringList{"WAYLAND_SOCKET=3"} << QStringList{"-platform", "wayland"} << all << "";
        // A live display does not help without the plugin. The package to install is named here;
        // for an unknown platform such as bogus there is none to name.
        QTest::newRow("Wayland plugin missing") << QStringList{"WAYLAND_DISPLAY=wayland-live"} << QStringList{}
                                                << noWayland << missing + "wayland qt6-wayland";
        QTest::newRow("Wayland plugin missing, X answers not: both told")
            << QStringList{"WAYLAND_DISPLAY=wayland-live", "DISPLAY=$DEADX"} << QStringList{} << noWayland
            << missing + "wayland qt6-wayland | " + xDead;
        QTest::newRow("QT_QPA_PLATFORM=wayland, socket missing")
            << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=nowhere"} << QStringList{} << all
            << waylandDead + "nowhere";
        // Asking for xcb rules out the live Wayland display, and the problem is the X one, not the
        // general NoDisplay.
        QTest::newRow("QT_QPA_PLATFORM=xcb in a Wayland session without DISPLAY")
            << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-live"} << QStringList{} << all << xNoDisplay;
        QTest::newRow("QT_QPA_PLATFORM=bogus") << QStringList{"QT_QPA_PLATFORM=bogus", "WAYLAND_DISPLAY=wayland-live"}
                                               << QStringList{} << all << missing + "bogus";
        // Entries are separated by ";" and whatever follows ":" is an option, not part of the
        // name. The missing bogus is not reported, because a later entry works.
        QTest::newRow("QT_QPA_PLATFORM list: the first that starts")
            << QStringList{"QT_QPA_PLATFORM=bogus;wayland:option=1", "WAYLAND_DISPLAY=wayland-live"} << QStringList{}
            << all << "";
        // The environment alone would fail here, so an empty result shows that the argument was
        // used. offscreen needs no display.
        QTest::newRow("-platform wins over QT_QPA_PLATFORM")
            << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=nowhere"}
            << QStringList{"-platform", "offscreen"} << all << "";
        // Two dashes work like one, and the case of the platform name does not matter.
        QTest::newRow("--platform as Qt reads it")
            << QStringList{} << QStringList{"--platform", "Offscreen"} << all << "";
        QTest::newRow("offscreen not installed")
            << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{} << QStringList{"xcb"} << missing + "offscreen";
    }
    void problems()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, installed);
        QFETCH(QString, expected);
        // A copy, because the placeholders are replaced in it.
        for (QString setting : environment) {
            setting.replace(QStringLiteral("$RUNTIME"), FRuntime.path()).replace(QStringLiteral("$DEADX"), FDeadX);
            const QString name = setting.section(u'=', 0, 0);
            // Takes everything after the first "=", so further ones stay in the value:
            // "QT_QPA_PLATFORM=bogus;wayland:option=1" gives "bogus;wayland:option=1".
            const QString value = setting.section(u'=', 1);
            // "XDG_RUNTIME_DIR=" in a row therefore means not set, rather than set to an empty
            // text.
            if (value.isEmpty())
                qunsetenv(name.toLatin1().constData());
            else
                qputenv(name.toLatin1().constData(), QFile::encodeName(value));
        }
        // The first argument is the program's name, as in argv; the rows leave it out.
        arguments.prepend(QStringLiteral("rouzel"));
        expected.replace(QStringLiteral("$DEADX"), FDeadX);
        QCOMPARE(Describe(FindWindowProblems(arguments, installed)), expected);
    }

    void texts()
    {
        // One sentence per problem, joined by line ends without one after the last. The two
        // missing plugins differ by package: with one the text says what to install, without one
        // it says that Qt has no such plugin.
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
        // Unlike the rows above, this depends on the machine: it fails where one of the three
        // plugins is not installed. The list found is printed on failure.
        const QStringList installed = InstalledPlatforms(QStringList{QStringLiteral("rouzel")});
        QVERIFY2(installed.contains(QStringLiteral("xcb")), qPrintable(installed.join(u' ')));
        QVERIFY2(installed.contains(QStringLiteral("offscreen")), qPrintable(installed.join(u' ')));
        QVERIFY2(installed.contains(QStringLiteral("wayland")), qPrintable(installed.join(u' ')));
        QVERIFY(!installed.contains(QStringLiteral("bogus")));
    }
};

QTEST_GUILESS_MAIN(TestWindowProblems)
#include "test_WindowProblems.moc"
