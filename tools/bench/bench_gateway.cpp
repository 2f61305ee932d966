// gateway: a mailing's requests (a send and a balance per contact) against nginx on
// loopback, by our client and, for comparison, by one curl process over one connection.
// gateway-proxy: the same requests by our client through the gateway simulator reached
// as a proxy, as the demo reaches it; it keeps connections open.
// gateway-https: the requests of `gateway` over HTTPS to the same nginx, on one kept-alive
// TLS connection, with a certificate made for the run.

#include "base/codepage.h"
#include "mailing/gatewayclient.h"
#include "tests/support/ports.h"
#include "tests/support/testcertificates.h"
#include "tools/bench/bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kContacts = 2000;
constexpr int kRuns = 5;

// With a certificate the server speaks HTTPS.
QByteArray nginxConfig(const QString& dir, unsigned short port, const TestCertificates::Pair& tls = {})
{
    const QByteArray d = dir.toUtf8();
    const QByteArray listen = tls.cert.isEmpty() ? QByteArray(";\n")
                                                 : " ssl;\n    ssl_protocols TLSv1.2 TLSv1.3;\n    ssl_certificate "
            + tls.cert.toUtf8() + ";\n    ssl_certificate_key " + tls.key.toUtf8() + ";\n";
    return "worker_processes 1;\n"
           "master_process off;\n"
           "pid " + d + "/nginx.pid;\n"
           "error_log " + d + "/error.log error;\n"
           "events { worker_connections 64; }\n"
           "http {\n"
           "  access_log off;\n"
           "  client_body_temp_path " + d + "/body;\n"
           "  keepalive_timeout 60s;\n"
           "  keepalive_requests 1000000;\n"
           "  default_type text/html;\n"
           "  server {\n"
           "    listen 127.0.0.1:" + QByteArray::number(port) + listen +
           "    location = /send_mobile.php { return 200 \"Сообщение успешно отправлено\"; }\n"
           "    location = /getbalance.php { return 200 \"1000.00\"; }\n"
           "  }\n"
           "}\n";
}

// nginx on a free loopback port with the configuration above, for as long as it lives.
class Nginx {
public:
    Nginx(const QString& dir, const TestCertificates::Pair& tls)
        : m_port(freePort())
    {
        const QString nginx = QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/bin"});
        if (nginx.isEmpty()) {
            std::printf("bench gateway skipped: nginx is not installed\n");
            return;
        }
        QFile conf(dir + QStringLiteral("/nginx.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        conf.write(nginxConfig(dir, m_port, tls));
        conf.close();
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(nginx, {"-p", dir, "-c", conf.fileName(), "-g", "daemon off;"});
        m_started = m_server.waitForStarted(5000) && bench::waitListening(m_port);
    }
    ~Nginx()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
    bool started() const { return m_started; }
    unsigned short port() const { return m_port; }

private:
    unsigned short m_port;
    QProcess m_server;
    bool m_started = false;
};

// A mailing's requests for every contact; false if a send was not judged as sent.
bool mailing(GatewayClient& client)
{
    const QString key = QStringLiteral("demo");
    const QByteArray content = ValueEncode(codepage::fromUnicode(QStringLiteral("Hello from the bench")));
    bool allSent = true;
    for (int i = 0; i < kContacts; ++i) {
        const GatewayAnswer sent = client.SendMessage(key, "Bench", "+79001234567", content, 1);
        allSent = allSent && JudgeSendAnswer(sent.text) == ContactOutcome::Sent;
        client.RequestBalance(key);
    }
    return allSent;
}

void run()
{
    QTemporaryDir dir;
    const Nginx server(dir.path(), {});
    if (!server.started())
        return;
    const unsigned short port = server.port();

    const QByteArray content = ValueEncode(codepage::fromUnicode(QStringLiteral("Hello from the bench")));
    bool allSent = true;
    const double ours = bench::medianMs(kRuns, nullptr, [&] {
        GatewayClient client({"127.0.0.1", port});
        allSent = mailing(client) && allSent;
    });
    if (!allSent)
        std::printf("bench gateway: some answers were not judged as sent\n");
    bench::report("gateway", kContacts, ours);

    const QString curl = QStandardPaths::findExecutable("curl");
    if (!curl.isEmpty()) {
        // All URLs in one config file: curl reads a long command line far slower.
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
        QFile urls(dir.filePath("curl.conf"));
        if (!urls.open(QIODevice::WriteOnly))
            return;
        for (int i = 0; i < kContacts; ++i) {
            urls.write("url = \"" + origin.toLatin1()
                       + "/send_mobile.php?Key=demo&Sender=Bench&Recipient=%2B79001234567&Content=" + content
                       + "&MesType=1&Delay=\"\n");
            urls.write("url = \"" + origin.toLatin1() + "/getbalance.php?key=demo\"\n");
        }
        urls.close();
        const double theirs = bench::medianMs(kRuns, nullptr, [&] {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(curl, {"-s", "-K", urls.fileName()});
            process.waitForFinished(-1);
        });
        bench::report("gateway-curl", kContacts, theirs);
    }
}

void runProxy()
{
    // The simulator's record of messages goes nowhere: nothing here reads it.
    const unsigned short port = freePort();
    QProcess simulator;
    simulator.setStandardOutputFile(QProcess::nullDevice());
    simulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/lunopochta-gateway"),
                    {QStringLiteral("--port"), QString::number(port)});
    if (!simulator.waitForStarted(5000) || !bench::waitListening(port)) {
        std::fprintf(stderr, "bench gateway-proxy: the gateway simulator did not start\n");
        return;
    }
    bool allSent = true;
    const double ms = bench::medianMs(kRuns, nullptr, [&] {
        GatewayClient client;
        client.setProxy({QStringLiteral("127.0.0.1"), port, {}, {}});
        allSent = mailing(client) && allSent;
    });
    if (!allSent)
        std::printf("bench gateway-proxy: some answers were not judged as sent\n");
    bench::report("gateway-proxy", kContacts, ms);
    simulator.kill();
    simulator.waitForFinished(5000);
}

void runHttps()
{
    QTemporaryDir dir;
    const TestCertificates certificates(dir.path());
    if (!certificates.error().isEmpty()) {
        std::fprintf(stderr, "bench gateway-https: %s\n", qPrintable(certificates.error()));
        return;
    }
    const Nginx server(dir.path(), certificates.localhost());
    if (!server.started())
        return;
    const unsigned short port = server.port();

    GatewayAddress address("localhost", port, true);
    address.testCaFile = certificates.caFile().toStdString();
    bool allSent = true;
    const double ms = bench::medianMs(kRuns, nullptr, [&] {
        GatewayClient client(address);
        allSent = mailing(client) && allSent;
    });
    if (!allSent)
        std::printf("bench gateway-https: some answers were not judged as sent\n");
    bench::report("gateway-https", kContacts, ms);
}

static bench::Register r("gateway", 40, run);
static bench::Register rh("gateway-https", 42, runHttps);
static bench::Register rp("gateway-proxy", 41, runProxy);

}  // namespace
