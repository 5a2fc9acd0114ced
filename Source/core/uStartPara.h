#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: -silent, -mac <text>, -fav <name or *>,
// -wait <seconds>, -scan, -tray, -new-instance.
class TStartPara
{
public:
    // Scans the process's command line, as given to SetCommandLine.
    TStartPara();
    // Scans the given arguments; argument 0 is the program's path.
    explicit TStartPara(const QStringList& aArguments);
    virtual ~TStartPara() = default;

    bool Mac() const { return FMac; }
    bool Favourite() const { return FFavourite; }
    const QString& Value() const { return FValue; }
    bool Valid() const { return FValid; }
    bool Silent() const { return FSilent; }
    // -wait: the seconds to wait for the woken machines; -1 when the value is not a number.
    bool Wait() const { return FWait; }
    int WaitSeconds() const { return FWaitSeconds; }
    bool Scan() const { return FScan; }
    // -tray: start hidden in the system tray.
    bool Tray() const { return FTray; }
    // -new-instance: a window of its own even where one runs on the same folder.
    bool NewInstance() const { return FNewInstance; }

    static void SetCommandLine(int argc, char** argv);
    static const QStringList& CommandLine();

private:
    void ParseParams(const QStringList& aArguments);

    bool FMac = false;
    bool FValid = false;
    bool FFavourite = false;
    QString FValue;
    bool FSilent = false;
    bool FWait = false;
    int FWaitSeconds = -1;
    bool FScan = false;
    bool FTray = false;
    bool FNewInstance = false;
};
