#pragma once

#include "platform/system/Exception.h"
#include "core/machines/MachineProbe.h"
#include "core/values/ValueChecks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

// A relay or a shutdown that could not be carried out; the message names
// the destination and ssh's own reason.
class ERelayException : public Exception
{
public:
    using Exception::Exception;
};

// aText in single quotes for a POSIX shell: nothing in it is special there.
QString ShellQuote(const QString& aText);

// What one remote command gave back.
struct TRemoteResult
{
    bool Started = false; // the client could be run at all
    bool TimedOut = false;
    int ExitCode = -1;
    QByteArray Out;
    QString Reason; // the client's last line on standard error, or why it did not start
    // The client's standard error, at most ErrorLimit bytes of it.
    QByteArray Errors = QByteArray();
    // The remote shell began the command: the login is through.
    bool LoggedIn = false;
    // The command's own exit status as the remote shell reported it before
    // the session ended; -1 when it did not get that far.
    int CommandExit = -1;
    // More output came than any answer can be; the run was ended.
    bool Flooded = false;
    bool Cancelled = false;
};

// Runs one command on another machine. The session, the probes and the
// shutdown use it; the tests hand in a fake. Run may be called from any
// thread, several at once.
class IRemoteRunner
{
public:
    virtual ~IRemoteRunner() = default;
    // aCommand is the one command for the remote shell; aInput, one line at
    // most, is what it reads on its standard input (a secret that must not
    // show in an argument list). aShared: through the connection kept open
    // for aDestination (made by the first such run).
    virtual TRemoteResult Run(const QString& aDestination, const QString& aCommand, bool aShared,
                              const QByteArray& aInput) = 0;
    // From another thread: the runs begun before end soon, as cancelled.
    virtual void Cancel() {}
};

// The system's OpenSSH client, run with an argument list (never a local
// shell of ours), keys and the agent only (BatchMode), host keys checked as
// the user's configuration says. Each step of a run has its own limit: the
// login until the remote shell begins the command, then the command until
// it ends. The command runs under a remote wrapper that ends it when the
// client's standard input closes, so nothing stays behind on the other
// machine once the run is given up.
class TSshRunner final : public IRemoteRunner
{
public:
    TRemoteResult Run(const QString& aDestination, const QString& aCommand, bool aShared,
                      const QByteArray& aInput) override;
    void Cancel() override;

    // "ssh", or ROUZEL_SSH_COMMAND for /bin/sh with our arguments after it,
    // as git runs GIT_SSH_COMMAND.
    static QStringList ClientCommand();
    // The client's arguments after its program name; aRemote is the whole
    // remote command line.
    QStringList Arguments(const QString& aDestination, const QString& aRemote, bool aShared) const;
    // aCommand under the wrapper: it reports the start and the end, hands
    // the command the first input line (when aInput) and ends it when the
    // input closes.
    static QString RemoteScript(const QString& aCommand, bool aInput);
    // The private folder (0700, ours) for the shared connections' sockets,
    // made on first use; empty when no such folder can be had, or when its
    // sockets' paths would not fit a Unix socket address.
    static QString ControlDirectory();

    int ConnectTimeoutSeconds = 10;
    // The login: ssh's own connect timeout with room for the key exchange,
    // the authentication and the remote shell's start.
    int LoginLimitMs = 15000;
    // The command once begun: a remote probe's round takes up to 10 s.
    int CommandLimitMs = 15000;
    // An answer is one line; the errors make one message.
    static constexpr qsizetype OutputLimit = 16 * 1024;
    static constexpr qsizetype ErrorLimit = 16 * 1024;
    // Shared runs to one destination at once: below sshd's default MaxSessions.
    static constexpr int MaxSharedSessions = 8;

private:
    std::atomic<quint64> FCancels{0};
};

// The values a relay sends for a favourite; each is checked before it
// becomes part of a remote command.
struct TRelayWake
{
    QString Mac;
    QString Host;
    std::optional<quint16> Port;
    QString Password;
    // Repeated packets: how many, and the milliseconds between them.
    int Repeat = 1;
    int IntervalMs = 500;
};

// The remote commands, built from validated tokens only, each quoted for
// the remote shell. Raise ERelayException for a value that is not valid.
// The wake's SecureOn password is not in the command: the command reads it
// as its first input line (RelayWakeInput).
QString RemoteWakeCommand(const TRelayWake& aWake);
QByteArray RelayWakeInput(const TRelayWake& aWake);
QString RemoteProbeCommand(const QString& aAddress, const QString& aMac);

// The one line -probe prints, and its reading: nullopt for a line of
// another form (a greeting from the relay's shell, anything else).
QString ProbeLine(const TProbeVerdict& aVerdict);
std::optional<TProbeVerdict> ParseProbeLine(const QString& aLine);
// What a relay without Rouzel answered (a ping's outcome and ip neigh's line).
TProbeVerdict ParseFallbackProbe(const QByteArray& aOutput, const QString& aAddress, const QString& aMac);
// Without a MAC to tell machines apart, whatever answers at the address is
// the machine asked for; so is "another machine" that has aMac itself.
TProbeVerdict ForMac(TProbeVerdict aVerdict, const QString& aMac);
// Text from another machine as one line of plain text, cut to aLimit.
QString OneLine(const QString& aText, qsizetype aLimit);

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
