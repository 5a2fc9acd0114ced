#include "core/session/Autostart.h"

#include "platform/files/AtomicFile.h"
#include "platform/text/Catalog.h"
#include "platform/files/IniFile.h"
#include "platform/system/ProgramPaths.h"

#include <QFile>
#include <QFileInfo>

QString AutostartFileName()
{
    return XdgConfigHome() + QStringLiteral("/autostart/org.rouzel.Rouzel.desktop");
}

QString DesktopExecArgument(const QString& aArgument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = aArgument.isEmpty();
    QString quoted;
    for (const QChar c : aArgument) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            throw Exception(
                gettext(QStringLiteral("The program's path holds a character that an autostart entry cannot carry.")));
        if (reserved.contains(c))
            quote = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    QString argument = quote ? u'"' + quoted + u'"' : quoted;
    // The string escapes apply before the quoting, so each backslash doubles
    // again; a percent sign would start a field code.
    argument.replace(u'\\', QStringLiteral("\\\\"));
    argument.replace(u'%', QStringLiteral("%%"));
    return argument;
}

QByteArray AutostartEntry(const QString& aProgram)
{
    // GLib's launchers look for the Exec key's first word as it is written,
    // before "%%" becomes "%": such a path names no file, so env starts it.
    QString exec = DesktopExecArgument(aProgram);
    if (aProgram.contains(u'%'))
        exec = QStringLiteral("env ") + exec;
    // TryExec is a plain string: only the backslash is escaped. A desktop
    // skips the entry once the program is gone.
    const QString tryExec = QString(aProgram).replace(u'\\', QStringLiteral("\\\\"));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Rouzel\n"
                                        "Comment=Wake-on-LAN for the desktop, started hidden in the system tray\n"
                                        "TryExec=%1\n"
                                        "Exec=%2 -tray\n"
                                        "Icon=org.rouzel.Rouzel\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(tryExec, exec);
    return text.toUtf8();
}

bool AutostartEnabled(const QString& aFileName)
{
    return QFileInfo::exists(aFileName);
}

void SetAutostart(bool aEnabled, const QString& aProgram, const QString& aFileName)
{
    if (!aEnabled) {
        QFile file(aFileName);
        if (file.exists() && !file.remove())
            throw TIniFile::WriteError(aFileName, file.errorString());
        return;
    }
    const QByteArray entry = AutostartEntry(aProgram);
    ForceDirectories(QFileInfo(aFileName).absolutePath());
    TAtomicFile file(aFileName);
    file.Device().write(entry);
    if (const auto error = file.Commit())
        throw TIniFile::WriteError(error->FileName, error->Reason);
}
