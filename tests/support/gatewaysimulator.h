#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The gateway simulator (lunopochta-gateway) on a loopback port it picks itself, for
// tests and the bench; stopped with the object.
class GatewaySimulator {
public:
    // `options` follow "--port 0". Without `logFile`, what the simulator prints after its
    // first line is kept for printed() and messages(). With it, that goes to the file: a
    // caller that blocks on the gateway for thousands of messages reads no pipe, and a
    // full pipe would stop the simulator.
    explicit GatewaySimulator(const QStringList& options = {}, const QString& logFile = {});
    ~GatewaySimulator();
    GatewaySimulator(const GatewaySimulator&) = delete;
    GatewaySimulator& operator=(const GatewaySimulator&) = delete;

    // The port it listens on; 0 when it did not start or did not name its port.
    unsigned short port() const { return m_port; }

    // Everything printed after the first line so far (nothing with a log file).
    QByteArray printed();
    // The lines "message recipient=... sender=... type=... text=..." so far.
    QStringList messages();

    // Lets go the answer held by --hold-send.
    void release();

    void stop();

    // The port named by the first line, "listening on 127.0.0.1:<port>\n"; 0 for any
    // other line.
    static unsigned short portOfFirstLine(const QByteArray& line);

private:
    QByteArray readFirstLine(const QString& logFile);

    QProcess m_process;
    QByteArray m_printed;
    unsigned short m_port = 0;
};
