#pragma once

// The gateway simulator (tools/gateway) on a free loopback port, for the tests that run
// whole mailings against it.

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class GatewaySimulator {
public:
    // `program` is the simulator's executable; `options` come after "--port 0".
    explicit GatewaySimulator(const QString& program, const QStringList& options = {})
    {
        m_process.start(program, QStringList{"--port", "0"} + options);
        if (!m_process.waitForStarted(5000))
            return;
        QByteArray first;
        while (!first.contains('\n') && m_process.waitForReadyRead(5000))
            first += m_process.readAllStandardOutput();
        const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)\\n"))
                               .match(QString::fromUtf8(first));
        if (match.hasMatch()) {
            port = match.captured(1).toInt();
            m_pending = first.mid(match.capturedEnd());
        }
    }
    ~GatewaySimulator()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    GatewaySimulator(const GatewaySimulator&) = delete;
    GatewaySimulator& operator=(const GatewaySimulator&) = delete;

    // The lines "message recipient=... sender=... type=... text=..." so far.
    QStringList messages()
    {
        m_pending += m_process.readAllStandardOutput();
        while (m_pending.contains('\n')) {
            const qsizetype end = m_pending.indexOf('\n');
            m_messages.append(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
        return m_messages;
    }

    // Lets go the answer held by --hold-send.
    void release()
    {
        m_process.write("\n");
        m_process.waitForBytesWritten(5000);
    }

    int port = 0;

private:
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_messages;
};

// A port on the loopback interface where nothing listens.
inline int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}
