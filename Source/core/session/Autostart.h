#pragma once

#include <QByteArray>
#include <QString>

// "Start Rouzel at login": an XDG autostart entry that starts the program
// hidden in the tray. The entry's presence is the setting; nothing else records it.

// $XDG_CONFIG_HOME/autostart/org.rouzel.Rouzel.desktop
QString AutostartFileName();
// One argument of an Exec key as the desktop entry rules quote it: in double
// quotes when it holds a reserved character, with the string escapes applied
// after. Raises for characters no Exec key can carry (control characters).
QString DesktopExecArgument(const QString& aArgument);
// The entry that starts aProgram with -tray, skipped once aProgram is gone.
QByteArray AutostartEntry(const QString& aProgram);

bool AutostartEnabled(const QString& aFileName = AutostartFileName());
// Writes the entry for aProgram (atomically, making the folder) or removes
// it; raises with the system's reason when that fails.
void SetAutostart(bool aEnabled, const QString& aProgram, const QString& aFileName = AutostartFileName());
