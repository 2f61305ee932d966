#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// Skips (or fails, under CI) when tinyproxy is missing.
#define REQUIRE_TINYPROXY()                                                                 \
    do {                                                                                    \
        if (Tinyproxy::program().isEmpty()) {                                               \
            if (qgetenv("CI") == "true")                                                    \
                QFAIL("tinyproxy is not installed (scripts/install-packages installs it)"); \
            QSKIP("tinyproxy is not installed");                                            \
        }                                                                                   \
    } while (false)

// tinyproxy on a loopback port, with Basic authentication (user lunouser, password
// s3cretpass), for as long as the object lives. It tunnels CONNECT to any port.
class Tinyproxy {
public:
    static constexpr const char* user = "lunouser";
    static constexpr const char* password = "s3cretpass";

    // Its configuration goes into `dir`.
    explicit Tinyproxy(const QString& dir);
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    // Where tinyproxy is installed; empty if it is not.
    static QString program();

    // The port it listens on; 0 when it did not start (error() says why).
    unsigned short port() const { return m_port; }
    const QByteArray& error() const { return m_error; }

private:
    QProcess m_process;
    unsigned short m_port = 0;
    QByteArray m_error;
};
