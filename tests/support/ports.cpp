/*
 * Gets loopback ports by binding a socket to port 0 and reading back the port given: freePort
 * closes the socket at once, leaving the port free but unheld, while ClosedPort keeps its bound
 * socket until destroyed.
 */
#include "tests/support/ports.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A TCP socket bound to 127.0.0.1 on a port the system picks; its port goes to `port`.
int boundLoopbackSocket(unsigned short& port)
{
    // SOCK_CLOEXEC keeps the held socket out of programs the test starts.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("no loopback port to take");
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

unsigned short freePort()
{
    unsigned short port = 0;
    ::close(boundLoopbackSocket(port));
    return port;
}

ClosedPort::ClosedPort()
    : m_fd(boundLoopbackSocket(m_port))
{}

ClosedPort::~ClosedPort() { ::close(m_fd); }
