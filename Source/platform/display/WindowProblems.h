#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
// Whether Qt would find the platform plugin aPlatform (a key, lower case).
bool PlatformInstalled(const QStringList& aArguments, const QString& aPlatform);
// The problems told in the active language, one a line.
QString WindowProblemText(const QList<TWindowProblem>& aProblems);
