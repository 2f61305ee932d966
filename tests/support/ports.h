#pragma once

// Loopback ports for tests and the bench.

// A loopback port free at this moment, for a program that cannot be given port 0 (a
// proxy, a web server). Another program may take it before that one does: the caller
// finds out and tries again.
unsigned short freePort();

// A loopback port where nothing listens, held for as long as the object lives: the socket
// is bound but never listens, so a connection to it is refused, and no other program can
// take the port meanwhile and answer instead.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    unsigned short port() const { return m_port; }

private:
    // Before m_fd: the socket's making sets it.
    unsigned short m_port = 0;
    int m_fd = -1;
};
