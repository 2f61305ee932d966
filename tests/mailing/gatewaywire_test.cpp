// The gateway client against a scripted loopback peer: the exact bytes of each request
// and the client's reading of every kind of answer.

#include "mailing/gatewayclient.h"
#include "tests/support/loopbackpeer.h"
#include "tests/support/ports.h"

#include <QTest>

#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The loopback peer playing one step per request, in the order the requests come.
class ScriptedPeer {
public:
    // One scripted answer; a step built by reply() below sets only `reply` and `closeAfter`, so
    // the `silent` and `flood` steps are made by hand where they are used.
    struct Step {
        QByteArray reply;
        bool closeAfter = false;            // close the connection after the reply
        bool silent = false;                // never answer; wait until the client gives up
        std::function<void(int fd)> flood;  // writes an answer of its own instead of `reply`
    };

    // The lambda turns the peer's int index into std::size_t, so a negative index wraps to a huge
    // value and play() treats it as past the end of the script.
    explicit ScriptedPeer(std::vector<Step> steps)
        : steps_(std::move(steps))
        , peer_([this](LoopbackPeer& peer, int fd, int index) { return play(peer, fd, std::size_t(index)); })
    {}

    unsigned short port() const { return peer_.port(); }
    int connections() const { return peer_.connections(); }
    int closedByPeer() const { return peer_.closedConnections(); }
    // Each element is one request as the peer received it, kept byte for byte, so the tests can
    // compare them whole.
    QList<QByteArray> requests() const { return peer_.requests(); }

private:
    // Plays the step for the index-th request and returns whether to keep serving this connection:
    // false when the script has run out, after a silent step, and after a step marked closeAfter.
    bool play(LoopbackPeer& peer, int fd, std::size_t index) const
    {
        // A request beyond the script gets no answer, and the connection is not kept.
        if (index >= steps_.size())
            return false;
        const Step& step = steps_[index];
        if (step.silent) {
            // Only reads and never writes, so the client sees nothing until its own timeout runs
            // out; the connection then ends from the client's side.
            peer.readUntilClosed(fd);
            return false;
        }
        // A flood step writes its own bytes and must stop by itself once a write fails; `reply` is
        // ignored for it.
        if (step.flood)
            step.flood(fd);
        else
            LoopbackPeer::sendAll(fd, step.reply);
        return !step.closeAfter;
    }

    const std::vector<Step> steps_;
    // If this field were declared before steps_, the peer's thread could call play() while steps_
    // is still unconstructed.
    LoopbackPeer peer_;  // after the steps: its thread plays them from the start
};

QByteArray okAnswer(const QByteArray& body) { return LoopbackPeer::okAnswer(body); }

// Builds a plain step: not silent, no flood, and the connection kept unless closeAfter is set.
ScriptedPeer::Step reply(const QByteArray& bytes, bool closeAfter = false)
{
    ScriptedPeer::Step step;
    step.reply = bytes;
    step.closeAfter = closeAfter;
    return step;
}

// The expected target for the SendMessage call in requestBytes. Key, Sender and Recipient are
// percent-encoded ("de mo+" becomes de%20mo%2B), Content passes through as given ("Hi%20there"
// stays as it is), and Delay is left empty.
const QByteArray kSendTarget =
    "/send_mobile.php?Key=de%20mo%2B&Sender=Shop%26Co&Recipient=%2B7%20900%3D%23%5C&Content=Hi%20there&MesType=3&"
    "Delay=";

}  // namespace

// Needed so Step can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ScriptedPeer::Step)

class GatewayWireTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestBytes_data()
    {
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<unsigned short>("gatewayPort");
        // The proxy rows keep ":80" in the request line, but their Host drops the default port;
        // only the 8080 row keeps the port in both.
        QTest::addColumn<QByteArray>("head");  // request line up to the target, %P = the peer's port
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("auth");  // the Proxy-Authorization line, or nothing

        // Direct row: gatewayPort is unused here, because the client is pointed at the peer's own
        // port, and %P in the host is replaced with that port.
        QTest::newRow("direct") << false << ""
                                << "" << (unsigned short)0 << QByteArray("GET ") << QByteArray("127.0.0.1:%P")
                                << QByteArray();
        QTest::newRow("proxy without user")
            << true << ""
            << "secret" << (unsigned short)80 << QByteArray("GET http://sms.example.ru:80")
            << QByteArray("sms.example.ru") << QByteArray();
        QTest::newRow("proxy with user") << true << "user"
                                         << "pass" << (unsigned short)80 << QByteArray("GET http://sms.example.ru:80")
                                         << QByteArray("sms.example.ru")
                                         << QByteArray("Proxy-Authorization: Basic dXNlcjpwYXNz\r\n");
        QTest::newRow("proxy with empty password")
            << true << "user"
            << "" << (unsigned short)80 << QByteArray("GET http://sms.example.ru:80") << QByteArray("sms.example.ru")
            << QByteArray("Proxy-Authorization: Basic dXNlcjo=\r\n");
        // A password that contains ':' checks that the credentials are encoded as they stand,
        // without splitting or escaping.
        QTest::newRow("proxy, gateway off port 80")
            << true << "u"
            << "p:w" << (unsigned short)8080 << QByteArray("GET http://sms.example.ru:8080")
            << QByteArray("sms.example.ru:8080") << QByteArray("Proxy-Authorization: Basic dTpwOnc=\r\n");
    }
    void requestBytes()
    {
        QFETCH(bool, viaProxy);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(unsigned short, gatewayPort);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, auth);

        // Two steps, one for each request below; both answers keep the connection open.
        ScriptedPeer peer({reply(okAnswer("x")), reply(okAnswer("y"))});
        const QByteArray port = QByteArray::number(peer.port());
        // Through a proxy the client is given the gateway's name and port, and the peer plays the
        // proxy; directly, the peer is the gateway.
        GatewayClient client(viaProxy ? GatewayAddress{"sms.example.ru", gatewayPort}
                                      : GatewayAddress{"127.0.0.1", peer.port()});
        if (viaProxy)
            client.setProxy({QStringLiteral("127.0.0.1"), peer.port(), user, password});

        // The arguments carry space, '+', '&', '=', '#' and a backslash so that each field's
        // escaping shows in kSendTarget.
        QCOMPARE(client.SendMessage("de mo+", "Shop&Co", "+7 900=#\\", "Hi%20there", 3).body, QByteArray("x"));
        QCOMPARE(client.RequestBalance("de mo+").body, QByteArray("y"));

        // replace() edits the fetched copy in place. The headers follow a fixed order: the
        // optional Proxy-Authorization line comes last, and the blank line ends the head.
        const QByteArray headers = "Content-Type: text/html\r\nHost: " + host.replace("%P", port)
            + "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" + auth + "\r\n";
        const QList<QByteArray> requests = peer.requests();
        QCOMPARE(requests.size(), 2);
        // Whole-request comparison: any change in header order, spacing or case fails this test.
        QCOMPARE(requests[0], head + kSendTarget + " HTTP/1.1\r\n" + headers);
        QCOMPARE(requests[1], head + "/getbalance.php?key=de%20mo%2B HTTP/1.1\r\n" + headers);
    }

    void targetPieces()
    {
        // Both answers are empty bodies; only the request lines matter here.
        ScriptedPeer peer({reply(okAnswer("")), reply(okAnswer(""))});
        GatewayClient client({"127.0.0.1", peer.port()});
        // An empty content; a twelve-character sender passes unchanged; Cyrillic and
        // characters that CP1251 lacks; a content that would break the request line.
        client.SendMessage("Ключ", "Sender123456", "№☺", "", 1);
        // CR and LF in the content come out as %0D%0A, so the text cannot start a new header; ':'
        // is left as it is.
        client.SendMessage("k", "s", "r", "a b\r\nX: y", 2);
        const QList<QByteArray> requests = peer.requests();
        QCOMPARE(requests.size(), 2);
        // The character CP1251 lacks comes out as %3F, and the twelve-character sender is not
        // shortened.
        QVERIFY(requests[0].startsWith(
            "GET /send_mobile.php?Key=%CA%EB%FE%F7&Sender=Sender123456&Recipient=%B9%3F&Content=&MesType=1&Delay= "
            "HTTP/1.1\r\n"));
        QVERIFY(requests[1].startsWith(
            "GET /send_mobile.php?Key=k&Sender=s&Recipient=r&Content=a%20b%0D%0AX:%20y&MesType=2&Delay= HTTP/1.1\r\n"));
    }

    void answers_data()
    {
        QTest::addColumn<ScriptedPeer::Step>("step");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        // When false, the client must drop the connection after this answer, and the follow-up
        // request then opens a second one.
        QTest::addColumn<bool>("reused");  // the next request goes on the same connection

        const QByteArray phrase = QString("Сообщение успешно отправлено").toUtf8();
        QTest::newRow("content-length") << reply(okAnswer(phrase)) << true << phrase << true;
        // Chunk "4" carries "999." and chunk "2" carries "50", so the body is "999.50". The ";x=y"
        // extension and the trailer line are read past and not kept.
        QTest::newRow("chunked") << reply(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
            "4\r\n999.\r\n2;x=y\r\n50\r\n0\r\nX-Trailer: 1\r\n\r\n")
                                 << true << QByteArray("999.50") << true;
        // No length and no chunking, so the body runs until the peer closes, and the connection
        // cannot be reused.
        QTest::newRow("until close") << reply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nread to the end", true)
                                     << true << QByteArray("read to the end") << false;
        // The peer keeps this connection, but the answer's Connection: close makes the client drop
        // it.
        QTest::newRow("connection: close")
            << reply("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok") << true << QByteArray("ok")
            << false;
        QTest::newRow("http/1.0") << reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok") << true << QByteArray("ok")
                                  << false;
        // The interim 100 answer is skipped, and the 200 that follows on the same connection is
        // the one returned.
        QTest::newRow("100 then 200") << reply("HTTP/1.1 100 Continue\r\n\r\n" + okAnswer("after")) << true
                                      << QByteArray("after") << true;
        QTest::newRow("204") << reply("HTTP/1.1 204 No Content\r\n\r\n") << true << QByteArray() << true;
        QTest::newRow("cp1251 body") << reply(okAnswer("\xD1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE5")) << true
                                     << QByteArray("\xD1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE5") << true;

        // Redirects are not followed. This row and the next show that any answer with a Location
        // header is refused, even one with status 200.
        QTest::newRow("302") << reply("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved")
                             << false << QByteArray() << false;
        QTest::newRow("200 with location")
            << reply("HTTP/1.1 200 OK\r\nLocation: http://x/\r\nContent-Length: 2\r\n\r\nok") << false << QByteArray()
            << false;
        QTest::newRow("304") << reply("HTTP/1.1 304 Not Modified\r\n\r\n") << false << QByteArray() << false;
        QTest::newRow("401") << reply(
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
            "Content-Length: 4\r\n\r\nnope")
                             << false << QByteArray() << false;
        QTest::newRow("407") << reply(
            "HTTP/1.1 407 Proxy Authentication Required\r\n"
            "Proxy-Authenticate: Basic realm=\"x\"\r\nContent-Length: 4\r\n\r\nnope")
                             << false << QByteArray() << false;
        QTest::newRow("500 chunked") << reply(
            "HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nbad\r\n0\r\n\r\n")
                                     << false << QByteArray() << false;
        QTest::newRow("101") << reply("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n") << false << QByteArray()
                             << false;
        // Refused rows all have reused false: after any failure the client gives up the connection
        // rather than read on it.
        QTest::newRow("status without number")
            << reply("HTTP/1.1 OK\r\nContent-Length: 2\r\n\r\nok") << false << QByteArray() << false;
        QTest::newRow("not http at all") << reply("\x89PNG garbage\r\n\r\n", true) << false << QByteArray() << false;
        QTest::newRow("closed mid-body") << reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", true) << false
                                         << QByteArray() << false;
        QTest::newRow("closed mid-chunk")
            << reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", true) << false << QByteArray()
            << false;
        // An empty reply with closeAfter means the peer hangs up without writing a byte.
        QTest::newRow("closed before answering") << reply({}, true) << false << QByteArray() << false;
    }
    void answers()
    {
        QFETCH(ScriptedPeer::Step, step);
        QFETCH(bool, ok);
        QFETCH(QByteArray, body);
        QFETCH(bool, reused);

        // The second step answers the follow-up request that every row makes.
        ScriptedPeer peer({step, reply(okAnswer("next"))});
        GatewayClient client({"127.0.0.1", peer.port()});
        if (ok) {
            const GatewayAnswer answer = client.RequestBalance("k");
            QCOMPARE(answer.body, body);
            // text is checked against decodeAnswer of the same bytes, so the raw body and its
            // decoding are tested together.
            QCOMPARE(answer.text, decodeAnswer(body));
        } else {
            QVERIFY_THROWS_EXCEPTION(GatewayError, client.RequestBalance("k"));
        }
        // Whatever happened, the client goes on, and nothing was sent a second time.
        QCOMPARE(peer.requests().size(), 1);
        if (!reused)
            QTRY_COMPARE(peer.closedByPeer() + 0, 1);
        QCOMPARE(client.RequestBalance("k").text, QStringLiteral("next"));
        QCOMPARE(peer.requests().size(), 2);
        // Worked case: "http/1.0" has reused false, so "next" goes on a new connection and the
        // count is 2.
        QCOMPARE(peer.connections(), reused ? 1 : 2);
    }

    void cookiesAreSentBack()
    {
        // Four cookies are offered. sid is for "/", deep only for "/admin", foreign for another
        // domain, and v2 comes by Set-Cookie2.
        ScriptedPeer peer({
            reply("HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Path=/\r\nSet-Cookie: deep=1; Path=/admin\r\n"
                  "Set-Cookie: foreign=1; Domain=other.example; Path=/\r\nSet-Cookie2: v2=x; Version=1; Path=/\r\n"
                  "Content-Length: 0\r\n\r\n"),
            reply("HTTP/1.1 401 Unauthorized\r\nSet-Cookie: sid=new; Path=/\r\nContent-Length: 0\r\n\r\n"),
            reply(okAnswer("")),
        });
        GatewayClient client({"127.0.0.1", peer.port()});
        client.RequestBalance("k");
        QVERIFY_THROWS_EXCEPTION(GatewayError, client.RequestBalance("k"));
        client.SendMessage("k", "s", "r", "c", 1);

        const QList<QByteArray> requests = peer.requests();
        QCOMPARE(requests.size(), 3);
        QVERIFY(!requests[0].contains("Cookie"));
        // Only sid and v2 come back: deep's path does not match /getbalance.php, and foreign's
        // domain is not this host. The Cookie line is the last header.
        QVERIFY2(requests[1].endsWith("(compatible; Indy Library)\r\nCookie: sid=abc; v2=x\r\n\r\n"), requests[1]);
        // A cookie that came with a refused answer is kept too (it replaces the old one,
        // so it now comes last).
        QVERIFY2(requests[2].endsWith("(compatible; Indy Library)\r\nCookie: v2=x; sid=new\r\n\r\n"), requests[2]);
    }

    void keptAliveConnectionIsReusedAndRenewed()
    {
        // The second answer is an ordinary keep-alive answer, but the peer closes the connection
        // after it.
        ScriptedPeer peer({reply(okAnswer("1")), reply(okAnswer("2"), true), reply(okAnswer("3"))});
        GatewayClient client({"127.0.0.1", peer.port()});
        QCOMPARE(client.RequestBalance("k").body, QByteArray("1"));
        QCOMPARE(client.RequestBalance("k").body, QByteArray("2"));
        QCOMPARE(peer.connections(), 1);
        // The peer has closed the connection without saying so in the answer: the client
        // notices before sending and opens a new one.
        QTRY_COMPARE(peer.closedByPeer() + 0, 1);
        // No request is lost: the third request is written once, on the new connection, and counts
        // as the peer's third.
        QCOMPARE(client.SendMessage("k", "s", "r", "c", 1).body, QByteArray("3"));
        QCOMPARE(peer.connections(), 2);
        QCOMPARE(peer.requests().size(), 3);
    }

    // A proxy that keeps the connection after the send's answer but closes it, unanswered,
    // under the balance request that follows.
    void proxyClosingUnderBalance_balanceAskedAgain_sendsNeverReuse()
    {
        // The script runs: send 1, a balance request the peer closes without answering, the same
        // balance request again, then send 2 and a balance.
        ScriptedPeer peer({reply(okAnswer("sent 1")), reply({}, true), reply(okAnswer("999.00")),
                           reply(okAnswer("sent 2")), reply(okAnswer("998.00"))});
        GatewayClient client({"sms.example.ru", 80});
        client.setProxy({QStringLiteral("127.0.0.1"), peer.port(), {}, {}});

        QCOMPARE(client.SendMessage("k", "s", "r1", "c", 1).body, QByteArray("sent 1"));
        QCOMPARE(client.RequestBalance("k").body, QByteArray("999.00"));
        QCOMPARE(client.SendMessage("k", "s", "r2", "c", 1).body, QByteArray("sent 2"));
        QCOMPARE(client.RequestBalance("k").body, QByteArray("998.00"));

        // The balance request twice, on the old connection and on a new one; from then on
        // a connection for every request.
        const QList<QByteArray> requests = peer.requests();
        QCOMPARE(requests.size(), 5);
        QVERIFY(requests[0].contains("Recipient=r1&"));
        QVERIFY(requests[1].contains("/getbalance.php"));
        // Identical bytes: the unanswered balance request is written again on a new connection.
        QCOMPARE(requests[2], requests[1]);
        QVERIFY(requests[3].contains("Recipient=r2&"));
        // The count is 4: the first connection (send 1 and the lost balance), one for the retried
        // balance, one for send 2 and one for the last balance.
        QCOMPARE(peer.connections(), 4);
    }

    // Once a balance request has been answered on a kept connection, sends go onto it;
    // one that finds it closed fails and is not written again.
    void provenProxy_sendOnClosedConnection_failsAndIsNotResent()
    {
        // Send 1, an answered balance that proves the connection, send 2 on it, then send 3, which
        // the peer closes under without answering.
        ScriptedPeer peer({reply(okAnswer("sent 1")), reply(okAnswer("999.00")), reply(okAnswer("sent 2")),
                           reply({}, true), reply(okAnswer("998.00")), reply(okAnswer("sent 4"))});
        GatewayClient client({"sms.example.ru", 80});
        client.setProxy({QStringLiteral("127.0.0.1"), peer.port(), {}, {}});

        QCOMPARE(client.SendMessage("k", "s", "r1", "c", 1).body, QByteArray("sent 1"));
        QCOMPARE(client.RequestBalance("k").body, QByteArray("999.00"));
        QCOMPARE(client.SendMessage("k", "s", "r2", "c", 1).body, QByteArray("sent 2"));
        // Still 1: after the answered balance, send 2 went onto the kept connection.
        QCOMPARE(peer.connections(), 1);
        // Unlike the balance request in the previous test, the send is not retried; it fails with
        // GatewayError.
        QVERIFY_THROWS_EXCEPTION(GatewayError, client.SendMessage("k", "s", "r3", "c", 1));
        QCOMPARE(client.RequestBalance("k").body, QByteArray("998.00"));
        QCOMPARE(client.SendMessage("k", "s", "r4", "c", 1).body, QByteArray("sent 4"));

        const QList<QByteArray> requests = peer.requests();
        QCOMPARE(requests.size(), 6);
        QVERIFY(requests[3].contains("Recipient=r3&"));
        QVERIFY(requests[4].contains("/getbalance.php"));
        QVERIFY(requests[5].contains("Recipient=r4&"));
        // The proxy has closed a connection without a word: no more reuse.
        QCOMPARE(peer.connections(), 3);
    }

    // What was learned of one proxy does not carry over to another.
    void changedProxy_isJudgedAfresh()
    {
        // The first proxy becomes proven: a send and then an answered balance on one connection.
        ScriptedPeer first({reply(okAnswer("sent")), reply(okAnswer("999.00"))});
        ScriptedPeer second({reply(okAnswer("sent 1")), reply(okAnswer("sent 2"))});
        GatewayClient client({"sms.example.ru", 80});
        client.setProxy({QStringLiteral("127.0.0.1"), first.port(), {}, {}});
        client.SendMessage("k", "s", "r", "c", 1);
        client.RequestBalance("k");
        QCOMPARE(first.connections(), 1);

        client.setProxy({QStringLiteral("127.0.0.1"), second.port(), {}, {}});
        QCOMPARE(client.SendMessage("k", "s", "r", "c", 1).body, QByteArray("sent 1"));
        QCOMPARE(client.SendMessage("k", "s", "r", "c", 1).body, QByteArray("sent 2"));
        // The count is 2: the second proxy has not been proven yet, so each send gets its own
        // connection.
        QCOMPARE(second.connections(), 2);
    }

    void silentPeerTimesOut()
    {
        ScriptedPeer::Step silent;
        silent.silent = true;
        // The silent step only reads, so the first request waits on the client's timeout; the
        // second step answers the request that follows.
        ScriptedPeer peer({silent, reply(okAnswer("late"))});
        GatewayClient client({"127.0.0.1", peer.port()});
        client.setTimeouts(2s, 300ms);
        // The send times out and is not written again, so "late" answers the balance request.
        QVERIFY_THROWS_EXCEPTION(GatewayError, client.SendMessage("k", "s", "r", "c", 1));
        // The next request gets all the time a stalled machine may need.
        client.setTimeouts(60s, 60s);
        QCOMPARE(client.RequestBalance("k").body, QByteArray("late"));
        // Two requests, which confirms the timed-out send was not repeated on the new connection.
        QCOMPARE(peer.requests().size(), 2);
    }

    // Each flood keeps writing until a write fails. The test can only end if the client stops
    // reading, closes the connection and throws.
    void oversizedAnswersFailCleanly_data()
    {
        QTest::addColumn<ScriptedPeer::Step>("step");
        ScriptedPeer::Step step;
        step.closeAfter = true;

        step.flood = [](int fd) {
            // 1 << 20 is 1 MiB; 50 blocks make the announced Content-Length of 52428800 bytes,
            // which is 50 × 1048576.
            const QByteArray block(1 << 20, 'a');
            if (!LoopbackPeer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 52428800\r\n\r\n"))
                return;
            for (int i = 0; i < 50 && LoopbackPeer::sendAll(fd, block); ++i) {}
        };
        QTest::newRow("50 MB body") << step;
        step.flood = [](int fd) {
            // A single header line of 1 MiB with no line end, followed by a normal short answer.
            if (LoopbackPeer::sendAll(fd, "HTTP/1.1 200 OK\r\nX-Long: "))
                if (LoopbackPeer::sendAll(fd, QByteArray(1 << 20, 'h')))
                    LoopbackPeer::sendAll(fd, "\r\nContent-Length: 2\r\n\r\nok");
        };
        QTest::newRow("1 MB header line") << step;
        step.flood = [](int fd) {
            // A chunk-size line of "4000" in hex matches the 0x4000 (16384) bytes that follow, so
            // every chunk is well formed and the body simply never ends.
            const QByteArray chunk = "4000\r\n" + QByteArray(0x4000, 'c') + "\r\n";
            if (LoopbackPeer::sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
                while (LoopbackPeer::sendAll(fd, chunk)) {}
        };
        QTest::newRow("endless chunked body") << step;
    }
    void oversizedAnswersFailCleanly()
    {
        QFETCH(ScriptedPeer::Step, step);
        ScriptedPeer peer({step, reply(okAnswer("fine"))});
        GatewayClient client({"127.0.0.1", peer.port()});
        // After refusing the oversized answer, the client must still serve the next request on a
        // fresh connection.
        QVERIFY_THROWS_EXCEPTION(GatewayError, client.RequestBalance("k"));
        QCOMPARE(client.RequestBalance("k").body, QByteArray("fine"));
    }

    void unreachablePeersFail()
    {
        // A port that the test expects to refuse any connection.
        const ClosedPort closed;
        GatewayClient direct({"127.0.0.1", closed.port()});
        QVERIFY_THROWS_EXCEPTION(GatewayError, direct.RequestBalance("k"));

        // Names under .invalid are reserved and never resolve.
        GatewayClient unresolvable({"no-such-host.invalid", 80});
        QVERIFY_THROWS_EXCEPTION(GatewayError, unresolvable.RequestBalance("k"));

        // A proxy host with the port left at 0 (no Port in the settings file).
        ScriptedPeer peer({reply(okAnswer("direct"))});
        GatewayClient proxied({"127.0.0.1", peer.port()});
        proxied.setProxy({QStringLiteral("127.0.0.1"), 0, {}, {}});
        // A proxy with port 0 is an error. The client does not fall back to going direct: if it
        // did, the peer would have answered and this call would not throw.
        QVERIFY_THROWS_EXCEPTION(GatewayError, proxied.RequestBalance("k"));
        // An empty ProxySettings turns the proxy off, and the same client then reaches the peer
        // directly.
        proxied.setProxy({});
        QCOMPARE(proxied.RequestBalance("k").body, QByteArray("direct"));
    }
};

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(GatewayWireTest)
#include "gatewaywire_test.moc"
