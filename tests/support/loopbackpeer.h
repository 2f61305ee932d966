#pragma once

// A TCP peer on 127.0.0.1 standing in for the gateway (or a proxy): it takes requests
// (header only, no body) one after the other, over as many connections as the client
// opens, and hands each to a function of the test that writes the answer.

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class LoopbackPeer {
public:
    // Writes the answer to request `index` (0-based, over all connections); returns
    // whether the connection stays open for the next request.
    using Answer = std::function<bool(LoopbackPeer& peer, int fd, int index)>;

    explicit LoopbackPeer(Answer answer)
        : answer_(std::move(answer))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 8) != 0)
            qFatal("the loopback peer cannot listen");
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~LoopbackPeer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    unsigned short port() const { return port_; }
    // Connections accepted, and those the peer has closed again.
    int connections() const { return connections_; }
    int closedConnections() const { return closed_; }
    // Set when the test is over: an answer that goes on and on gives up.
    bool stopping() const { return stopping_; }
    QList<QByteArray> requests() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

    // False when the client has gone.
    static bool sendAll(int fd, const QByteArray& bytes)
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }

    static QByteArray okAnswer(const QByteArray& body, const QByteArray& headers = {})
    {
        return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
            + body;
    }

    // Reads and drops what comes on fd until the client closes it or the test is over: a
    // peer that never answers.
    void readUntilClosed(int fd)
    {
        char sink[256];
        while (waitReadable(fd) && ::recv(fd, sink, sizeof sink, 0) > 0) {}
    }

private:
    bool waitReadable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        while (!stopping_) {
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }

    void run()
    {
        int next = 0;
        while (!stopping_) {
            if (!waitReadable(listener_))
                break;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                break;
            ++connections_;
            QByteArray pending;
            bool open = true;
            while (open) {
                qsizetype end;
                while ((end = pending.indexOf("\r\n\r\n")) < 0) {
                    char chunk[4096];
                    const ssize_t n = waitReadable(fd) ? ::recv(fd, chunk, sizeof chunk, 0) : 0;
                    if (n <= 0) {
                        open = false;
                        break;
                    }
                    pending.append(chunk, n);
                }
                if (!open)
                    break;
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    requests_ << pending.left(end + 4);
                }
                pending.remove(0, end + 4);
                open = answer_(*this, fd, next++);
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            ++closed_;
        }
    }

    Answer answer_;
    int listener_ = -1;
    unsigned short port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> closed_{0};
    mutable std::mutex lock_;
    QList<QByteArray> requests_;
};

// A TCP peer on 127.0.0.1 that accepts every connection and closes it at once, before
// reading a byte: a gateway (or proxy) that turns everyone away.
class ClosingPeer {
public:
    ClosingPeer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 16) != 0)
            qFatal("the closing peer cannot listen");
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            pollfd p{listener_, POLLIN, 0};
            while (!stopping_) {
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0)
                    break;
                ++accepted_;
                ::close(fd);
            }
        });
    }

    ~ClosingPeer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    ClosingPeer(const ClosingPeer&) = delete;
    ClosingPeer& operator=(const ClosingPeer&) = delete;

    unsigned short port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    int listener_ = -1;
    unsigned short port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
};
