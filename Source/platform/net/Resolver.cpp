/*
 * Wraps getaddrinfo and getnameinfo, and runs reverse look-ups in the background. Start queues an
 * address and adds a detached worker while there are fewer than the limit; workers take addresses
 * in order, store the names and wake Wait. All of that state sits in one block behind one mutex,
 * held by shared_ptr, so that a worker stuck in the resolver can outlive the TNameLookups that
 * started it.
 */
#include "platform/net/Resolver.h"

#include "platform/text/Catalog.h"

#include <QStringList>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

namespace {

// aSystemError matters only for EAI_SYSTEM, where the resolver's own code says no more than that
// errno holds the reason.
QString ResolverErrorText(int aCode, int aSystemError)
{
#ifdef Q_OS_WIN
    Q_UNUSED(aSystemError);
    if (aCode == WSAHOST_NOT_FOUND)
        return gettext(QStringLiteral("Host nicht gefunden."));
    wchar_t buffer[512];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(aCode), 0,
                                   buffer, DWORD(std::size(buffer)), nullptr);
    return QString::fromWCharArray(buffer, int(n)).trimmed();
#else
    if (aCode == EAI_NONAME || aCode == EAI_NODATA || aCode == EAI_ADDRFAMILY)
        return gettext(QStringLiteral("Host nicht gefunden."));
    if (aCode == EAI_SYSTEM)
        return QString::fromLocal8Bit(std::strerror(aSystemError));
    return QString::fromLocal8Bit(gai_strerror(aCode));
#endif
}

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

THostLookup LookUpHost(const QString& aHost, int aFamily, TSocketKind aKind, bool aNumericOnly)
{
    addrinfo hints{};
    hints.ai_family = aFamily;
    hints.ai_socktype = aKind == TSocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // With this flag a host name fails at once instead of being sent to a name server.
    if (aNumericOnly)
        hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    THostLookup lookup;
    const int rc = ::getaddrinfo(aHost.toUtf8().constData(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        lookup.Error = rc;
        lookup.ErrorText = ResolverErrorText(rc, errno);
        if (found)
            ::freeaddrinfo(found);
        return lookup;
    }
    for (const addrinfo* a = found; a; a = a->ai_next)
        lookup.Addresses.append(TSocketAddress(a->ai_addr, int(a->ai_addrlen)));
    ::freeaddrinfo(found);
    return lookup;
}

QString LookUpName(const TSocketAddress& aAddress)
{
    if (!aAddress.IsValid())
        return QString();
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes a missing name an error; otherwise getnameinfo would hand back the numeric
    // address as if it were a name.
    if (::getnameinfo(static_cast<const sockaddr*>(aAddress.Data()), socklen_t(aAddress.Size()), host, sizeof host,
                      nullptr, 0, NI_NAMEREQD) != 0)
        return QString();
    return QString::fromUtf8(host);
}

struct TNameLookups::TShared
{
    static constexpr int MaxWorkers = 8;

    std::mutex Lock;
    std::condition_variable Done;
    // Addresses and Names run in parallel by index. Next is the first address no worker has taken,
    // Finished counts the names stored, and Lock guards them all.
    QStringList Addresses;
    QStringList Names;
    qsizetype Next = 0;
    qsizetype Finished = 0;
    int Workers = 0;
};

TNameLookups::TNameLookups(int aWaitMs) : FShared(std::make_shared<TShared>()), FWaitMs(aWaitMs) {}

// The threads hold the shared part: a look-up still running ends on its own.
TNameLookups::~TNameLookups() = default;

void TNameLookups::Start(const QString& aAddress)
{
    std::lock_guard<std::mutex> guard(FShared->Lock);
    FShared->Addresses.append(aAddress);
    FShared->Names.append(QString());
    if (FStartedMs < 0)
        FStartedMs = SteadyMs();
    // Counted from the first Start and pushed on by each later one: with FWaitMs 2000 and the last
    // Start 300 ms after the first, Wait gives up at 2300.
    FDeadline = SteadyMs() - FStartedMs + FWaitMs;
    if (FShared->Workers < TShared::MaxWorkers) {
        ++FShared->Workers;
        std::thread(&TNameLookups::Work, FShared).detach();
    }
}

QHash<QString, QString> TNameLookups::Wait(const std::atomic<bool>& aCancelled)
{
    std::unique_lock<std::mutex> guard(FShared->Lock);
    const auto elapsed = [this] { return FStartedMs < 0 ? 0 : SteadyMs() - FStartedMs; };
    // The short wait is for aCancelled, whose change notifies nobody. wait_for releases the lock
    // meanwhile, so workers can store their names.
    while (FShared->Finished < FShared->Addresses.size() && !aCancelled && elapsed() < FDeadline)
        FShared->Done.wait_for(guard, std::chrono::milliseconds(20));
    QHash<QString, QString> names;
    for (qsizetype i = 0; i < FShared->Addresses.size(); ++i)
        names.insert(FShared->Addresses[i], FShared->Names[i]);
    return names;
}

void TNameLookups::Work(std::shared_ptr<TShared> aShared)
{
    for (;;) {
        qsizetype index;
        QString address;
        {
            std::lock_guard<std::mutex> guard(aShared->Lock);
            if (aShared->Next >= aShared->Addresses.size()) {
                // Counted down under the same lock that found the queue empty: Start sees either a
                // worker that will still take its address or a free place for a new one.
                --aShared->Workers;
                return;
            }
            index = aShared->Next++;
            address = aShared->Addresses[index];
        }
        // Runs without the lock, since the resolver may block for seconds and would hold up the
        // other workers, Start and Wait.
        const QString name = LookUpName(TSocketAddress::FromNumeric(address));
        std::lock_guard<std::mutex> guard(aShared->Lock);
        aShared->Names[index] = name;
        ++aShared->Finished;
        aShared->Done.notify_all();
    }
}
