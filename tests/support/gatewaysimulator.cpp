#include "tests/support/gatewaysimulator.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

namespace {

// Only guards against a simulator that never starts; a slow machine (or a sanitizer
// build) gets there long before.
constexpr int kStartLimitMs = 120000;

}  // namespace

GatewaySimulator::GatewaySimulator(const QStringList& options, const QString& logFile)
{
    m_process.setProgram(QStringLiteral(LUNOPOCHTA_GATEWAY_BINARY));
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + options);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!logFile.isEmpty())
        m_process.setStandardOutputFile(logFile);
    m_process.start();
    if (!m_process.waitForStarted(kStartLimitMs))
        return;
    m_port = portOfFirstLine(readFirstLine(logFile));
}

GatewaySimulator::~GatewaySimulator() { stop(); }

QByteArray GatewaySimulator::readFirstLine(const QString& logFile)
{
    const QDeadlineTimer deadline(kStartLimitMs);
    if (logFile.isEmpty()) {
        while (!m_printed.contains('\n') && m_process.waitForReadyRead(int(deadline.remainingTime())))
            m_printed += m_process.readAllStandardOutput();
        const qsizetype end = m_printed.indexOf('\n') + 1;
        const QByteArray first = m_printed.left(end);
        m_printed.remove(0, end);
        return first;
    }
    // Nothing signals a write to the file: it is looked at until the line is whole, or
    // the simulator has ended.
    for (;;) {
        QFile output(logFile);
        const QByteArray first = output.open(QIODevice::ReadOnly) ? output.readLine() : QByteArray();
        if (first.endsWith('\n') || deadline.hasExpired())
            return first;
        if (m_process.waitForFinished(10))
            return {};
    }
}

unsigned short GatewaySimulator::portOfFirstLine(const QByteArray& line)
{
    static const QRegularExpression pattern(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d{1,5})\\n$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(line));
    const int port = match.hasMatch() ? match.captured(1).toInt() : 0;
    return port <= 65535 ? static_cast<unsigned short>(port) : 0;
}

QByteArray GatewaySimulator::printed()
{
    m_printed += m_process.readAllStandardOutput();
    return m_printed;
}

QStringList GatewaySimulator::messages()
{
    // Whole lines only: the rest of one may still be on its way.
    const QByteArray all = printed();
    QStringList lines;
    for (const QByteArray& line : all.left(all.lastIndexOf('\n') + 1).split('\n')) {
        if (line.startsWith("message "))
            lines.append(QString::fromUtf8(line));
    }
    return lines;
}

void GatewaySimulator::release()
{
    m_process.write("\n");
    m_process.waitForBytesWritten(5000);
}

void GatewaySimulator::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}
