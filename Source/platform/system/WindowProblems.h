#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <optional>

// The integer text rule of the settings and favourites files: blanks, an
// optional sign, then decimal digits in the signed 32-bit range or hex digits
// after "$", "x", "X", "0x" or "0X", and nothing after them.
std::optional<qint32> TryStrToInt(const QString& aText);
qint32 StrToIntDef(const QString& aText, qint32 aDefault);

// ASCII-only case folding, as the files and the command line compare names.
QString AsciiUpper(const QString& aText);
bool SameTextAscii(QStringView a, QStringView b);
int CompareTextAscii(QStringView a, QStringView b);
inline bool SameTextAscii(const QString& a, const QString& b)
{
    return SameTextAscii(QStringView(a), QStringView(b));
}

// 0..15 for an ASCII hexadecimal digit in either case, else -1.
int HexDigitValue(QChar c);

// Replaces the first "%s" (or "%d") placeholder; catalogs may carry other text around it.
QString ReplaceFirst(QString aFormat, const QString& aPlaceholder, const QString& aValue);

// Directory of the running executable, with a trailing separator.
QString ProgramDirectory();
QString ProgramFilePath();

// Where settings.ini and Favourites.ini live, with a trailing separator:
// $ROUZEL_CONFIG when it names a folder by an absolute path, else the
// program directory when it holds a ".portable" marker or one of the two
// files already (so every existing folder keeps working), else
// $XDG_CONFIG_HOME/rouzel/ (~/.config/rouzel/ when that is unset or relative).
// Deciding creates nothing; the folder is made by the first save.
QString ConfigDirectory();
// $XDG_CONFIG_HOME, or ~/.config when that is unset or relative; no trailing separator.
QString XdgConfigHome();
// Makes aDirectory and any missing parents, each readable by its owner alone
// as the XDG rules ask; true when it exists afterwards.
bool ForceDirectories(const QString& aDirectory);

// Why no window can open, for a start that needs one: one problem for each
// platform Qt would try (-platform, QT_QPA_PLATFORM, else Wayland when the
// session has one, then X); empty when one of them can start (or when we
// cannot tell). A display is asked with a connection to its socket, so the
// check needs no X or Wayland library; a platform plugin that is not
// installed is a problem of its own.
struct TWindowProblem
{
    enum TKind
    {
        NoDisplay,
        XNoDisplay,
        XNotAnswering,
        WaylandNotAnswering,
        PluginMissing
    };
    TKind Kind;
    QString Subject; // the display, or the plugin
    QString Package; // the package that carries a missing plugin, where known
};
QList<TWindowProblem> FindWindowProblems(const QStringList& aArguments);
QList<TWindowProblem> FindWindowProblems(const QStringList& aArguments, const QStringList& aInstalledPlatforms);
// The keys of Qt's platform plugins found where Qt looks for them, lower case.
QStringList InstalledPlatforms(const QStringList& aArguments);
// The problems told in the active language, one a line.
QString WindowProblemText(const QList<TWindowProblem>& aProblems);

// Failures that leave no other trace (a refused save, a scheduled wake that
// failed) are written as warnings in this category, named "rouzel".
Q_DECLARE_LOGGING_CATEGORY(RouzelLog)
// Read-only files the program finds relative to itself: beside it (the build
// directory, a portable folder) or, in the system layout, under
// <dir>/../share/rouzel and <dir>/../lib/rouzel. The folder beside the program
// wins when it is there; with neither, the folder beside the program.
QString ProgramCatalogDirectory(const QString& aProgramDirectory = ProgramDirectory());
// With a trailing separator, as ProgramDirectory.
QString ProgramModuleDirectory(const QString& aProgramDirectory = ProgramDirectory());
