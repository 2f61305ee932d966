#include "tests/support/tinyproxy.h"

#include "tests/support/ports.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <QTest>

namespace {

// The socket inodes listening on 127.0.0.1:port, from the kernel's table.
QList<QByteArray> listeningInodes(unsigned short port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    QList<QByteArray> inodes;
    if (!table.open(QIODevice::ReadOnly))
        return inodes;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A")
            inodes << fields[9];
    }
    return inodes;
}

// Whether the process itself listens on 127.0.0.1:port (and not some other program that
// took the port meanwhile).
bool listensOn(qint64 pid, unsigned short port)
{
    const QList<QByteArray> inodes = listeningInodes(port);
    if (inodes.isEmpty())
        return false;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
        for (const QByteArray& inode : inodes)
            if (target.endsWith(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode))))
                return true;
    }
    return false;
}

}  // namespace

QString Tinyproxy::program() { return QStandardPaths::findExecutable("tinyproxy", {"/usr/bin", "/usr/sbin"}); }

Tinyproxy::Tinyproxy(const QString& dir)
{
    const QString tinyproxy = program();
    if (tinyproxy.isEmpty()) {
        m_error = "tinyproxy is not installed";
        return;
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // tinyproxy takes no port 0: a free port is looked up, and another program may take it
    // before tinyproxy does. Then tinyproxy gives up, and so does this attempt. Without a
    // ConnectPort line tinyproxy tunnels to every port.
    for (int attempt = 0; attempt < 20 && m_port == 0; ++attempt) {
        const unsigned short port = freePort();
        QFile conf(QDir(dir).filePath("tinyproxy.conf"));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = "cannot write " + conf.fileName().toUtf8();
            return;
        }
        conf.write("Port " + QByteArray::number(port)
                   + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
                     "BasicAuth "
                   + user + ' ' + password + "\nLogLevel Warning\n");
        conf.close();
        m_process.start(tinyproxy, {"-d", "-c", conf.fileName()});
        if (!m_process.waitForStarted(30000)) {
            m_error = "tinyproxy did not start";
            return;
        }
        const qint64 pid = m_process.processId();
        const bool settled =
            QTest::qWaitFor([&] { return listensOn(pid, port) || m_process.state() != QProcess::Running; }, 60000);
        if (m_process.state() == QProcess::Running && settled)
            m_port = port;
        else if (m_process.state() != QProcess::Running)
            m_process.waitForFinished(30000);
        else
            break;  // running without listening after a minute
    }
    if (m_port == 0)
        m_error = "tinyproxy did not listen: " + m_process.readAll();
}

Tinyproxy::~Tinyproxy()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}
