#pragma once

#include "platform/system/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

// A value of a favourite, the command line or a relay's work that fails its
// check; the message says what is wrong with it.
class ERouzelFavouriteException : public Exception
{
public:
    using Exception::Exception;
};

// A MAC address of six hex pairs parted by ':' or '-'; raises
// ERouzelFavouriteException otherwise.
bool CheckMac(QStringView aText);
// The SecureOn password's bytes (empty text: none); raises
// ERouzelFavouriteException for a malformed one.
QByteArray CheckPassword(const QString& aText);
// A port as the favourite dialog takes it: empty for none, else a number of
// 0..65535 by the integer rule; raises ERouzelFavouriteException otherwise.
std::optional<quint16> CheckPort(const QString& aText);

// Whitespace, control and format characters: what may not stand inside one
// argument or one line of a message.
bool IsControlOrSpace(QChar c);
// An ssh destination as a favourite holds it (Relay, Shutdown): empty, or a
// text that ssh cannot take for an option (no leading '-') and that stays
// one argument (no whitespace, no control characters).
bool IsSafeSshDestination(const QString& aValue);
// Raises ERouzelFavouriteException naming aKey for an unsafe destination.
void CheckSshDestination(const QString& aKey, const QString& aValue);
