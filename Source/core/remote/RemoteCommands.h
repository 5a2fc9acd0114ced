#pragma once

#include "core/machines/MachineProbe.h"
#include "core/remote/RemoteRunner.h"

#include <QList>

#include <QByteArray>
#include <QString>
#include <optional>

// aText in single quotes for a POSIX shell: nothing in it is special there.
QString ShellQuote(const QString& aText);

// The markers a relay prints: nothing to send or probe with, the fallback
// probe's echo answer and its end.
inline constexpr char NoSenderMarker[] = "rouzel-relay: no sender";
inline constexpr char EchoAnsweredMarker[] = "rouzel-relay: echo";
inline constexpr char NeighboursShownMarker[] = "rouzel-relay: neighbours";
// Before each machine's part of the fallback probe for several, with its number from 1.
inline constexpr char MachineMarker[] = "rouzel-relay: machine ";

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
// One command that probes all of aMachines, one answer line each (see
// ParseProbeAnswers); a single machine gets the form above, which relays
// with an older Rouzel know.
QString RemoteProbeCommand(const QList<TProbeTarget>& aMachines);
