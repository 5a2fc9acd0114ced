/*
 * Finds the program's own file and, from it and the environment, the folders for settings,
 * catalogs and the GUI module. ConfigDirectory weighs an override, the program folder and the
 * user's config folder, in that order; the catalog and module lookups try the place beside the
 * program before the system layout. Each lookup reads the disk or the environment anew, so an
 * answer can change while the program runs. Only ForceDirectories writes to the disk.
 */
#include "platform/system/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

QString ProgramFilePath()
{
#ifdef Q_OS_WIN
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(n)));
#else
    // The kernel's link to the running executable. Resolving it gives the real file even when the
    // program was started through a symlink, so the neighbours searched are those of the installed
    // file.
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
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well: a
    // settings.ini linked to a missing target still selects the program folder.
    const QFileInfo info(aPath);
    return info.exists() || info.isSymLink();
}

QString HomeDirectory()
{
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
    // The root is its own parent, which ends the recursion; a parent that can't be made stops the
    // levels below it.
    if (parent == path || !ForceDirectories(parent))
        return false;
    // mkdir also fails when another process made the folder in the meantime, so isDir has the last
    // word. Folders already there keep their permissions.
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) || QFileInfo(path).isDir();
}

QString ProgramCatalogDirectory(const QString& aProgramDirectory)
{
    const QString dir = WithSeparator(aProgramDirectory);
    const QString beside = dir + QStringLiteral("locale");
    // isDir, not exists: /usr/bin/locale is a program.
    if (QFileInfo(beside).isDir())
        return beside;
    // From /usr/bin/ this gives /usr/share/rouzel/locale.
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
    if (QFileInfo(dir + module).isFile())
        return dir;
    const QString system = WithSeparator(QDir::cleanPath(dir + QStringLiteral("../lib/rouzel")));
    return QFileInfo(system + module).isFile() ? system : dir;
}
