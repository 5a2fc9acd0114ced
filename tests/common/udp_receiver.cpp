// udp_receiver ADDRESS PORT COUNT TIMEOUT_MS
// Binds ADDRESS:PORT (an IPv6 ADDRESS such as :: listens for IPv6), prints "ready" once listening, then prints each
// datagram as hex on a line of its own until COUNT have arrived or TIMEOUT_MS pass with none.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: udp_receiver ADDRESS PORT COUNT TIMEOUT_MS\n");
        return 2;
    }
    const bool six = std::strchr(argv[1], ':') != nullptr;
    const int s = ::socket(six ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Room for a thousand datagrams in a burst even when this process is slow
    // to be scheduled; the forced size needs root, which the suite has.
    int buffer = 8 << 20;
    if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const auto port = htons(static_cast<unsigned short>(std::atoi(argv[2])));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = port;
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_port = port;
    const bool parsed =
        six ? ::inet_pton(AF_INET6, argv[1], &a6.sin6_addr) == 1 : ::inet_pton(AF_INET, argv[1], &a.sin_addr) == 1;
    const int bound = six ? ::bind(s, reinterpret_cast<sockaddr*>(&a6), sizeof a6)
                          : ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (!parsed || bound != 0) {
        std::perror("bind");
        return 2;
    }
    const long count = std::atol(argv[3]);
    const int timeout = std::atoi(argv[4]);
    std::printf("ready\n");
    std::fflush(stdout);
    long received = 0;
    while (received < count) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, timeout) <= 0)
            break;
        unsigned char buffer[2048];
        const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        if (n < 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            std::printf("%02X", buffer[i]);
        std::printf("\n");
        std::fflush(stdout); // watchers read the file while it runs
        ++received;
    }
    ::close(s);
    return 0;
}
