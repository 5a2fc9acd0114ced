#pragma once

#include "core/remote/RemoteRunner.h"

#include <QStringList>
#include <atomic>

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
