#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: -silent, -mac <text>, -fav <name or *>,
// -wait <seconds>, -scan, -host, -port, -password, -probe, -shutdown.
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
    // -host, -port, -password: where -mac's packet goes and its SecureOn
    // password; null when not given.
    const QString& Host() const { return FHost; }
    const QString& Port() const { return FPort; }
    const QString& Password() const { return FPassword; }
    // -probe ADDRESS [MAC]: probe once and print what was seen.
    bool Probe() const { return FProbe; }
    const QString& ProbeAddress() const { return FProbeAddress; }
    const QString& ProbeMac() const { return FProbeMac; }
    // -shutdown: the favourites -fav names are shut down instead of woken.
    bool Shutdown() const { return FShutdown; }

    static void SetCommandLine(int argc, char** argv);
    static const QStringList& CommandLine();

private:
    void ParseParams(const QStringList& aArguments);
    // -host, -port, -password, -probe, -shutdown; false for any other argument.
    bool ParseRelayParam(const QStringList& aArguments, qsizetype aIndex);

    bool FMac = false;
    bool FValid = false;
    bool FFavourite = false;
    QString FValue;
    bool FSilent = false;
    bool FWait = false;
    int FWaitSeconds = -1;
    bool FScan = false;
    QString FHost;
    QString FPort;
    QString FPassword;
    bool FProbe = false;
    QString FProbeAddress;
    QString FProbeMac;
    bool FShutdown = false;
};
