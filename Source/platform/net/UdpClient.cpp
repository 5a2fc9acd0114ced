/*
 * Sends UDP datagrams over IPv4 or IPv6, one at a time through TUdpClient or many through
 * TUdpBatch, and turns system errors into ESocketError with a translated text. A client opens its
 * socket when first needed; a bound address fixes the family, while an unbound client reopens when
 * the destination is of the other one. The batch keeps one client for each bound address and
 * family and remembers resolved hosts. Its Prepare finds client and destination, Queue collects
 * datagrams and Flush sends them in runs.
 */
#include "platform/net/UdpClient.h"

#include "platform/net/Resolver.h"
#include "platform/text/Catalog.h"
#include "platform/text/AsciiText.h"

#include <QStringList>

#include <cerrno>
#include <vector>
#include <cstring>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
#else
#include <arpa/inet.h>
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
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(aError),
                                   0, buffer, DWORD(std::size(buffer)), nullptr);
    // The system's message ends with a line break, which trimmed() takes off.
    return QString::fromWCharArray(buffer, int(n)).trimmed();
#else
    return QString::fromLocal8Bit(std::strerror(aError));
#endif
}

QString SocketErrorText(int aError, const QString& aDescription)
{
    QString text = gettext(QStringLiteral("Socket-Fehler # %d: %s"));
    // The number goes in first, so that a "%d" within the description is not taken for the
    // placeholder.
    text = ReplaceFirst(text, QStringLiteral("%d"), QString::number(aError));
    text = ReplaceFirst(text, QStringLiteral("%s"), aDescription);
    return text + QStringLiteral("\r\n");
}

[[noreturn]] void RaiseSocketError(int aError, const QString& aDescription)
{
    throw ESocketError(SocketErrorText(aError, aDescription));
}

QString ShortSendText()
{
    return gettext(QStringLiteral("Es wurden nicht alle Bytes gesendet."));
}

[[noreturn]] void RaiseLastSocketError()
{
    // Read before anything else runs, because fetching the message text may itself change the last
    // error.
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
        // Three digits at most keep v below 1000, so it cannot overflow; the limit of 255 is
        // checked afterwards. Leading zeros are decimal: "010" is 10.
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

// Cuts the space and every character below it, such as tabs and line breaks, from both ends; those
// inside the text stay.
QString TrimControl(const QString& aText)
{
    qsizetype b = 0, e = aText.size();
    while (b < e && aText[b].unicode() <= u' ')
        ++b;
    while (e > b && aText[e - 1].unicode() <= u' ')
        --e;
    return aText.mid(b, e - b);
}

[[noreturn]] void RaiseBindError()
{
    throw ESocketError(
        gettext(QStringLiteral("Socket konnte nicht gebunden werden. Adresse und Port werden bereits verwendet.")));
}

TSocketAddress IPv4Address(quint32 aAddress)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(aAddress);
    return TSocketAddress(&a, sizeof a);
}

// A numeric IPv6 address, with a scope written as a name or a number.
bool ParseIPv6(const QString& aText, TSocketAddress& aAddress)
{
    // An IPv6 address has a colon and a host name has none, so names are turned away without a
    // call.
    if (!aText.contains(u':'))
        return false;
    // Goes through the resolver instead of inet_pton because that one does not read a scope. The
    // numeric flag keeps it from asking a name server.
    const THostLookup lookup = LookUpHost(aText, AF_INET6, TSocketKind::Datagram, true);
    if (lookup.Addresses.isEmpty())
        return false;
    aAddress = lookup.Addresses.first();
    return true;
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
    // One Winsock start for the whole process, at the first client; the static's destructor ends
    // it when the program exits.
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
        FFamily = 0;
        return;
    }
    // Without a bound address this opens an IPv4 socket; a client that is already open is left as
    // it is.
    if (FSocket == NoSocket)
        Open(AF_INET);
}

// There must be no open socket, since FSocket is overwritten without closing the old one; the
// callers here open only a new or a closed client. Port 0 in the local address lets the system
// choose the source port.
void TUdpClient::Open(int aFamily)
{
    // A bound address decides the family; an unbound socket takes the one asked for.
    TSocketAddress local;
    quint32 address = 0; // INADDR_ANY
    if (FBoundIP.isEmpty()) {
        if (aFamily == AF_INET6) {
            sockaddr_in6 any{};
            any.sin6_family = AF_INET6;
            local = TSocketAddress(&any, sizeof any);
        } else {
            local = IPv4Address(address);
        }
    } else if (ParseDottedQuad(FBoundIP, address)) {
        local = IPv4Address(address);
    } else if (!ParseIPv6(FBoundIP, local)) {
        // A bound address that cannot be read raises the same error as one the system will not
        // bind.
        RaiseBindError();
    }
    const int family = local.IsIPv6() ? AF_INET6 : AF_INET;

    const auto s = ::socket(family, SOCK_DGRAM, 0);
    if (s < 0)
        RaiseLastSocketError();
    // Stored before bind, so that the destructor closes the socket when bind raises.
    FSocket = qintptr(s);
    FFamily = family;
    if (::bind(s, static_cast<const sockaddr*>(local.Data()), socklen_t(local.Size())) != 0)
        RaiseBindError();
    if (FBroadcastEnabled)
        SetBroadcastOption(true);
}

void TUdpClient::SetBroadcastOption(bool aOn)
{
    int value = aOn ? 1 : 0;
    // The decltype is the system's own socket type, SOCKET on Windows and int elsewhere; FSocket
    // holds either as a qintptr.
    if (::setsockopt(decltype(::socket(0, 0, 0))(FSocket), SOL_SOCKET, SO_BROADCAST,
                     reinterpret_cast<const char*>(&value), sizeof value) != 0)
        RaiseLastSocketError();
}

// Tries the forms that need no resolver first. An empty host and a dotted quad give IPv4 whatever
// aFamily says. The port is 0, so callers set it before sending.
TSocketAddress TUdpClient::ResolveHost(const QString& aHost, int aFamily)
{
    const QString host = TrimControl(aHost);
    // No host means the limited broadcast address, 255.255.255.255.
    if (host.isEmpty())
        return IPv4Address(0xFFFFFFFFu);
    if (SameTextAscii(host, QStringLiteral("LOCALHOST"))) {
        if (aFamily == AF_INET6) {
            sockaddr_in6 loopback{};
            loopback.sin6_family = AF_INET6;
            loopback.sin6_addr = in6addr_loopback;
            return TSocketAddress(&loopback, sizeof loopback);
        }
        return IPv4Address(0x7F000001u);
    }
    quint32 address = 0;
    if (ParseDottedQuad(host, address))
        return IPv4Address(address);

    const THostLookup lookup = LookUpHost(host, aFamily, TSocketKind::Datagram);
    if (lookup.Addresses.isEmpty())
        RaiseSocketError(lookup.Error, lookup.ErrorText);
    // As before IPv6 existed here: the first IPv4 answer when there is one.
    for (const TSocketAddress& a : lookup.Addresses)
        if (a.Family() == AF_INET)
            return a;
    return lookup.Addresses.first();
}

void TUdpClient::Broadcast(const QByteArray& aData, quint16 aPort, const QString& aHost)
{
    if (FSocket == NoSocket)
        SetActive(true);
    // A bound socket cannot change its family, so only addresses of that family are looked up; an
    // unbound one takes either.
    TSocketAddress to = ResolveHost(aHost, FBoundIP.isEmpty() ? AF_UNSPEC : FFamily);
    // An unbound socket follows the destination's family.
    if (FBoundIP.isEmpty() && to.IsIPv6() != (FFamily == AF_INET6)) {
        // The old socket has to be closed first, as Open does not do it. The new one gets another
        // source port.
        SetActive(false);
        Open(to.IsIPv6() ? AF_INET6 : AF_INET);
    }
    to.SetPort(aPort);
    SetBroadcastOption(true);
    const qint64 sent = SendDatagram(aData, to);
    // Back to what the client was set to, because the option was forced on for this one datagram.
    SetBroadcastOption(FBroadcastEnabled);
    if (sent < aData.size())
        throw ESocketError(ShortSendText());
}

// Needs an open socket and an address that already carries its port; unlike Broadcast it neither
// opens, resolves nor touches the broadcast option.
void TUdpClient::Send(const QByteArray& aData, const TSocketAddress& aTo)
{
    if (SendDatagram(aData, aTo) < aData.size())
        throw ESocketError(ShortSendText());
}

qint64 TUdpClient::SendDatagram(const QByteArray& aData, const TSocketAddress& aTo)
{
    const auto s = decltype(::socket(0, 0, 0))(FSocket);
    if (aTo.IsIPv6() && aTo.IsMulticast() && aTo.ScopeId() != 0) {
        // The scope names the interface a link-local group is reached through.
        const unsigned int index = aTo.ScopeId();
        // The choice stays on the socket until the next scoped group sets another, so it is made
        // again before each such datagram.
        if (::setsockopt(s, IPPROTO_IPV6, IPV6_MULTICAST_IF, reinterpret_cast<const char*>(&index), sizeof index) != 0)
            RaiseLastSocketError();
    }
    const auto sent = ::sendto(s, aData.constData(), int(aData.size()), 0, static_cast<const sockaddr*>(aTo.Data()),
                               socklen_t(aTo.Size()));
    if (sent < 0)
        RaiseLastSocketError();
    return qint64(sent);
}

TUdpBatch::~TUdpBatch() = default;

TUdpClient& TUdpBatch::Client(const QString& aBoundIP, int aFamily)
{
    // Creates an empty entry when there is none. The client itself lives behind the unique_ptr and
    // does not move when the map changes, which matters because FWaiting keeps plain pointers to
    // it.
    std::unique_ptr<TUdpClient>& client = FClients[{aBoundIP, aFamily}];
    if (!client) {
        auto opened = std::make_unique<TUdpClient>();
        opened->SetBoundIP(aBoundIP);
        // Set before opening, so that Open switches the option on once and each send is spared the
        // switching Broadcast does.
        opened->SetBroadcastEnabled(true);
        // A failed bind leaves nothing behind: the next send tries again, as
        // a send of its own would.
        try {
            if (aBoundIP.isEmpty())
                opened->Open(aFamily);
            else
                opened->SetActive(true);
        } catch (...) {
            // Takes away the empty entry made above; the reference client is dead from here on.
            FClients.erase({aBoundIP, aFamily});
            throw;
        }
        client = std::move(opened);
    }
    return *client;
}

TSocketAddress TUdpBatch::Resolve(const QString& aHost, int aFamily)
{
    // One table for each kind of question, because the same name may resolve differently: 1 for
    // IPv4 only, 2 for IPv6 only, 0 for either. A failed look-up raises before the insert, so it
    // is tried again next time.
    QHash<QString, TSocketAddress>& known = FResolved[aFamily == AF_INET ? 1 : aFamily == AF_INET6 ? 2 : 0];
    const auto found = known.constFind(aHost);
    if (found != known.cend())
        return *found;
    const TSocketAddress resolved = TUdpClient::ResolveHost(aHost, aFamily);
    known.insert(aHost, resolved);
    return resolved;
}

TUdpClient& TUdpBatch::Prepare(quint16 aPort, const QString& aHost, const QString& aBoundIP, TSocketAddress& aTo)
{
    // The steps and their errors in TUdpClient's order: open, resolve, and
    // for an unbound socket the destination's family.
    TUdpClient* client;
    if (aBoundIP.isEmpty()) {
        // The IPv4 client is opened even if the destination turns out to be IPv6, so a failure to
        // open is raised before one to resolve.
        client = &Client(aBoundIP, AF_INET);
        aTo = Resolve(aHost, AF_UNSPEC);
        if (aTo.IsIPv6())
            client = &Client(aBoundIP, AF_INET6);
    } else {
        // Family 0 in the key stands for "as the bound address decides"; SetActive leaves that to
        // Open.
        client = &Client(aBoundIP, 0);
        aTo = Resolve(aHost, client->Family());
    }
    // Changes only the caller's copy: the remembered address keeps port 0 and serves other ports
    // too.
    aTo.SetPort(aPort);
    return *client;
}

// Sends at once, ahead of anything still waiting from Queue.
void TUdpBatch::Send(const QByteArray& aData, quint16 aPort, const QString& aHost, const QString& aBoundIP)
{
    TSocketAddress to;
    TUdpClient& client = Prepare(aPort, aHost, aBoundIP, to);
    client.Send(aData, to);
}

// True when the datagram waits for Flush, false when it has already been sent. Errors in opening
// or resolving are raised here either way. The index Flush reports counts only the datagrams for
// which this returned true.
bool TUdpBatch::Queue(const QByteArray& aData, quint16 aPort, const QString& aHost, const QString& aBoundIP)
{
    TSocketAddress to;
    TUdpClient& client = Prepare(aPort, aHost, aBoundIP, to);
#ifdef Q_OS_LINUX
    // A link-local group needs its interface set on the socket first.
    if (!(to.IsIPv6() && to.IsMulticast() && to.ScopeId() != 0)) {
        FWaiting.push_back(TWaiting{&client, aData, to});
        return true;
    }
#endif
    client.Send(aData, to);
    return false;
}

void TUdpBatch::Flush(const std::function<void(qsizetype, const QString&)>& aFailed)
{
    // Taken out first, so that anything queued from within aFailed belongs to the next Flush and
    // does not disturb this loop.
    const std::vector<TWaiting> waiting = std::move(FWaiting);
    FWaiting.clear();
#ifdef Q_OS_LINUX
    // Runs for one socket at a time, in order; after a datagram the system
    // refuses, the run goes on with the next one.
    constexpr qsizetype MostAtOnce = 256;
    std::vector<mmsghdr> messages;
    std::vector<iovec> parts;
    for (qsizetype i = 0; i < qsizetype(waiting.size());) {
        // A run ends where the client changes, as sendmmsg serves a single socket: clients A A B A
        // make three runs. 600 datagrams for one client go as 256, 256 and 88 when the system
        // takes them all.
        qsizetype end = i;
        while (end < qsizetype(waiting.size()) && end - i < MostAtOnce &&
               waiting[size_t(end)].Client == waiting[size_t(i)].Client)
            ++end;
        messages.assign(size_t(end - i), mmsghdr{});
        // Both arrays get their full size before the loop, because each header points into parts
        // and growing it would leave those pointers dangling.
        parts.assign(size_t(end - i), iovec{});
        for (qsizetype k = i; k < end; ++k) {
            const TWaiting& w = waiting[size_t(k)];
            iovec& part = parts[size_t(k - i)];
            // iovec has no const pointer, but sending only reads the bytes.
            part.iov_base = const_cast<char*>(w.Data.constData());
            part.iov_len = size_t(w.Data.size());
            msghdr& header = messages[size_t(k - i)].msg_hdr;
            header.msg_name = const_cast<void*>(w.To.Data());
            header.msg_namelen = socklen_t(w.To.Size());
            header.msg_iov = &part;
            header.msg_iovlen = 1;
        }
        // Returns how many datagrams went out, and an error only when the first one failed. If the
        // third of five is refused, this call returns 2, the next one starts at the refused
        // datagram and fails, that one is reported and skipped, and the remaining two follow.
        const int sent = ::sendmmsg(int(waiting[size_t(i)].Client->FSocket), messages.data(), unsigned(end - i), 0);
        if (sent < 0) {
            const int error = errno;
            // Interrupted before anything was sent: the same run is tried again.
            if (error == EINTR)
                continue;
            aFailed(i, SocketErrorText(error, SystemErrorText(error)));
            ++i;
            continue;
        }
        // sent counts datagrams; the bytes of each are in its msg_len.
        for (int k = 0; k < sent; ++k)
            if (messages[size_t(k)].msg_len < unsigned(waiting[size_t(i + k)].Data.size()))
                aFailed(i + k, ShortSendText());
        i += sent;
    }
#else
    // Queue sends at once on these systems and leaves nothing here. Each datagram is caught by
    // itself, so one failure does not stop the rest.
    for (qsizetype i = 0; i < qsizetype(waiting.size()); ++i) {
        try {
            waiting[size_t(i)].Client->Send(waiting[size_t(i)].Data, waiting[size_t(i)].To);
        } catch (const ESocketError& e) {
            aFailed(i, e.Message());
        }
    }
#endif
}
