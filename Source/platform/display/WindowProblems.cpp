#include "platform/display/WindowProblems.h"

#include "platform/net/Resolver.h"
#include "platform/net/StreamConnect.h"
#include "platform/text/Catalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <functional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifndef Q_OS_WIN
namespace {

// An X server that is up accepts at once; a second covers a slow network.
constexpr int DisplayTimeoutMs = 1000;

bool UnixSocketAnswers(const QByteArray& aPath, bool aAbstract)
{
    const TSocketAddress address = TSocketAddress::Local(aPath, aAbstract);
    return address.IsValid() && ConnectsWithin(address, DisplayTimeoutMs);
}

bool TcpAnswers(const QString& aHost, int aPort)
{
    for (TSocketAddress address : LookUpHost(aHost).Addresses) {
        address.SetPort(quint16(aPort));
        if (ConnectsWithin(address, DisplayTimeoutMs))
            return true;
    }
    return false;
}

// DISPLAY is [protocol/][host]:number[.screen]; an empty host (or "unix")
// means the local socket, which Linux also offers under an abstract name.
bool XDisplayAnswers(const QString& aDisplay)
{
    const qsizetype colon = aDisplay.lastIndexOf(u':');
    if (colon < 0)
        return false;
    QString host = aDisplay.left(colon);
    QString protocol;
    if (const qsizetype slash = host.indexOf(u'/'); slash > 0) {
        protocol = host.left(slash);
        host = host.mid(slash + 1);
    } else if (slash == 0) {
        return true; // a socket path of its own (XQuartz): not ours to judge
    }
    bool ok = false;
    const int number = aDisplay.mid(colon + 1).section(u'.', 0, 0).toInt(&ok);
    if (!ok || number < 0)
        return false;
    if (protocol == u"unix" || (protocol.isEmpty() && (host.isEmpty() || host == u"unix"))) {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
        return UnixSocketAnswers(path, true) || UnixSocketAnswers(path, false);
    }
    return TcpAnswers(host, 6000 + number);
}

} // namespace
#endif

#ifndef Q_OS_WIN
namespace {

// The platforms Qt will try, in its order: -platform, else QT_QPA_PLATFORM,
// else the Wayland session first (WAYLAND_DISPLAY or XDG_SESSION_TYPE) and X.
// Each is a plugin key, without the options after ":".
QStringList PlatformCandidates(const QStringList& aArguments)
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (qsizetype i = 1; i + 1 < aArguments.size(); ++i)
        if (aArguments[i] == u"-platform" || aArguments[i] == u"--platform")
            platform = aArguments[i + 1];
    QStringList candidates;
    if (platform.isEmpty()) {
        if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
            candidates.append(QStringLiteral("wayland"));
        candidates.append(QStringLiteral("xcb"));
        return candidates;
    }
    for (const QString& entry : platform.split(u';', Qt::SkipEmptyParts))
        candidates.append(entry.section(u':', 0, 0).toLower());
    return candidates;
}

// WAYLAND_DISPLAY names a socket in XDG_RUNTIME_DIR (wayland-0 when unset) or
// is a path of its own; WAYLAND_SOCKET hands over a connection already made.
bool WaylandDisplayAnswers(QString& aName)
{
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true;
    aName = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    QString path = aName;
    if (!path.startsWith(u'/')) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + u'/' + path;
    }
    return UnixSocketAnswers(QFile::encodeName(path), false);
}

// The Debian package that carries a platform plugin, where we know it.
QString PlatformPackage(const QString& aPlatform)
{
    if (aPlatform.startsWith(u"wayland"))
        return QStringLiteral("qt6-wayland");
    if (aPlatform == u"xcb")
        return QStringLiteral("libqt6gui6");
    return QString();
}

} // namespace
#endif

namespace {

// Where Qt looks for its platform plugins, in its order.
QStringList PlatformFolders(const QStringList& aArguments)
{
    QStringList folders;
    if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty())
        folders.append(own);
    for (qsizetype i = 1; i + 1 < aArguments.size(); ++i)
        if (aArguments[i] == u"-platformpluginpath" || aArguments[i] == u"--platformpluginpath")
            folders.append(aArguments[i + 1]);
    for (const QString& path : QCoreApplication::libraryPaths())
        folders.append(path + QStringLiteral("/platforms"));
    return folders;
}

using TInstalled = std::function<bool(const QString& aPlatform)>;

QList<TWindowProblem> FindProblems(const QStringList& aArguments, const TInstalled& aInstalled);

} // namespace

QStringList InstalledPlatforms(const QStringList& aArguments)
{
    // The keys are read from each plugin's metadata; nothing is loaded.
    QStringList keys;
    for (const QString& folder : PlatformFolders(aArguments)) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            const QJsonObject data = QPluginLoader(dir.filePath(file)).metaData();
            if (!data.value(QStringLiteral("IID")).toString().contains(u"QPlatformIntegrationFactoryInterface"))
                continue;
            const QJsonArray names =
                data.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const QJsonValue& name : names)
                keys.append(name.toString().toLower());
        }
    }
    keys.removeDuplicates();
    keys.sort();
    return keys;
}

bool PlatformInstalled(const QStringList& aArguments, const QString& aPlatform)
{
    // Reading every plugin's metadata costs a few milliseconds of each start:
    // Qt's own plugins are found by their file names first.
    const QString usual =
        aPlatform == u"wayland" ? QStringLiteral("libqwayland-generic.so") : QStringLiteral("libq%1.so").arg(aPlatform);
    const QStringList folders = PlatformFolders(aArguments);
    if (!aPlatform.contains(u'/') && std::any_of(folders.begin(), folders.end(), [&](const QString& aFolder) {
            return QFileInfo(aFolder + u'/' + usual).isFile();
        }))
        return true;
    return InstalledPlatforms(aArguments).contains(aPlatform);
}

QList<TWindowProblem> FindWindowProblems(const QStringList& aArguments)
{
#ifdef Q_OS_WIN
    Q_UNUSED(aArguments);
    return {};
#else
    return FindProblems(aArguments,
                        [&aArguments](const QString& aPlatform) { return PlatformInstalled(aArguments, aPlatform); });
#endif
}

QList<TWindowProblem> FindWindowProblems(const QStringList& aArguments, const QStringList& aInstalledPlatforms)
{
    return FindProblems(aArguments, [&aInstalledPlatforms](const QString& aPlatform) {
        return aInstalledPlatforms.contains(aPlatform);
    });
}

namespace {

QList<TWindowProblem> FindProblems(const QStringList& aArguments, const TInstalled& aInstalled)
{
    QList<TWindowProblem> problems;
#ifdef Q_OS_WIN
    Q_UNUSED(aArguments);
    Q_UNUSED(aInstalled);
#else
    const QStringList candidates = PlatformCandidates(aArguments);
    // Qt tries each in turn and takes the first that starts; only when none
    // does is there a problem to tell, one for each.
    for (const QString& platform : candidates) {
        if (!aInstalled(platform)) {
            problems.append({TWindowProblem::PluginMissing, platform, PlatformPackage(platform)});
        } else if (platform.startsWith(u"wayland")) {
            QString name;
            if (WaylandDisplayAnswers(name))
                return {};
            problems.append({TWindowProblem::WaylandNotAnswering, name, QString()});
        } else if (platform == u"xcb") {
            const QString display = qEnvironmentVariable("DISPLAY");
            if (display.isEmpty()) {
                // Only X was to be tried: the usual case of no display at all.
                if (candidates.size() == 1 && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
                    problems.append({TWindowProblem::NoDisplay, QString(), QString()});
                // Else X is Qt's fall-back behind a Wayland display that is told already.
                else if (problems.isEmpty())
                    problems.append({TWindowProblem::XNoDisplay, QString(), QString()});
            } else if (XDisplayAnswers(display)) {
                return {};
            } else {
                problems.append({TWindowProblem::XNotAnswering, display, QString()});
            }
        } else {
            // Qt's other platforms (offscreen, vnc, eglfs, …) need no display server.
            return {};
        }
    }
#endif
    return problems;
}

} // namespace

QString WindowProblemText(const QList<TWindowProblem>& aProblems)
{
    QStringList lines;
    const QString placeholder = QStringLiteral("%s");
    for (const TWindowProblem& problem : aProblems) {
        switch (problem.Kind) {
        case TWindowProblem::NoDisplay:
            lines.append(
                gettext(QStringLiteral("No window can be opened: neither DISPLAY nor WAYLAND_DISPLAY is set.")));
            break;
        case TWindowProblem::XNoDisplay:
            lines.append(gettext(QStringLiteral("No window can be opened: DISPLAY is not set.")));
            break;
        case TWindowProblem::XNotAnswering:
            lines.append(
                ReplaceFirst(gettext(QStringLiteral("No window can be opened: the X display %s does not answer.")),
                             placeholder, problem.Subject));
            break;
        case TWindowProblem::WaylandNotAnswering:
            lines.append(ReplaceFirst(
                gettext(QStringLiteral("No window can be opened: the Wayland display %s does not answer.")),
                placeholder, problem.Subject));
            break;
        case TWindowProblem::PluginMissing:
            if (problem.Package.isEmpty())
                lines.append(ReplaceFirst(
                    gettext(QStringLiteral("No window can be opened: Qt has no platform plugin named %s.")),
                    placeholder, problem.Subject));
            else
                lines.append(ReplaceFirst(
                    ReplaceFirst(gettext(QStringLiteral(
                                     "No window can be opened: Qt's platform plugin %s is missing (install %s).")),
                                 placeholder, problem.Subject),
                    placeholder, problem.Package));
            break;
        }
    }
    return lines.join(u'\n');
}
