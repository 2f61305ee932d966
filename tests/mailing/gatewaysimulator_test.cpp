// The gateway client against the lunopochta-gateway simulator, straight and through a
// real HTTP proxy (tinyproxy) with Basic authentication.

#include "tests/support/gatewaysimulator.h"
#include "base/codepage.h"
#include "mailing/gatewayclient.h"
#include "tests/support/tinyproxy.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

QByteArray latin(const QString& text) { return ValueEncode(codepage::fromUnicode(text)); }

}  // namespace

class GatewaySimulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendsAndBalance()
    {
        GatewaySimulator sim({"--key", "Ключ 1"});
        QVERIFY(sim.port() != 0);
        GatewayClient client({"127.0.0.1", sim.port()});

        const QString key = QStringLiteral("Ключ 1");
        QCOMPARE(client.RequestBalance(key).text, QStringLiteral("1000.00"));
        QCOMPARE(JudgeSendAnswer(client.SendMessage(key, "Shop", "+7 900 123", latin("Hello, world! 100%"), 1).text),
                 ContactOutcome::Sent);
        QCOMPARE(JudgeSendAnswer(client.SendMessage(key, "Shop", "+7900", FormEncode("Привет, мир\nПока"), 4).text),
                 ContactOutcome::Sent);
        QCOMPARE(client.RequestBalance(key).text, QStringLiteral("998.00"));

        QTRY_VERIFY(
            sim.printed().contains("message recipient=+7 900 123 sender=Shop type=1 text=Hello, world! 100%\n"));
        QTRY_VERIFY(sim.printed().contains(
            QString("message recipient=+7900 sender=Shop type=4 text=Привет, мир\\nПока\n").toUtf8()));

        // Refusals in the simulator's own words, which the client judges as such.
        QCOMPARE(JudgeSendAnswer(client.SendMessage("demo", "Shop", "+7900", "x", 1).text), ContactOutcome::Refused);
        QCOMPARE(JudgeSendAnswer(client.SendMessage(key, "Shop", "", "x", 1).text), ContactOutcome::Refused);
        QVERIFY(!client.RequestBalance("demo").text.isEmpty());

        // Many requests in a row over the kept-alive connection.
        for (int i = 0; i < 200; ++i)
            QCOMPARE(JudgeSendAnswer(client.SendMessage(key, "Shop", "+7900", "x", 1).text), ContactOutcome::Sent);
        QCOMPARE(client.RequestBalance(key).text, QStringLiteral("798.00"));
    }

    // The simulator reached as a proxy, as in the demo: it keeps connections and says so.
    // The first balance request on a kept connection proves it; until then every send
    // takes a new connection, afterwards they all stay on one.
    void keepingProxy_sendsReuseTheConnectionOnceProven()
    {
        GatewaySimulator sim({"--log-connections"});
        QVERIFY(sim.port() != 0);
        GatewayClient client(GatewayAddress{"sms.example.ru", 80});
        client.setProxy({QStringLiteral("127.0.0.1"), sim.port(), {}, {}});

        QCOMPARE(JudgeSendAnswer(client.SendMessage("demo", "Shop", "+7901", "x", 1).text), ContactOutcome::Sent);
        QCOMPARE(JudgeSendAnswer(client.SendMessage("demo", "Shop", "+7902", "x", 1).text), ContactOutcome::Sent);
        QCOMPARE(client.RequestBalance("demo").text, QStringLiteral("998.00"));
        for (int i = 3; i <= 20; ++i) {
            QCOMPARE(JudgeSendAnswer(client.SendMessage("demo", "Shop", "+79" + QString::number(i), "x", 1).text),
                     ContactOutcome::Sent);
            QCOMPARE(client.RequestBalance("demo").text, QString::number(1000 - i) + ".00");
        }
        QTRY_COMPARE(sim.printed().count("message "), 20);
        QCOMPARE(sim.printed().count("connection "), 2);
    }

    // A proxy that closes silently after every answer (and even says keep-alive): no send
    // is lost or written twice, every balance request gets its answer.
    void silentlyClosingProxy_eachContactSentOnce()
    {
        GatewaySimulator sim({"--close-after-answer", "--log-connections"});
        QVERIFY(sim.port() != 0);
        GatewayClient client(GatewayAddress{"sms.example.ru", 80});
        client.setProxy({QStringLiteral("127.0.0.1"), sim.port(), {}, {}});

        constexpr int contacts = 30;
        for (int i = 1; i <= contacts; ++i) {
            const QString recipient = "+79" + QString::number(i);
            QCOMPARE(JudgeSendAnswer(client.SendMessage("demo", "Shop", recipient, "x", 1).text), ContactOutcome::Sent);
            QCOMPARE(client.RequestBalance("demo").text, QString::number(1000 - i) + ".00");
        }
        QTRY_COMPARE(sim.printed().count("message "), contacts);
        for (int i = 1; i <= contacts; ++i)
            QCOMPARE(sim.printed().count("message recipient=+79" + QByteArray::number(i) + " sender"), 1);
        // A connection for every request: the send's is never reused, and the first
        // balance request, on the send's closed connection or not, finishes on a new one.
        QCOMPARE(sim.printed().count("connection "), 2 * contacts);
    }

    // The faults a mailing over several connections is tried against: a connection
    // beyond the limit is closed unanswered; every N-th send is taken and then left
    // without an answer; each says so in the log.
    void faultOptions_failTheRequestAndSaySo()
    {
        GatewaySimulator limited({"--max-connections", "1"});
        QVERIFY(limited.port() != 0);
        GatewayClient first(GatewayAddress{"127.0.0.1", limited.port()});
        GatewayClient second(GatewayAddress{"127.0.0.1", limited.port()});
        QCOMPARE(first.RequestBalance("demo").text, QStringLiteral("1000.00"));  // its connection stays open
        QVERIFY_THROWS_EXCEPTION(GatewayError, second.SendMessage("demo", "Shop", "+7901", "x", 1));
        QCOMPARE(JudgeSendAnswer(first.SendMessage("demo", "Shop", "+7902", "x", 1).text), ContactOutcome::Sent);
        QTRY_VERIFY(limited.printed().contains("turned away 2\n"));
        QCOMPARE(limited.messages(), QStringList{"message recipient=+7902 sender=Shop type=1 text=x"});

        GatewaySimulator dropping({"--drop-after-send", "2", "--refuse-every", "3"});
        QVERIFY(dropping.port() != 0);
        GatewayClient client(GatewayAddress{"127.0.0.1", dropping.port()});
        QCOMPARE(JudgeSendAnswer(client.SendMessage("demo", "Shop", "+7901", "x", 1).text), ContactOutcome::Sent);
        QVERIFY_THROWS_EXCEPTION(GatewayError, client.SendMessage("demo", "Shop", "+7902", "x", 1));
        QCOMPARE(JudgeSendAnswer(client.SendMessage("demo", "Shop", "+7903", "x", 1).text), ContactOutcome::Refused);
        QCOMPARE(client.RequestBalance("demo").text, QStringLiteral("998.00"));  // both taken are paid for
        QTRY_VERIFY(dropping.printed().contains("refused recipient=+7903\n"));
        QCOMPARE(dropping.printed(),
                 QByteArray("message recipient=+7901 sender=Shop type=1 text=x\n"
                            "message recipient=+7902 sender=Shop type=1 text=x\n"
                            "unanswered recipient=+7902\n"
                            "refused recipient=+7903\n"));
    }

    // As web servers do: an HTTP/1.1 answer says it keeps the connection; one to an
    // HTTP/1.0 request that asks nothing closes it.
    void simulatorSaysKeepAlive_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("connection");

        QTest::newRow("http/1.1") << QByteArray("HTTP/1.1") << QByteArray("\r\nConnection: keep-alive\r\n");
        QTest::newRow("http/1.0") << QByteArray("HTTP/1.0") << QByteArray();
    }
    void simulatorSaysKeepAlive()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, connection);
        GatewaySimulator sim;
        QVERIFY(sim.port() != 0);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, sim.port());
        QVERIFY(socket.waitForConnected(30000));
        socket.write("GET /getbalance.php?key=demo " + version + "\r\nHost: x\r\n\r\n");
        QByteArray answer;
        while (!answer.endsWith("1000.00") && socket.waitForReadyRead(30000))
            answer += socket.readAll();
        QVERIFY2(answer.endsWith("1000.00"), answer.constData());
        if (connection.isEmpty())
            QVERIFY2(!answer.contains("keep-alive"), answer.constData());
        else
            QVERIFY2(answer.contains(connection), answer.constData());
    }

    void faults_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("readTimeoutMs");     // far beyond any stall of this machine, but in the last row
        QTest::addColumn<QStringList>("outcomes");  // of the sends in turn

        QTest::newRow("refuse every 2nd")
            << QStringList{"--refuse-every", "2"} << 60000 << QStringList{"sent", "refused", "sent", "refused"};
        QTest::newRow("not utf-8") << QStringList{"--garbage"} << 60000 << QStringList{"no answer", "no answer"};
        QTest::newRow("close every 2nd") << QStringList{"--close-every", "2"} << 60000
                                         << QStringList{"sent", "error", "sent", "error", "sent"};
        // Held far beyond the client's read time-out, so that no stall of this machine can
        // let an answer in first.
        QTest::newRow("slower than the time-out")
            << QStringList{"--delay-ms", "3600000"} << 150 << QStringList{"error", "error"};
    }
    void faults()
    {
        QFETCH(QStringList, options);
        QFETCH(int, readTimeoutMs);
        QFETCH(QStringList, outcomes);
        GatewaySimulator sim(options);
        QVERIFY(sim.port() != 0);
        GatewayClient client({"127.0.0.1", sim.port()});
        client.setTimeouts(60s, std::chrono::milliseconds(readTimeoutMs));

        QStringList got;
        for (int i = 0; i < outcomes.size(); ++i) {
            try {
                switch (JudgeSendAnswer(client.SendMessage("demo", "Shop", "+7900", "Hi", 1).text)) {
                case ContactOutcome::Sent: got << "sent"; break;
                case ContactOutcome::Refused: got << "refused"; break;
                case ContactOutcome::NoAnswer: got << "no answer"; break;
                default: got << "?"; break;
                }
            } catch (const GatewayError&) {
                got << "error";
            }
        }
        QCOMPARE(got, outcomes);
    }

    void throughTinyproxy_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("admitted");

        QTest::newRow("right credentials") << "lunouser"
                                           << "s3cretpass" << true;
        QTest::newRow("wrong password") << "lunouser"
                                        << "wrong" << false;
        QTest::newRow("no user") << ""
                                 << "" << false;
    }
    void throughTinyproxy()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, admitted);

        if (Tinyproxy::program().isEmpty()) {
            if (qgetenv("CI") == "true")
                QFAIL("tinyproxy is not installed (scripts/install-packages installs it)");
            QSKIP("tinyproxy is not installed");
        }

        GatewaySimulator sim;
        QVERIFY(sim.port() != 0);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Tinyproxy proxy(dir.path());
        QVERIFY2(proxy.port() != 0, proxy.error().constData());
        const unsigned short proxyPort = proxy.port();

        GatewayClient client({"127.0.0.1", sim.port()});
        client.setProxy({QStringLiteral("127.0.0.1"), proxyPort, user, password});
        if (!admitted) {
            QVERIFY_THROWS_EXCEPTION(GatewayError, client.SendMessage("demo", "Shop", "+7900", "Hi", 1));
            QVERIFY_THROWS_EXCEPTION(GatewayError, client.RequestBalance("demo"));
            QCOMPARE(sim.printed().count("message "), 0);
            return;
        }
        // Send and balance straight after each other, as a mailing does them. tinyproxy
        // closes after every answer: each contact gets its message once all the same.
        for (int i = 1; i <= 10; ++i) {
            QCOMPARE(JudgeSendAnswer(
                         client.SendMessage("demo", "Shop", "+790" + QString::number(i), latin("Hi there"), 1).text),
                     ContactOutcome::Sent);
            QCOMPARE(client.RequestBalance("demo").text, QString::number(1000 - i) + ".00");
        }
        QTRY_COMPARE(sim.printed().count("message "), 10);
        for (int i = 1; i <= 10; ++i)
            QCOMPARE(sim.printed().count("message recipient=+790" + QByteArray::number(i)
                                         + " sender=Shop type=1 text=Hi there\n"),
                     1);
    }
};

QTEST_GUILESS_MAIN(GatewaySimulatorTest)
#include "gatewaysimulator_test.moc"
