/*
 * Sends datagrams from one IPv4 socket and reports failed socket, bind, lookup and send calls as
 * ESocketError. Broadcast is the main path: it opens the socket if needed, resolves the host,
 * switches the broadcast option on, sends, and sets the option back to the configured flag. The
 * helpers pass addresses in host byte order, and the bytes are swapped only where a sockaddr_in is
 * filled or read. BoundIP is read only while opening, so a change made on an open socket waits
 * until it is closed and opened again.
 */
#include "UdpClient.h"

#include "Catalog.h"
#include "SysUtils.h"

#include <QStringList>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

constexpr qintptr NoSocket = -1;

int LastSocketError()
{
#ifdef Q_OS_WIN
    return WSAGetLastError();
#else
    return errno;
#endif
}

QString SystemErrorText(int aError)
{
#ifdef Q_OS_WIN
    wchar_t buffer[512];
    // The message may hold insert marks for which there are no arguments here, so they are left
    // unexpanded; a failed lookup returns 0 and yields empty text.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(aError),
                                   0, buffer, DWORD(std::size(buffer)), nullptr);
    return QString::fromWCharArray(buffer, int(n)).trimmed();
#else
    return QString::fromLocal8Bit(std::strerror(aError));
#endif
}

[[noreturn]] void RaiseSocketError(int aError, const QString& aDescription)
{
    // The number goes in before the description: the system's free text is inserted last, so
    // nothing in it is taken for a placeholder.
    QString text = gettext(QStringLiteral("Socket-Fehler # %d%s"));
    text = ReplaceFirst(text, QStringLiteral("%d"), QString::number(aError));
    text = ReplaceFirst(text, QStringLiteral("%s"), aDescription);
    throw ESocketError(text + QStringLiteral("\r\n"));
}

[[noreturn]] void RaiseLastSocketError()
{
    // Read before anything else, as building the message makes calls that may overwrite the
    // system's last error.
    const int error = LastSocketError();
    RaiseSocketError(error, SystemErrorText(error));
}

void CloseSocket(qintptr aSocket)
{
#ifdef Q_OS_WIN
    closesocket(SOCKET(aSocket));
#else
    ::close(int(aSocket));
#endif
}

// Strict dotted-decimal: four parts of 0..255, nothing more.
bool ParseDottedQuad(const QString& aText, quint32& aAddress)
{
    const QStringList parts = aText.split(u'.');
    if (parts.size() != 4)
        return false;
    quint32 result = 0;
    for (const QString& p : parts) {
        // Empty parts survive the split, so 1..2.3 has four and fails here; the limit of three
        // digits keeps v within 999.
        if (p.isEmpty() || p.size() > 3)
            return false;
        uint v = 0;
        for (QChar c : p) {
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + uint(c.unicode() - u'0');
        }
        if (v > 255)
            return false;
        result = (result << 8) | v;
    }
    aAddress = result;
    return true;
}

QString TrimControl(const QString& aText)
{
    qsizetype b = 0, e = aText.size();
    while (b < e && aText[b].unicode() <= u' ')
        ++b;
    while (e > b && aText[e - 1].unicode() <= u' ')
        --e;
    return aText.mid(b, e - b);
}

#ifdef Q_OS_WIN
struct TWinsock
{
    TWinsock()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~TWinsock() { WSACleanup(); }
};
#endif

} // namespace

TUdpClient::TUdpClient() : FSocket(NoSocket)
{
#ifdef Q_OS_WIN
    // Started once by the first client and shared by later ones; the cleanup runs at process exit,
    // not when a client goes.
    static TWinsock winsock;
#endif
}

TUdpClient::~TUdpClient()
{
    SetActive(false);
}

bool TUdpClient::Active() const
{
    return FSocket != NoSocket;
}

void TUdpClient::SetActive(bool aActive)
{
    if (!aActive) {
        if (FSocket != NoSocket)
            CloseSocket(FSocket);
        FSocket = NoSocket;
        return;
    }
    if (FSocket != NoSocket)
        return;

    const auto s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        RaiseLastSocketError();
    FSocket = qintptr(s);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    quint32 address = 0;  // INADDR_ANY
    // address stays 0 when BoundIP is empty; text that is no dotted quad skips bind and gives the
    // same error as a failed bind.
    bool usable = FBoundIP.isEmpty() || ParseDottedQuad(FBoundIP, address);
    local.sin_addr.s_addr = htonl(address);
    if (!usable || ::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        throw ESocketError(gettext(
            QStringLiteral("Socket konnte nicht gebunden werden. Adresse und Port werden bereits verwendet.")));
    if (FBroadcastEnabled)
        SetBroadcastOption(true);
}

void TUdpClient::SetBroadcastOption(bool aOn)
{
    int value = aOn ? 1 : 0;
    if (::setsockopt(decltype(::socket(0, 0, 0))(FSocket), SOL_SOCKET, SO_BROADCAST,
                     reinterpret_cast<const char*>(&value), sizeof value) != 0)
        RaiseLastSocketError();
}

quint32 TUdpClient::ResolveHost(const QString& aHost)
{
    const QString host = TrimControl(aHost);
    if (host.isEmpty())
        return 0xFFFFFFFFu;
    if (SameTextAscii(host, QStringLiteral("LOCALHOST")))
        return 0x7F000001u;
    quint32 address = 0;
    if (ParseDottedQuad(host, address))
        return address;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // The AF_INET hint is what makes the sockaddr_in cast below valid; of several addresses the
    // first is used.
    const int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        QString description;
#ifdef Q_OS_WIN
        description = rc == WSAHOST_NOT_FOUND ? gettext(QStringLiteral("Host nicht gefunden.")) : SystemErrorText(rc);
#else
        if (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_ADDRFAMILY)
            description = gettext(QStringLiteral("Host nicht gefunden."));
        else if (rc == EAI_SYSTEM)
            description = SystemErrorText(errno);
        else
            description = QString::fromLocal8Bit(gai_strerror(rc));
#endif
        // Does not return, so found is set whenever the code below reads it.
        RaiseSocketError(rc, description);
    }
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return address;
}

void TUdpClient::Broadcast(const QByteArray& aData, quint16 aPort, const QString& aHost)
{
    if (FSocket == NoSocket)
        SetActive(true);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(aPort);
    to.sin_addr.s_addr = htonl(ResolveHost(aHost));

    // Needed whatever BroadcastEnabled says, as the system refuses to send to a broadcast address
    // without the option.
    SetBroadcastOption(true);
    const auto sent = ::sendto(decltype(::socket(0, 0, 0))(FSocket), aData.constData(), int(aData.size()), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0)
        RaiseLastSocketError();
    // Comes after the check of sent, since this call could replace the error code that
    // RaiseLastSocketError reads.
    SetBroadcastOption(FBroadcastEnabled);
    if (sent < aData.size())
        throw ESocketError(gettext(QStringLiteral("Es wurden nicht alle Bytes gesendet.")));
}
