#pragma once

#include "core/settings/uStartPara.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// One window per user and settings folder. A later windowed start hands its
// -mac or -fav to the running program over a local socket; these are the
// socket's name and the message, with no socket code (that lives in the
// window module).

// The socket's file name for the settings folder aConfigDirectory: a hash of
// the folder's absolute path, so two folders never share a window and the
// name stays short enough for a socket address.
QString InstanceSocketName(const QString& aConfigDirectory);
// The folder of the sockets, $XDG_RUNTIME_DIR/rouzel/; empty when
// XDG_RUNTIME_DIR is not set to an absolute path (every start is then on its own).
QString InstanceSocketFolder();
// Whether the socket of a window on aConfigDirectory is there: a hint that
// one runs, which only the hand-over itself can tell for sure.
bool InstanceSocketPresent(const QString& aConfigDirectory);

// What a later start asks of the running program.
struct THandOver
{
    bool Show = true; // show, raise and activate the window
    // {"-fav", value}, {"-mac", value} and any of -host, -port, -password
    // with theirs, or none
    QStringList Arguments;
    bool operator==(const THandOver&) const = default;
};

// What a start hands over: its -mac (with -host, -port and -password) or
// -fav; a -tray start only checks in.
THandOver HandOverOf(const TStartPara& aParams);

// The longest message either side accepts: room for the longest value in UTF-8.
constexpr qsizetype MaxHandOverBytes = 8192;
// The longest value: what the files keep of a value.
constexpr qsizetype MaxHandOverValue = 2047;

QByteArray EncodeHandOver(const THandOver& aHandOver);
// The message as sent by another process, so it is input: anything but a
// complete, well-formed message in UTF-8 (known lines only, one value of
// printable characters at most MaxHandOverValue long) gives none.
std::optional<THandOver> DecodeHandOver(const QByteArray& aMessage);
// How the receiver answers a message it took.
inline const QByteArray HandOverAccepted = QByteArrayLiteral("ok\n");
