#pragma once

#include "core/remote/RemoteRunner.h"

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
// The wake's SecureOn password is not in the command: the command reads it
// as its first input line (RelayWakeInput).
QString RemoteWakeCommand(const TRelayWake& aWake);
QByteArray RelayWakeInput(const TRelayWake& aWake);
QString RemoteProbeCommand(const QString& aAddress, const QString& aMac);
