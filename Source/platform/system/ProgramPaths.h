#pragma once

#include <QString>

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

// Read-only files the program finds relative to itself: beside it (the build
// directory, a portable folder) or, in the system layout, under
// <dir>/../share/rouzel and <dir>/../lib/rouzel. The folder beside the program
// wins when it is there; with neither, the folder beside the program.
QString ProgramCatalogDirectory(const QString& aProgramDirectory = ProgramDirectory());
// With a trailing separator, as ProgramDirectory.
QString ProgramModuleDirectory(const QString& aProgramDirectory = ProgramDirectory());
