/*
 * Works out why Qt could open no window and words the reasons for the user, next to helpers for
 * number parsing, ASCII comparison and the program's folders. PlatformCandidates lists what Qt
 * would try and InstalledPlatforms what plugins there are; FindWindowProblems checks the first
 * against the second and probes X and Wayland displays by really connecting. WindowProblemText
 * turns the problems left into lines of text. Nothing is cached: environment, arguments and disk
 * are read at each call. On Windows the search reports no problems.
 */
#include "platform/system/SysUtils.h"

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

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(RouzelLog, "rouzel", QtWarningMsg)

int HexDigitValue(QChar c)
{
    // Yields 0 to 15, "b" for instance as 'b' - 'a' + 10 = 11; -1 marks any other character and
    // makes TryStrToInt fail.
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

namespace {

// Changes a to z alone, so "é" stays as it is and the result doesn't depend on the locale.
char16_t AsciiUpperChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

} // namespace

// Takes leading spaces, one sign, then decimal digits, or hex digits after "$", "x" or "0x". The
// digits must run to the end of the text, so "12 " gives nullopt, as do an empty text and a bare
// "$".
std::optional<qint32> TryStrToInt(const QString& aText)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    while (i < n && aText[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (aText[i] == u'+' || aText[i] == u'-')) {
        negative = aText[i] == u'-';
        ++i;
    }
    if (i >= n)
        return std::nullopt;

    bool hex = false;
    if (aText[i] == u'$' || aText[i] == u'x' || aText[i] == u'X') {
        hex = true;
        ++i;
    } else if (aText[i] == u'0' && i + 1 < n && (aText[i + 1] == u'x' || aText[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    if (i >= n)
        return std::nullopt;

    if (hex) {
        // Hex is read as a 32-bit pattern: "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1. Testing
        // after each digit stops the value long before quint64 could overflow.
        quint64 value = 0;
        for (; i < n; ++i) {
            const int d = HexDigitValue(aText[i]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + quint64(d);
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        qint32 result = qint32(quint32(value));
        // Negating INT_MIN wraps, as two's complement arithmetic does.
        return negative ? qint32(0u - quint32(result)) : result;
    }

    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t u = aText[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        // The limit is one above the largest qint32, so that "-2147483648" gets through before its
        // sign is applied; without the minus the same digits are refused below.
        if (value > 2147483648ll)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647ll)
        return std::nullopt;
    return qint32(value);
}

qint32 StrToIntDef(const QString& aText, qint32 aDefault)
{
    return TryStrToInt(aText).value_or(aDefault);
}

QString AsciiUpper(const QString& aText)
{
    QString result = aText;
    for (QChar& c : result)
        c = QChar(AsciiUpperChar(c.unicode()));
    return result;
}

bool SameTextAscii(QStringView a, QStringView b)
{
    return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}

// Orders by UTF-16 code unit after folding to upper case, so "_" (0x5F) sorts after "a" (folded to
// 0x41). When one text begins the other, the shorter comes first: "ab" before "abc".
int CompareTextAscii(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = AsciiUpperChar(a[i].unicode());
        const char16_t y = AsciiUpperChar(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Fills the leftmost placeholder only; a text without one comes back unchanged. Two values in one
// format take two nested calls, the inner one first.
QString ReplaceFirst(QString aFormat, const QString& aPlaceholder, const QString& aValue)
{
    const qsizetype at = aFormat.indexOf(aPlaceholder);
    if (at >= 0)
        aFormat.replace(at, aPlaceholder.size(), aValue);
    return aFormat;
}

QString ProgramFilePath()
{
#ifdef Q_OS_WIN
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(n)));
#else
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#endif
}

QString ProgramDirectory()
{
    QString dir = QFileInfo(ProgramFilePath()).absolutePath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

namespace {

bool ExistsOrLinks(const QString& aPath)
{
    const QFileInfo info(aPath);
    return info.exists() || info.isSymLink();
}

QString HomeDirectory()
{
    // HOME comes before the password database, so it can be redirected for a single run;
    // QDir::homePath() is left for when both give nothing.
    QString home = qEnvironmentVariable("HOME");
#ifndef Q_OS_WIN
    // cron and some service managers start programs without HOME.
    if (home.isEmpty())
        if (const passwd* entry = ::getpwuid(::getuid()))
            home = QString::fromLocal8Bit(entry->pw_dir);
#endif
    return home.isEmpty() ? QDir::homePath() : home;
}

QString WithSeparator(QString aDirectory)
{
    if (!aDirectory.endsWith(u'/'))
        aDirectory += u'/';
    return aDirectory;
}

} // namespace

QString ConfigDirectory()
{
    // A folder chosen for this run (another profile, a test) wins over both.
    const QString chosen = qEnvironmentVariable("ROUZEL_CONFIG");
    // An unset variable reads as an empty string, which is no absolute path, so it falls through
    // just as a relative one does.
    if (QDir::isAbsolutePath(chosen))
        return WithSeparator(QDir::cleanPath(chosen));
    const QString program = ProgramDirectory();
    for (const QString& name :
         {QStringLiteral(".portable"), QStringLiteral("settings.ini"), QStringLiteral("Favourites.ini")})
        if (ExistsOrLinks(program + name))
            return program;
#ifdef Q_OS_WIN
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#else
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules call a relative path invalid: it is ignored.
    if (!QDir::isAbsolutePath(base))
        base = HomeDirectory() + QStringLiteral("/.config");
#endif
    return QDir::cleanPath(base) + QStringLiteral("/rouzel/");
}

QString XdgConfigHome()
{
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::cleanPath(QDir::isAbsolutePath(base) ? base : HomeDirectory() + QStringLiteral("/.config"));
}

bool ForceDirectories(const QString& aDirectory)
{
    const QString path = QDir::cleanPath(QDir(aDirectory).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    // Climbs until a folder exists, then creates on the way back: for /home/a/.config/rouzel with
    // only /home/a there, .config is made first, then rouzel.
    if (parent == path || !ForceDirectories(parent))
        return false;
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) || QFileInfo(path).isDir();
}

#ifndef Q_OS_WIN
namespace {

// An X server that is up accepts at once; a second covers a slow network.
constexpr int DisplayTimeoutMs = 1000;

// Non-blocking, so that a host that drops packets costs DisplayTimeoutMs and not the system's far
// longer connect timeout. The connection is only a test and is closed without a byte sent.
bool ConnectsWithin(int aFamily, const sockaddr* aAddress, socklen_t aLength)
{
    const int fd = ::socket(aFamily, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool connected = ::connect(fd, aAddress, aLength) == 0;
    if (!connected && errno == EINPROGRESS) {
        // A pending connect makes the socket writable when it fails as well as when it succeeds,
        // so SO_ERROR must be read to tell them apart: 0 means connected. A poll result of 0 is
        // the timeout.
        pollfd poller{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        connected = ::poll(&poller, 1, DisplayTimeoutMs) == 1 &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

bool UnixSocketAnswers(const QByteArray& aPath, bool aAbstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte: the cleared address supplies it, and the text is
    // copied one byte further on.
    const size_t offset = aAbstract ? 1 : 0;
    // The test keeps a byte spare for the terminating zero of a file path; a name too long for the
    // address counts as not answering.
    if (size_t(aPath.size()) + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, aPath.constData(), size_t(aPath.size()));
    // An abstract name is the bytes given, without a terminating zero.
    const auto length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(aPath.size()) + (aAbstract ? 0 : 1));
    // For display 0 the path has 17 characters and both forms pass 18 bytes of sun_path: a leading
    // zero and the 17, or the 17 and a terminator.
    return ConnectsWithin(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

bool TcpAnswers(const QByteArray& aHost, int aPort)
{
    // The family stays 0 (AF_UNSPEC), so IPv4 and IPv6 addresses are both tried. The timeout
    // applies per address: three silent ones take about three seconds, and the name lookup comes
    // on top.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(aHost.constData(), QByteArray::number(aPort).constData(), &hints, &found) != 0)
        return false;
    bool answers = false;
    for (const addrinfo* a = found; a && !answers; a = a->ai_next)
        answers = ConnectsWithin(a->ai_family, a->ai_addr, a->ai_addrlen);
    ::freeaddrinfo(found);
    return answers;
}

// DISPLAY is [protocol/][host]:number[.screen]; an empty host (or "unix")
// means the local socket, which Linux also offers under an abstract name.
bool XDisplayAnswers(const QString& aDisplay)
{
    // The last colon counts, because an IPv6 host has colons of its own: "::1:0" splits into host
    // "::1" and number 0.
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
    // "localhost:10.0" keeps "10" and drops the screen, which leads to TCP port 6010 below;
    // "localhost:" leaves nothing to convert and fails.
    const int number = aDisplay.mid(colon + 1).section(u'.', 0, 0).toInt(&ok);
    if (!ok || number < 0)
        return false;
    if (protocol == u"unix" || (protocol.isEmpty() && (host.isEmpty() || host == u"unix"))) {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
        return UnixSocketAnswers(path, true) || UnixSocketAnswers(path, false);
    }
    return TcpAnswers(host.toLocal8Bit(), 6000 + number);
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
    // The command line overrides the environment, and the last -platform wins as the loop
    // overwrites. The bound on i + 1 passes over an option with no value behind it.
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
    // "wayland;xcb:opt" gives wayland and xcb. Lower case is needed to match the keys from
    // InstalledPlatforms, which are lowered too.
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
    // Set before the failures below, so that the caller can name the display in its message. With
    // XDG_RUNTIME_DIR at /run/user/1000, "wayland-1" becomes /run/user/1000/wayland-1.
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
    // The prefix takes in variants such as "wayland-egl". The empty result for other platforms
    // makes WindowProblemText leave out the install hint.
    if (aPlatform.startsWith(u"wayland"))
        return QStringLiteral("qt6-wayland");
    if (aPlatform == u"xcb")
        return QStringLiteral("libqt6gui6");
    return QString();
}

} // namespace
#endif

QStringList InstalledPlatforms(const QStringList& aArguments)
{
    QStringList folders;
    if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty())
        folders.append(own);
    for (qsizetype i = 1; i + 1 < aArguments.size(); ++i)
        if (aArguments[i] == u"-platformpluginpath" || aArguments[i] == u"--platformpluginpath")
            folders.append(aArguments[i + 1]);
    for (const QString& path : QCoreApplication::libraryPaths())
        folders.append(path + QStringLiteral("/platforms"));
    // The keys are read from each plugin's metadata; nothing is loaded.
    QStringList keys;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            // A file that is no Qt plugin yields empty metadata, so the IID test drops it along
            // with plugins of other kinds. The IID is matched in part, as a version follows the
            // interface name.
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

QList<TWindowProblem> FindWindowProblems(const QStringList& aArguments)
{
#ifdef Q_OS_WIN
    Q_UNUSED(aArguments);
    return {};
#else
    return FindWindowProblems(aArguments, InstalledPlatforms(aArguments));
#endif
}

QList<TWindowProblem> FindWindowProblems(const QStringList& aArguments, const QStringList& aInstalledPlatforms)
{
    QList<TWindowProblem> problems;
#ifdef Q_OS_WIN
    Q_UNUSED(aArguments);
    Q_UNUSED(aInstalledPlatforms);
#else
    // A platform that should start ends the search with an empty list, dropping the problems noted
    // before it: with a dead wayland-0 and an X server that answers, WaylandNotAnswering is
    // recorded, then {} returned at xcb.
    const QStringList candidates = PlatformCandidates(aArguments);
    // Qt tries each in turn and takes the first that starts; only when none
    // does is there a problem to tell, one for each.
    for (const QString& platform : candidates) {
        // The plugin is checked before the display, so a missing one gives a single problem and
        // its display isn't probed.
        if (!aInstalledPlatforms.contains(platform)) {
            problems.append({TWindowProblem::PluginMissing, platform, PlatformPackage(platform)});
        } else if (platform.startsWith(u"wayland")) {
            QString name;
            if (WaylandDisplayAnswers(name))
                return {};
            problems.append({TWindowProblem::WaylandNotAnswering, name, QString()});
        } else if (platform == u"xcb") {
            const QString display = qEnvironmentVariable("DISPLAY");
            // After a dead wayland-0 the list already holds a problem, and neither branch below
            // adds another. "-platform xcb" with WAYLAND_DISPLAY set is one candidate with no
            // problem yet and ends as XNoDisplay; the text for NoDisplay, that neither variable is
            // set, would be untrue there.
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

QString ProgramCatalogDirectory(const QString& aProgramDirectory)
{
    const QString dir = WithSeparator(aProgramDirectory);
    const QString beside = dir + QStringLiteral("locale");
    // isDir, not exists: /usr/bin/locale is a program.
    if (QFileInfo(beside).isDir())
        return beside;
    const QString system = QDir::cleanPath(dir + QStringLiteral("../share/rouzel/locale"));
    return QFileInfo(system).isDir() ? system : beside;
}

QString ProgramModuleDirectory(const QString& aProgramDirectory)
{
    const QString dir = WithSeparator(aProgramDirectory);
#ifdef Q_OS_WIN
    const QString module = QStringLiteral("rouzel_gui.dll");
#else
    const QString module = QStringLiteral("librouzel_gui.so");
#endif
    // Looks for the module file and not just a folder, since the program folder is there in any
    // case. From /usr/bin/ the second place is /usr/lib/rouzel/.
    if (QFileInfo(dir + module).isFile())
        return dir;
    const QString system = WithSeparator(QDir::cleanPath(dir + QStringLiteral("../lib/rouzel")));
    return QFileInfo(system + module).isFile() ? system : dir;
}

// One line per problem, in the order of the list; an empty list gives an empty text. Each format
// goes through gettext before its %s is filled, because a lookup needs the constant text.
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
            // The plugin fills the first %s and the package the second, so a translation must keep
            // that order: "xcb" and "libqt6gui6" give "plugin xcb is missing (install
            // libqt6gui6)".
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
