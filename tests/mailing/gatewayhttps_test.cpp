// The gateway over HTTPS: the client against the simulator serving TLS with certificates
// made for the test, straight, through tinyproxy's tunnel and through the simulator
// reached as a proxy; certificates that must be refused; the tunnel's request on the
// wire; a whole mailing run; and the build's default address, which reaches no one.

#include "base/codepage.h"
#include "mailing/gatewayclient.h"
#include "mailing/mailingrun.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/loopbackpeer.h"
#include "tests/support/testcertificates.h"
#include "tests/support/tinyproxy.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

QByteArray latin(const QString& text) { return ValueEncode(codepage::fromUnicode(text)); }

QStringList tlsOptions(const TestCertificates::Pair& pair) { return {"--tls-cert", pair.cert, "--tls-key", pair.key}; }

QByteArray basicCredentials()
{
    return "Basic " + QByteArray(Tinyproxy::user).append(':').append(Tinyproxy::password).toBase64();
}

// The lines of what the simulator printed that start with `prefix`.
QList<QByteArray> linesStarting(const QByteArray& printed, const QByteArray& prefix)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : printed.split('\n'))
        if (line.startsWith(prefix))
            lines << line;
    return lines;
}

}  // namespace

class GatewayHttpsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestCertificates> m_certs;

    // localhost on the simulator's port, over HTTPS, trusting the test's CA.
    GatewayAddress localhost(unsigned short port) const
    {
        GatewayAddress address("localhost", port, true);
        address.testCaFile = m_certs->caFile().toStdString();
        return address;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_certs = std::make_unique<TestCertificates>(m_dir.path());
        QVERIFY2(m_certs->error().isEmpty(), qPrintable(m_certs->error()));
    }

    // Everything a mailing asks, over one kept-alive TLS connection.
    void direct_everyAnswerOverOneConnection()
    {
        GatewaySimulator sim(tlsOptions(m_certs->localhost()) + QStringList{"--key", "Ключ 1", "--log-connections"});
        QVERIFY(sim.port() != 0);
        GatewayClient client(localhost(sim.port()));

        const QString key = QStringLiteral("Ключ 1");
        QCOMPARE(client.RequestBalance(key).text, QStringLiteral("1000.00"));
        QCOMPARE(JudgeSendAnswer(client.SendMessage(key, "Shop", "+7 900 123", latin("Hello, world! 100%"), 1).text),
                 ContactOutcome::Sent);
        QCOMPARE(JudgeSendAnswer(client.SendMessage(key, "Shop", "+7900", FormEncode("Привет, мир"), 4).text),
                 ContactOutcome::Sent);
        QCOMPARE(JudgeSendAnswer(client.SendMessage("demo", "Shop", "+7900", "x", 1).text), ContactOutcome::Refused);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(JudgeSendAnswer(client.SendMessage(key, "Shop", "+7900", "x", 1).text), ContactOutcome::Sent);
        QCOMPARE(client.RequestBalance(key).text, QStringLiteral("948.00"));

        QTRY_VERIFY(
            sim.printed().contains("message recipient=+7 900 123 sender=Shop type=1 text=Hello, world! 100%\n"));
        QVERIFY(
            sim.printed().contains(QString("message recipient=+7900 sender=Shop type=4 text=Привет, мир\n").toUtf8()));
        QCOMPARE(sim.printed().count("connection "), 1);
    }

    // The host name goes with the handshake (SNI), so that a server of many names shows
    // the right certificate; an address is no name and is not sent as one. The
    // certificate names both.
    void serverName_sentForHostNotForAddress_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("logged");

        QTest::newRow("host name") << "localhost" << QByteArray("tls server-name=localhost\n");
        QTest::newRow("address") << "127.0.0.1" << QByteArray("tls server-name=\n");
    }
    void serverName_sentForHostNotForAddress()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, logged);
        GatewaySimulator sim(tlsOptions(m_certs->localhost()) + QStringList{"--log-requests"});
        QVERIFY(sim.port() != 0);
        GatewayAddress address(host.toStdString(), sim.port(), true);
        address.testCaFile = m_certs->caFile().toStdString();
        GatewayClient client(address);

        QCOMPARE(client.RequestBalance("demo").text, QStringLiteral("1000.00"));
        QTRY_VERIFY(sim.printed().contains("request GET"));
        QVERIFY2(sim.printed().startsWith(logged), sim.printed().constData());
    }

    // A gateway that ends the TLS connection after every answer: each request that is
    // answered took a new connection, and none is written twice. Whether a request meets
    // the connection just closing is up to timing; it then fails, and its message is not
    // sent, by this request or any later one.
    void closingAfterEachAnswer_noRequestWrittenTwice()
    {
        GatewaySimulator sim(tlsOptions(m_certs->localhost()) + QStringList{"--close-after-answer"});
        QVERIFY(sim.port() != 0);
        GatewayClient client(localhost(sim.port()));

        constexpr int contacts = 20;
        QList<bool> sent;
        for (int i = 1; i <= contacts; ++i) {
            try {
                sent << (JudgeSendAnswer(client.SendMessage("demo", "Shop", "+79" + QString::number(i), "x", 1).text)
                         == ContactOutcome::Sent);
            } catch (const GatewayError&) {
                sent << false;
            }
            try {
                client.RequestBalance("demo");
            } catch (const GatewayError&) {}
        }
        QVERIFY(sent.contains(true));
        QTRY_COMPARE(sim.messages().size(), int(sent.count(true)));
        for (int i = 1; i <= contacts; ++i)
            QCOMPARE(sim.printed().count("message recipient=+79" + QByteArray::number(i) + " sender"),
                     sent[i - 1] ? 1 : 0);
    }

    // Refused before a request is written: the simulator takes the connection and sees
    // no request. A server that speaks no TLS is no reason to fall back to plain HTTP.
    void badCertificate_failsWithNothingSent_data()
    {
        QTest::addColumn<QString>("server");  // which certificate; empty: plain HTTP

        QTest::newRow("unknown CA") << "unknown-ca";
        QTest::newRow("another name") << "other-name";
        QTest::newRow("expired") << "expired";
        QTest::newRow("no TLS at all") << "";
    }
    void badCertificate_failsWithNothingSent()
    {
        QFETCH(QString, server);
        QStringList options{"--log-connections", "--log-requests"};
        if (server == "unknown-ca")
            options += tlsOptions(m_certs->unknownCa());
        else if (server == "other-name")
            options += tlsOptions(m_certs->otherName());
        else if (server == "expired")
            options += tlsOptions(m_certs->expired());
        GatewaySimulator sim(options);
        QVERIFY(sim.port() != 0);
        GatewayClient client(localhost(sim.port()));
        client.setTimeouts(30s, 30s);

        QVERIFY_THROWS_EXCEPTION(GatewayError, client.SendMessage("demo", "Shop", "+7900", "Hi", 1));
        QVERIFY_THROWS_EXCEPTION(GatewayError, client.RequestBalance("demo"));
        QTRY_COMPARE(sim.printed().count("connection "), 2);
        QVERIFY2(!sim.printed().contains("request "), sim.printed().constData());
        QVERIFY(!sim.printed().contains("message "));
    }

    // The simulator reached as a proxy answers CONNECT and serves the tunnel itself:
    // the tunnel is asked for with the proxy's credentials, the requests inside it are in
    // origin form and carry none; one tunnel serves them all.
    void throughProxy_connectThenOriginForm()
    {
        GatewaySimulator sim(tlsOptions(m_certs->localhost()) + QStringList{"--log-requests"});
        QVERIFY(sim.port() != 0);
        GatewayClient client(localhost(sim.port()));
        client.setProxy({QStringLiteral("127.0.0.1"), sim.port(), Tinyproxy::user, Tinyproxy::password});

        QCOMPARE(client.RequestBalance("demo").text, QStringLiteral("1000.00"));
        QCOMPARE(JudgeSendAnswer(client.SendMessage("demo", "Shop", "+7900", "Hi", 1).text), ContactOutcome::Sent);
        QCOMPARE(client.RequestBalance("demo").text, QStringLiteral("999.00"));

        const QByteArray port = QByteArray::number(sim.port());
        QTRY_COMPARE(linesStarting(sim.printed(), "request ").size(), 4);
        QCOMPARE(linesStarting(sim.printed(), "request "),
                 (QList<QByteArray>{"request CONNECT localhost:" + port + " proxy-authorization=" + basicCredentials(),
                                    "request GET /getbalance.php?key=demo",
                                    "request GET /send_mobile.php?Key=demo&Sender=Shop&Recipient=%2B7900&Content=Hi"
                                    "&MesType=1&Delay=",
                                    "request GET /getbalance.php?key=demo"}));
    }

    // The tunnel's request as it goes on the wire, and a proxy's refusal (407): the
    // request fails and no TLS follows on that connection.
    void connectRequest_onTheWire_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("authorization");

        QTest::newRow("credentials") << "lunouser"
                                     << "s3cretpass"
                                     << QByteArray("Proxy-Authorization: Basic bHVub3VzZXI6czNjcmV0cGFzcw==\r\n");
        QTest::newRow("empty password") << "lunouser"
                                        << "" << QByteArray("Proxy-Authorization: Basic bHVub3VzZXI6\r\n");
        QTest::newRow("no user") << ""
                                 << "" << QByteArray();
    }
    void connectRequest_onTheWire()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, authorization);
        LoopbackPeer proxy([](LoopbackPeer&, int fd, int) {
            LoopbackPeer::sendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
            return true;
        });
        GatewayClient client(localhost(8443));
        client.setProxy({QStringLiteral("127.0.0.1"), proxy.port(), user, password});

        QVERIFY_THROWS_EXCEPTION(GatewayError, client.RequestBalance("demo"));
        QVERIFY_THROWS_EXCEPTION(GatewayError, client.SendMessage("demo", "Shop", "+7900", "Hi", 1));
        const QByteArray connect =
            "CONNECT localhost:8443 HTTP/1.1\r\nHost: localhost:8443\r\n" + authorization + "\r\n";
        QCOMPARE(proxy.requests(), (QList<QByteArray>{connect, connect}));
    }

    // A peer that takes the connection and never answers the handshake: the request runs
    // into the read time-out instead of waiting for ever.
    void silentServer_handshakeTimesOut()
    {
        LoopbackPeer silent([](LoopbackPeer&, int, int) { return false; });
        GatewayClient client(localhost(silent.port()));
        client.setTimeouts(30s, 200ms);
        QVERIFY_THROWS_EXCEPTION(GatewayError, client.RequestBalance("demo"));
    }

    void throughTinyproxy_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("admitted");

        QTest::newRow("right credentials") << QString::fromLatin1(Tinyproxy::password) << true;
        QTest::newRow("wrong password") << "wrong" << false;
    }
    void throughTinyproxy()
    {
        QFETCH(QString, password);
        QFETCH(bool, admitted);
        REQUIRE_TINYPROXY();
        GatewaySimulator sim(tlsOptions(m_certs->localhost()) + QStringList{"--log-requests"});
        QVERIFY(sim.port() != 0);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Tinyproxy proxy(dir.path());
        QVERIFY2(proxy.port() != 0, proxy.error().constData());

        GatewayClient client(localhost(sim.port()));
        client.setProxy({QStringLiteral("127.0.0.1"), proxy.port(), Tinyproxy::user, password});
        if (!admitted) {
            QVERIFY_THROWS_EXCEPTION(GatewayError, client.SendMessage("demo", "Shop", "+7900", "Hi", 1));
            QVERIFY_THROWS_EXCEPTION(GatewayError, client.RequestBalance("demo"));
            QVERIFY(!sim.printed().contains("request "));
            return;
        }
        for (int i = 1; i <= 10; ++i) {
            QCOMPARE(JudgeSendAnswer(
                         client.SendMessage("demo", "Shop", "+790" + QString::number(i), latin("Hi there"), 1).text),
                     ContactOutcome::Sent);
            QCOMPARE(client.RequestBalance("demo").text, QString::number(1000 - i) + ".00");
        }
        QTRY_COMPARE(sim.messages().size(), 10);
        for (int i = 1; i <= 10; ++i)
            QCOMPARE(sim.printed().count("message recipient=+790" + QByteArray::number(i)
                                         + " sender=Shop type=1 text=Hi there\n"),
                     1);
        // What reached the gateway through the tunnel: requests in origin form, without
        // the proxy's credentials.
        for (const QByteArray& line : linesStarting(sim.printed(), "request "))
            QVERIFY2(line.startsWith("request GET /") && !line.contains("proxy-authorization"), line.constData());
    }

    // A whole mailing run over HTTPS: every ticked row sent, straight and through
    // tinyproxy; with a certificate that fails, every ticked row stays in processing.
    void mailingRun_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("viaTinyproxy");
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<QStringList>("balances");

        QTest::newRow("direct") << "localhost" << false << "S-SS" << QStringList{"999.00", "998.00", "997.00"};
        QTest::newRow("through tinyproxy")
            << "localhost" << true << "S-SS" << QStringList{"999.00", "998.00", "997.00"};
        // A refused certificate: nothing left, and the run ends at once as unreachable.
        QTest::newRow("another name") << "other-name" << false << "N---" << QStringList{};
    }
    void mailingRun()
    {
        QFETCH(QString, server);
        QFETCH(bool, viaTinyproxy);
        QFETCH(QString, statuses);
        QFETCH(QStringList, balances);
        if (viaTinyproxy)
            REQUIRE_TINYPROXY();
        GatewaySimulator sim(tlsOptions(server == "localhost" ? m_certs->localhost() : m_certs->otherName()));
        QVERIFY(sim.port() != 0);
        QTemporaryDir dir;
        std::unique_ptr<Tinyproxy> proxy;
        if (viaTinyproxy) {
            proxy = std::make_unique<Tinyproxy>(dir.path());
            QVERIFY2(proxy->port() != 0, proxy->error().constData());
        }

        MailingRun run;
        run.setGatewayAddress(localhost(sim.port()));
        run.setKey(QStringLiteral("demo"));
        if (proxy)
            run.setProxy({QStringLiteral("127.0.0.1"), proxy->port(), Tinyproxy::user, Tinyproxy::password});
        run.setMessageSource([] {
            return MailingMessage{"Shop", PrepareMessage(QStringLiteral("Привет"), false, false)};
        });
        QString got = QStringLiteral("----");
        QStringList gotBalances;
        connect(&run, &MailingRun::statusChanged, this, [&](int row, ContactOutcome status) {
            got[row] = status == ContactOutcome::Sent ? 'S'
                : status == ContactOutcome::Refused   ? 'R'
                : status == ContactOutcome::NotSent   ? 'N'
                                                      : 'P';
        });
        connect(&run, &MailingRun::balanceChanged, this, [&](const QString& balance) { gotBalances << balance; });

        const MailingVerdict verdict =
            run.run({{0, "79001", true, {}}, {1, "79002", false, {}}, {2, "79003", true, {}}, {3, "79004", true, {}}});

        QCOMPARE(got, statuses);
        QCOMPARE(gotBalances, balances);
        QCOMPARE(verdict.sent, int(statuses.count('S')));
        QTRY_COMPARE(sim.messages().size(), int(statuses.count('S')));
    }

    // The default build's gateway lies under .invalid: without a proxy its name resolves
    // to nothing and no connection is made; through a proxy the proxy gets the request,
    // as the demo's simulator does.
    void defaultAddress_reachesNoOne()
    {
        const GatewayAddress standard = GatewayAddress::standard();
        if (!QByteArray::fromStdString(standard.host).endsWith(".invalid"))
            QSKIP("built for a real gateway (LUNOPOCHTA_GATEWAY_URL)");
        GatewayClient direct;
        try {
            direct.RequestBalance("demo");
            QFAIL("a request to the default address got an answer");
        } catch (const GatewayError& e) {
            QVERIFY2(QByteArray(e.what()).startsWith("cannot resolve " + QByteArray::fromStdString(standard.host)),
                     e.what());
        }

        GatewaySimulator sim({"--log-requests"});
        QVERIFY(sim.port() != 0);
        GatewayClient proxied;
        proxied.setProxy({QStringLiteral("127.0.0.1"), sim.port(), {}, {}});
        QCOMPARE(proxied.RequestBalance("demo").text, QStringLiteral("1000.00"));
        QTRY_VERIFY(sim.printed().contains("request GET " + QByteArray::fromStdString(standard.baseUrl())
                                           + ":80/getbalance.php?key=demo\n"));
    }
};

QTEST_GUILESS_MAIN(GatewayHttpsTest)
#include "gatewayhttps_test.moc"
