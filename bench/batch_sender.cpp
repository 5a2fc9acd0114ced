// The floor for a batch wake: one socket, then one 102-byte packet per
// machine to 127.0.0.1:PORT. batch_sender PORT COUNT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // Exit status 2 means wrong usage, 1 that at least one send failed, 0 that none did.
    if (argc != 3)
        return 2;
    const int count = std::atoi(argv[2]);
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(std::atoi(argv[1])));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int failed = 0;
    for (int i = 1; i <= count; ++i) {
        // The low 24 bits of i keep the addresses apart: i = 258 gives 00:11:22:00:01:02.
        const unsigned char mac[6] = {0x00,
                                      0x11,
                                      0x22,
                                      static_cast<unsigned char>(i >> 16),
                                      static_cast<unsigned char>(i >> 8),
                                      static_cast<unsigned char>(i)};
        unsigned char packet[102];
        // A Wake-on-LAN magic packet: six 0xFF bytes, then the address 16 times, 6 + 16 * 6 = 102
        // bytes.
        std::memset(packet, 0xFF, 6);
        for (int r = 0; r < 16; ++r)
            std::memcpy(packet + 6 + 6 * r, mac, 6);
        // A failed send is counted and the loop goes on, so the remaining machines still get their
        // packet.
        if (::sendto(s, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 102)
            ++failed;
    }
    ::close(s);
    return failed ? 1 : 0;
}
