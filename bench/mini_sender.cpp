// The reference for a silent wake: the smallest compiled sender there is.
// mini_sender PORT MAC12HEX -> one 102-byte packet to 127.0.0.1:PORT.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // The loop below reads argv[2] up to index 11, so the length is checked first. A wrong call
    // ends with 2, a failed send with 1.
    if (argc != 3 || std::strlen(argv[2]) != 12)
        return 2;
    unsigned char mac[6];
    for (int i = 0; i < 6; ++i) {
        // The zero ends the two digits as a string for strtoul: "1A" gives 26.
        char pair[3] = {argv[2][2 * i], argv[2][2 * i + 1], 0};
        mac[i] = static_cast<unsigned char>(std::strtoul(pair, nullptr, 16));
    }
    unsigned char packet[102];
    std::memset(packet, 0xFF, 6);
    // The copies follow the six 0xFF bytes: r = 0 starts at 6, r = 15 at 96, ending at byte 101.
    for (int r = 0; r < 16; ++r)
        std::memcpy(packet + 6 + 6 * r, mac, 6);
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(std::atoi(argv[1])));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::sendto(s, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 102;
    ::close(s);
    return ok ? 0 : 1;
}
