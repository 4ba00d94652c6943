/*
 * Binds a loopback UDP socket to port 0 so the kernel picks a port, then reads back which port it
 * chose. The socket closes on return, so the port is only known to be free at the moment of the
 * call. Any failure returns 0.
 */
#include "support/udp_port.h"

#include "base/file_descriptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace selvio::test {

int freeUdpPort() {
    const FileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0: the kernel picks one that is free now.
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return 0;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace selvio::test
