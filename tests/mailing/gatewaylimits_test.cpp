// The gateway client against peers that try to swell or hold its requests: floods of
// cookies, endless "100 Continue" answers, an answer dripped a byte at a time.

#include "mailing/gatewayclient.h"
#include "tests/support/loopbackpeer.h"

#include <QTest>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The cookies of a request's Cookie line, in order; empty when it has none.
QList<QByteArray> cookieLine(const QByteArray& request, qsizetype* length = nullptr)
{
    for (const QByteArray& line : request.split('\n')) {
        if (!line.startsWith("Cookie: "))
            continue;
        const QByteArray value = line.mid(8).chopped(1);  // without the CR
        if (length)
            *length = value.size();
        return value.split(';');
    }
    return {};
}

QByteArray setCookies(const QByteArray& prefix, int count, int valueSize = 1)
{
    QByteArray headers;
    for (int i = 0; i < count; ++i)
        headers += "Set-Cookie: " + prefix + QByteArray::number(i) + '=' + QByteArray(valueSize, 'v') + "; Path=/\r\n";
    return headers;
}

}  // namespace

class GatewayLimitsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cookieFlood_jarKeepsNewestWithinLimits_data();
    void cookieFlood_jarKeepsNewestWithinLimits();
    void interimAnswers_boundedPerRequest_data();
    void interimAnswers_boundedPerRequest();
    void drippedAnswer_failsAtDeadline_notResent();
};

void GatewayLimitsTest::cookieFlood_jarKeepsNewestWithinLimits_data()
{
    QTest::addColumn<QList<QByteArray>>("answers");  // Set-Cookie headers of the answers before the last request
    QTest::addColumn<QByteArray>("newest");          // must be sent back
    QTest::addColumn<QByteArray>("dropped");         // must not be

    QTest::newRow("1500 new cookies per answer")
        << QList<QByteArray>{setCookies("a", 1500), setCookies("b", 1500), setCookies("c", 1500)}
        << QByteArray("c1499=v") << QByteArray("a0=");
    QTest::newRow("1000 in one answer") << QList<QByteArray>{setCookies("x", 1000)} << QByteArray("x999=v")
                                        << QByteArray("x949=");
    QTest::newRow("oldest first by count") << QList<QByteArray>{"Set-Cookie: old=1; Path=/\r\n", setCookies("n", 60)}
                                           << QByteArray("n59=v") << QByteArray("old=");
    QTest::newRow("oldest first by bytes")
        << QList<QByteArray>{setCookies("big", 30, 200)} << QByteArray("big29=v") << QByteArray("big0=");
    QTest::newRow("one cookie longer than the line")
        << QList<QByteArray>{"Set-Cookie: sid=1; Path=/\r\n", setCookies("huge", 1, 5000)} << QByteArray("sid=1")
        << QByteArray("huge0=");
}

void GatewayLimitsTest::cookieFlood_jarKeepsNewestWithinLimits()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QByteArray, newest);
    QFETCH(QByteArray, dropped);

    LoopbackPeer peer([&](LoopbackPeer&, int fd, int index) {
        const QByteArray headers = index < answers.size() ? answers[index] : QByteArray();
        return LoopbackPeer::sendAll(fd, LoopbackPeer::okAnswer("ok", headers));
    });
    GatewayClient client({"127.0.0.1", peer.port()});
    for (int i = 0; i <= answers.size(); ++i)
        QCOMPARE(client.RequestBalance("k").body, QByteArray("ok"));

    const QList<QByteArray> requests = peer.requests();
    QCOMPARE(requests.size(), answers.size() + 1);
    qsizetype length = 0;
    const QList<QByteArray> sent = cookieLine(requests.last(), &length);
    QVERIFY2(sent.size() <= 50, QByteArray::number(sent.size()));
    QVERIFY2(length <= 4096, QByteArray::number(length));
    QVERIFY(requests.last().contains(newest));
    QVERIFY(!requests.last().contains(dropped));
}

void GatewayLimitsTest::interimAnswers_boundedPerRequest_data()
{
    QTest::addColumn<int>("interim");  // "100 Continue" answers before the real one
    QTest::addColumn<bool>("ok");
    QTest::newRow("ten pass") << 10 << true;
    QTest::newRow("eleven fail") << 11 << false;
    // Each with a cookie; a client without a bound would read them all.
    QTest::newRow("a flood fails") << 2000 << false;
}

void GatewayLimitsTest::interimAnswers_boundedPerRequest()
{
    QFETCH(int, interim);
    QFETCH(bool, ok);

    LoopbackPeer peer([&](LoopbackPeer& self, int fd, int index) {
        if (index == 0) {
            for (int i = 0; i < interim; ++i) {
                const QByteArray cookie = "Set-Cookie: c" + QByteArray::number(i) + "=1\r\n";
                if (self.stopping() || !LoopbackPeer::sendAll(fd, "HTTP/1.1 100 Continue\r\n" + cookie + "\r\n"))
                    return false;
            }
        }
        return LoopbackPeer::sendAll(fd, LoopbackPeer::okAnswer(index == 0 ? "first" : "next"));
    });
    GatewayClient client({"127.0.0.1", peer.port()});
    if (ok)
        QCOMPARE(client.RequestBalance("k").body, QByteArray("first"));
    else
        QVERIFY_THROWS_EXCEPTION(GatewayError, client.RequestBalance("k"));
    // The client goes on, and the failed request was not sent again.
    QCOMPARE(client.RequestBalance("k").body, QByteArray("next"));
    QCOMPARE(peer.requests().size(), 2);
}

void GatewayLimitsTest::drippedAnswer_failsAtDeadline_notResent()
{
    // A byte every 200 ms never lets the read time-out run out; unbounded, the whole
    // answer would come after 30 s and be taken.
    LoopbackPeer peer([](LoopbackPeer& self, int fd, int index) {
        if (index != 0)
            return LoopbackPeer::sendAll(fd, LoopbackPeer::okAnswer("next"));
        const int length = 150;
        if (!LoopbackPeer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n"))
            return false;
        for (int i = 0; i < length; ++i) {
            std::this_thread::sleep_for(200ms);  // the pace of the drip, not a wait for the client
            if (self.stopping() || !LoopbackPeer::sendAll(fd, "x"))
                return false;
        }
        return true;
    });
    GatewayClient client({"127.0.0.1", peer.port()});
    client.setTimeouts(30s, 30s);
    client.setDeadline(1s);
    QVERIFY_THROWS_EXCEPTION(GatewayError, client.SendMessage("k", "s", "r", "c", 1));
    // The peer takes the next connection once it notices the first one gone.
    client.setDeadline(60s);
    QCOMPARE(client.RequestBalance("k").body, QByteArray("next"));
    const QList<QByteArray> requests = peer.requests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests[0].startsWith("GET /send_mobile.php"));
    QVERIFY(requests[1].startsWith("GET /getbalance.php"));
}

QTEST_GUILESS_MAIN(GatewayLimitsTest)
#include "gatewaylimits_test.moc"
