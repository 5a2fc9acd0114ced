#pragma once

#include "platform/system/Exception.h"
#include "core/machines/MachineProbe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// A relay or a shutdown that could not be carried out; the message names
// the destination and ssh's own reason.
class ERelayException : public Exception
{
public:
    using Exception::Exception;
};

// An ssh destination as a favourite holds it (Relay, Shutdown): empty, or a
// text that ssh cannot take for an option (no leading '-') and that stays
// one argument (no whitespace, no control characters).
bool IsSafeSshDestination(const QString& aValue);
// Raises ERouzelFavouriteException naming aKey for an unsafe destination.
void CheckSshDestination(const QString& aKey, const QString& aValue);

// aText in single quotes for a POSIX shell: nothing in it is special there.
QString ShellQuote(const QString& aText);
// aText cut into words as a POSIX shell cuts them (quotes, backslashes),
// without any expansion.
QStringList SplitShellWords(const QString& aText);

// What one remote command gave back.
struct TRemoteResult
{
    bool Started = false; // the client could be run at all
    bool TimedOut = false;
    int ExitCode = -1;
    QByteArray Out;
    QString Reason; // the client's last line on standard error, or why it did not start
};

// Runs one command on another machine. The session, the probes and the
// shutdown use it; the tests hand in a fake.
class IRemoteRunner
{
public:
    virtual ~IRemoteRunner() = default;
    // aCommand is the one command for the remote shell. aShared: through the
    // connection kept open for aDestination (made by the first such run).
    virtual TRemoteResult Run(const QString& aDestination, const QString& aCommand, bool aShared) = 0;
};

// The system's OpenSSH client, run with an argument list (never a local
// shell), keys and the agent only (BatchMode), host keys checked as the
// user's configuration says.
class TSshRunner final : public IRemoteRunner
{
public:
    TRemoteResult Run(const QString& aDestination, const QString& aCommand, bool aShared) override;

    // "ssh", or ROUZEL_SSH_COMMAND split as a shell splits words.
    static QStringList ClientCommand();
    // The client's arguments after its program name.
    QStringList Arguments(const QString& aDestination, const QString& aCommand, bool aShared) const;
    // The private folder (0700, ours) for the shared connections' sockets,
    // made on first use; empty when no such folder can be had.
    static QString ControlDirectory();

    int ConnectTimeoutSeconds = 10;
    int FinishTimeoutMs = 60000;
    // Shared runs to one destination at once: below sshd's default MaxSessions.
    static constexpr int MaxSharedSessions = 8;
};

// The values a relay sends for a favourite; each is checked before it
// becomes part of a remote command.
struct TRelayWake
{
    QString Mac;
    QString Host;
    std::optional<quint16> Port;
    QString Password;
};

// The remote commands, built from validated tokens only, each quoted for
// the remote shell. Raise ERelayException for a value that is not valid.
QString RemoteWakeCommand(const TRelayWake& aWake);
QString RemoteProbeCommand(const QString& aAddress, const QString& aMac);

// The one line -probe prints, and its reading.
QString ProbeLine(const TProbeVerdict& aVerdict);
TProbeVerdict ParseProbeLine(const QString& aLine);
// What a relay without Rouzel answered (a ping's outcome and ip neigh's line).
TProbeVerdict ParseFallbackProbe(const QByteArray& aOutput, const QString& aAddress, const QString& aMac);

// The message for a failed run at aDestination, with ssh's own reason.
QString RemoteFailureText(const QString& aDestination, const TRemoteResult& aResult);

// Each raises ERelayException with RemoteFailureText's message on failure.
void WakeThroughRelay(IRemoteRunner& aRunner, const QString& aRelay, const TRelayWake& aWake);
TProbeVerdict ProbeThroughRelay(IRemoteRunner& aRunner, const QString& aRelay, const QString& aAddress,
                                const QString& aMac);
void ShutDownThrough(IRemoteRunner& aRunner, const QString& aDestination, const QString& aCommand);

// Probes a machine itself or through its relay: relayed targets go to the
// runner, the others to the local probe.
class TRelayProbe final : public IMachineProbe
{
public:
    TRelayProbe(std::shared_ptr<IRemoteRunner> aRunner, std::shared_ptr<IMachineProbe> aLocal);
    TProbeVerdict Probe(const QString& aAddress, const QString& aMac) override;
    TProbeVerdict ProbeVia(const QString& aRelay, const QString& aAddress, const QString& aMac) override;
    // A relay's probe has no such limit: through a relay, as ProbeVia.
    TProbeVerdict ProbeFresh(const QString& aRelay, const QString& aAddress, const QString& aMac,
                             qint64 aMaxAgeMs) override;
    void Cancel() override;

private:
    std::shared_ptr<IRemoteRunner> FRunner;
    std::shared_ptr<IMachineProbe> FLocal;
};
