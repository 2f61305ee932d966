#include "mailing/gatewayclient.h"

#include "mailing/gatewaycookies.h"
#include "mailing/gatewayframing.h"
#include "mailing/gatewayreasons.h"
#include "mailing/gatewayrequest.h"

#include "base/codepage.h"
#include "base/platform.h"

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

using gatewaycookies::fitsOnHeaderLine;
using gatewayframing::AnswerParser;
using gatewayframing::FinalAnswer;
using gatewayframing::kBufferLimit;
using gatewayframing::kHeaderLimit;
using gatewayframing::readFinalAnswer;
using gatewayframing::readOneAnswer;
using gatewayframing::roomToRead;
using gatewayreasons::certificateReason;
using gatewayreasons::networkReason;
using gatewayrequest::appendTargetPiece;

struct GatewayClient::Impl {
    GatewayAddress gateway;
    ProxySettings proxy;
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(15)};
    std::chrono::milliseconds readTimeout{std::chrono::seconds(60)};
    // The whole request, from the connection to the answer's last byte: a peer that
    // drips a byte now and then never runs into the read time-out.
    std::chrono::milliseconds deadline{std::chrono::seconds(120)};
    std::chrono::steady_clock::time_point due;  // of the request under way
    // The time at which balance requests are cut (see cutBalancesAt), set from any thread.
    std::atomic<std::chrono::steady_clock::rep> balanceCut{
        std::chrono::steady_clock::time_point::max().time_since_epoch().count()};
    bool balanceUnderWay = false;
    // Whether a byte of the request under way may have been written.
    bool requestLeft = false;
    std::size_t lastWritten = 0;  // by the last write()

    // Whether the proxy keeps a client's connection open after an answer. Until it has
    // shown that it does, by answering a balance request on a connection that had
    // carried an answer before, every send goes onto a new connection: a proxy like
    // tinyproxy closes silently after each answer, and a send written in that moment
    // would be lost. A send is never repeated, a balance request may be.
    enum class ProxyKeeps { Unknown, Yes, No };
    ProxyKeeps proxyKeeps = ProxyKeeps::Unknown;

    net::io_context io{1};
    // Plain HTTP goes on `stream`; HTTPS on `tls`, whose lowest layer carries a proxy's
    // CONNECT in clear before the handshake. tlsUp: the handshake is done.
    using TlsStream = beast::ssl_stream<beast::tcp_stream>;
    std::optional<net::ssl::context> tlsContext;
    std::string tlsSetupError;  // the CA store could not be read: every request fails
    QString tlsSetupReason;
    std::optional<beast::tcp_stream> stream;
    std::optional<TlsStream> tls;
    bool tlsUp = false;
    // Of the request under way: whether its connection had carried an answer before,
    // whether the peer closed or reset it, and how many answer bytes came.
    bool reused = false;
    bool closedByPeer = false;
    std::size_t answerBytes = 0;
    beast::flat_buffer buffer{kBufferLimit};
    std::shared_ptr<GatewayCookies> cookies;

    std::string target;   // reused between requests
    std::string request;  // reused between requests
    std::string hostHeader;
    std::string origin;     // "http://host:port", the absolute form's prefix and the cookies' URL
    std::string authority;  // "host:port", what a proxy's tunnel is asked for

    Impl(GatewayAddress address, std::shared_ptr<GatewayCookies> jar)
        : gateway(std::move(address))
        , cookies(jar ? std::move(jar) : makeGatewayCookies())
    {
        hostHeader = gateway.host;
        if (gateway.port != (gateway.https ? 443 : 80))
            hostHeader += ':' + std::to_string(gateway.port);
        authority = gateway.host + ':' + std::to_string(gateway.port);
        origin = (gateway.https ? "https://" : "http://") + authority;
        target.reserve(512);
        request.reserve(1024);
        if (gateway.https)
            setUpTls();
    }

    // TLS 1.2 or newer; the server's certificate must chain to the system's CA store (a
    // test's own CA instead, when it gives one) and name the gateway's host.
    void setUpTls()
    {
        tlsContext.emplace(net::ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(tlsContext->native_handle(), TLS1_2_VERSION);
        tlsContext->set_verify_mode(net::ssl::verify_peer);
        beast::error_code ec;
        if (gateway.testCaFile.empty())
            tlsContext->set_default_verify_paths(ec);
        else
            tlsContext->load_verify_file(gateway.testCaFile, ec);
        if (ec) {
            tlsSetupError = "cannot read the trusted certificates: " + ec.message();
            tlsSetupReason = QStringLiteral("не удаётся прочитать доверенные сертификаты: %1").arg(networkReason(ec));
        }
    }

    [[noreturn]] void fail(const std::string& what, const QString& reason = {},
                           GatewayError::Kind kind = GatewayError::Kind::Other)
    {
        disconnect();
        throw GatewayError(what, reason, kind);
    }

    bool balanceCutNow() const
    {
        return balanceUnderWay && std::chrono::steady_clock::now().time_since_epoch().count() >= balanceCut.load();
    }

    bool connected() const { return stream || tls; }
    beast::tcp_stream& tcpStream() { return tls ? tls->next_layer() : *stream; }

    // Without TLS's closing message: the connection is dropped, not ended in turn.
    void disconnect()
    {
        if (connected()) {
            beast::error_code ignored;
            tcpStream().socket().shutdown(tcp::socket::shutdown_both, ignored);
            tcpStream().socket().close(ignored);
            tls.reset();
            stream.reset();
        }
        tlsUp = false;
        buffer.clear();
    }

    // Runs the one pending operation to its end. A balance request past its cut is
    // broken off: its socket closes, and the operation ends with an error.
    void runPending()
    {
        io.restart();
        bool cut = false;
        while (!io.stopped()) {
            io.run_one_for(std::chrono::milliseconds(100));
            if (!cut && balanceCutNow()) {
                cut = true;
                if (connected()) {
                    beast::error_code ignored;
                    tcpStream().socket().cancel(ignored);
                    tcpStream().socket().close(ignored);
                }
            }
        }
    }

    enum class Held { None, Open, ClosedByPeer, Unusable };

    // A kept-alive connection may have been closed by the peer since the last answer.
    // Looks without blocking; anything but "nothing to read yet" means the connection
    // cannot carry the next request.
    Held heldConnection()
    {
        if (!connected() || !tcpStream().socket().is_open())
            return Held::None;
        if (buffer.size() != 0)
            return Held::Unusable;  // bytes beyond the last answer
        if (tlsUp && SSL_has_pending(tls->native_handle()))
            return Held::Unusable;  // TLS records beyond the last answer, a closing one among them
        switch (platform::peek(tcpStream().socket().native_handle())) {
        case platform::Peek::Nothing: return Held::Open;
        case platform::Peek::Bytes: return Held::Unusable;
        default: return Held::ClosedByPeer;
        }
    }

    bool viaProxy() const { return !proxy.host.isEmpty(); }
    // The proxy itself takes the requests and passes them on (plain HTTP). An HTTPS
    // tunnel is the gateway's own connection: it lives and ends as the gateway keeps it.
    bool proxyForwards() const { return viaProxy() && !gateway.https; }

    // Puts the request under way onto the held connection if it may go there, else onto
    // a new one.
    void takeConnection(bool isSend)
    {
        const Held held = heldConnection();
        if (held == Held::ClosedByPeer && proxyForwards())
            proxyKeeps = ProxyKeeps::No;  // closed after an answer without saying so
        reused = held == Held::Open
            && (!proxyForwards() || proxyKeeps == ProxyKeeps::Yes || (!isSend && proxyKeeps == ProxyKeeps::Unknown));
        if (!reused) {
            disconnect();
            connect();
        }
    }

    void connect()
    {
        if (!tlsSetupError.empty())
            throw GatewayError(tlsSetupError, tlsSetupReason);
        std::string host = gateway.host;
        int port = gateway.port;
        if (!proxy.host.isEmpty()) {
            host = proxy.host.toStdString();
            port = proxy.port;
        }
        if (port <= 0 || port > 65535)
            throw GatewayError("port " + std::to_string(port) + " cannot be connected to",
                               QStringLiteral("к порту %1 подключиться нельзя.").arg(port));

        tcp::resolver resolver(io);
        beast::error_code ec;
        tcp::resolver::results_type endpoints;
        resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                               [&](beast::error_code e, tcp::resolver::results_type r) {
                                   ec = e;
                                   endpoints = std::move(r);
                               });
        runPending();
        if (ec)
            fail("cannot resolve " + host + ": " + ec.message(),
                 QStringLiteral("не удаётся найти адрес %1: %2").arg(QString::fromStdString(host), networkReason(ec)));

        if (gateway.https)
            tls.emplace(io, *tlsContext);
        else
            stream.emplace(io);
        expiresAfter(connectTimeout);
        tcpStream().async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) { ec = e; });
        runPending();
        if (ec == beast::error::timeout && pastDue())
            fail("no whole answer within the deadline", QStringLiteral("нет ответа за отведённое время."));
        if (ec)
            fail("cannot connect to " + host + ':' + std::to_string(port) + ": " + ec.message(),
                 QStringLiteral("не удаётся подключиться к %1:%2: %3")
                     .arg(QString::fromStdString(host))
                     .arg(port)
                     .arg(networkReason(ec)));
        tcpStream().socket().set_option(tcp::no_delay(true), ec);
        buffer.clear();
        if (!gateway.https)
            return;
        try {
            if (viaProxy())
                openTunnel();
            handshake();
        } catch (const GatewayError&) {
            disconnect();
            throw;
        }
    }

    // "Basic " and Base64 of user:password, for the proxy alone.
    std::string proxyCredentials() const
    {
        const QByteArray credentials = codepage::fromUnicode(proxy.user) + ':' + codepage::fromUnicode(proxy.password);
        return "Basic " + credentials.toBase64().toStdString();
    }

    // HTTPS through a proxy: the proxy is asked for a tunnel to the gateway, with the
    // proxy's credentials; everything after its yes is between the program and the
    // gateway. Any answer but 2xx (a 407 among them) fails the request with nothing sent.
    void openTunnel()
    {
        std::string connectRequest = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
        if (!proxy.user.isEmpty())
            connectRequest += "Proxy-Authorization: " + proxyCredentials() + "\r\n";
        connectRequest += "\r\n";
        write(connectRequest);

        http::response_parser<http::empty_body> parser;
        parser.header_limit(kHeaderLimit);
        parser.skip(true);  // a tunnel's yes has no body, whatever its fields say
        readOneAnswer(buffer, parser, [this] { return readMore(); });
        const unsigned status = parser.get().result_int();
        if (status < 200 || status > 299)
            fail("the proxy refused the tunnel with status " + std::to_string(status),
                 QStringLiteral("прокси-сервер отказал в соединении со шлюзом (статус %1).").arg(status));
        if (buffer.size() != 0)
            fail("the proxy sent more than its answer to the tunnel",
                 QStringLiteral(
                     "прокси-сервер ответил не так, как отвечают на просьбу о соединении."));  // the gateway speaks
                                                                                               // second
    }

    void handshake()
    {
        SSL* ssl = tls->native_handle();
        beast::error_code ec;
        net::ip::make_address(gateway.host, ec);
        if (ec && !SSL_set_tlsext_host_name(ssl, gateway.host.c_str()))  // no name to give for an address
            fail("cannot name the gateway's host for TLS",
                 QStringLiteral("имя шлюза не годится для защищённого соединения."));
        tls->set_verify_callback(net::ssl::host_name_verification(gateway.host));
        ec = {};
        expiresAfter(readTimeout);
        tls->async_handshake(net::ssl::stream_base::client, [&](beast::error_code e) { ec = e; });
        runPending();
        if (ec == beast::error::timeout)
            fail(pastDue() ? "no whole answer within the deadline" : "no TLS handshake within the read time-out",
                 QStringLiteral("защищённое соединение не установлено: время ожидания истекло."));
        if (ec) {
            const long verdict = SSL_get_verify_result(ssl);
            if (verdict != X509_V_OK)
                fail(std::string("the gateway's certificate is refused: ") + X509_verify_cert_error_string(verdict),
                     QStringLiteral("сертификат шлюза не принят: %1").arg(certificateReason(verdict)),
                     GatewayError::Kind::Certificate);
            fail("the TLS handshake failed: " + ec.message(),
                 QStringLiteral("защищённое соединение не установлено: %1").arg(networkReason(ec)));
        }
        tlsUp = true;
    }

    void buildRequest()
    {
        request.clear();
        request += "GET ";
        if (proxyForwards())
            request += origin;
        request += target;
        request +=
            " HTTP/1.1\r\n"
            "Content-Type: text/html\r\n"
            "Host: ";
        request += hostHeader;
        request +=
            "\r\n"
            "Accept: text/html, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
        if (proxyForwards() && !proxy.user.isEmpty()) {
            request += "Proxy-Authorization: ";
            request += proxyCredentials();
            request += "\r\n";
        }
        if (const std::lock_guard<std::mutex> guard(cookies->lock); cookies->any) {
            const QList<QNetworkCookie> held = cookies->jar.cookiesForUrl(cookieUrl());
            QByteArray line;
            for (const QNetworkCookie& cookie : held) {
                const QByteArray raw = cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
                if (!fitsOnHeaderLine(raw))
                    continue;
                if (!line.isEmpty())
                    line += "; ";
                line += raw;
            }
            if (!line.isEmpty()) {
                request += "Cookie: ";
                request.append(line.constData(), std::size_t(line.size()));
                request += "\r\n";
            }
        }
        request += "\r\n";
    }

    QUrl cookieUrl() const
    {
        const std::string path = target.substr(0, target.find('?'));
        return QUrl(QString::fromStdString(origin + path));
    }

    void keepCookies(const AnswerParser& parser)
    {
        QList<QNetworkCookie> got;
        for (const auto& field : parser.get()) {
            const auto name = field.name_string();
            if (beast::iequals(name, "Set-Cookie") || beast::iequals(name, "Set-Cookie2")) {
                const auto value = field.value();
                got += QNetworkCookie::parseCookies(QByteArray(value.data(), qsizetype(value.size())));
            }
        }
        if (!got.isEmpty()) {
            const std::lock_guard<std::mutex> guard(cookies->lock);
            cookies->any = cookies->jar.keep(got, cookieUrl());
        }
    }

    // Arms the stream's timer: the time-out, or the request's deadline if that comes first.
    void expiresAfter(std::chrono::milliseconds timeout)
    {
        tcpStream().expires_at(std::min(std::chrono::steady_clock::now() + timeout, due));
    }

    bool pastDue() const { return std::chrono::steady_clock::now() >= due; }

    // Whether the peer has closed or reset the connection, seen without waiting.
    bool peerGone()
    {
        const platform::Peek seen = platform::peek(tcpStream().socket().native_handle());
        return seen == platform::Peek::Closed || seen == platform::Peek::Failed;
    }

    // The request onto the connection. A peer seen closing before it is written gets
    // nothing: the request never left. From the first byte written on, it may have.
    void send()
    {
        if (peerGone()) {
            closedByPeer = true;
            fail("the connection was closed before the request", QStringLiteral("соединение закрыто до запроса."));
        }
        requestLeft = true;
        const bool viaTls = tlsUp;
        try {
            write(request);
        } catch (const GatewayError&) {
            // Without TLS, a write that failed with nothing taken by the system put no
            // byte on the way. Through TLS a record may have been cut in its middle:
            // left in doubt.
            if (lastWritten == 0 && !viaTls)
                requestLeft = false;
            throw;
        }
    }

    // Writes bytes onto the connection: through TLS once it is up. lastWritten says how
    // many were; throws when not all could be.
    void write(const std::string& bytes)
    {
        beast::error_code ec;
        lastWritten = 0;
        expiresAfter(readTimeout);
        const auto done = [&](beast::error_code e, std::size_t n) {
            ec = e;
            lastWritten = n;
        };
        if (tlsUp)
            net::async_write(*tls, net::buffer(bytes), done);
        else
            net::async_write(tcpStream(), net::buffer(bytes), done);
        runPending();
        if (ec == beast::error::timeout && pastDue())
            fail("no whole answer within the deadline", QStringLiteral("нет ответа за отведённое время."));
        if (ec == net::error::broken_pipe || ec == net::error::connection_reset || ec == net::error::connection_aborted)
            closedByPeer = true;
        if (ec)
            fail("cannot send the request: " + ec.message(),
                 QStringLiteral("не удаётся отправить запрос: %1").arg(networkReason(ec)));
    }

    // Reads bytes into the buffer; every read waits at most the read time-out for a byte.
    // Returns false at the end of the stream.
    bool readMore()
    {
        const std::size_t size = roomToRead(buffer);
        beast::error_code ec;
        std::size_t got = 0;
        expiresAfter(readTimeout);
        const auto done = [&](beast::error_code e, std::size_t n) {
            ec = e;
            got = n;
        };
        if (tlsUp)
            tls->async_read_some(buffer.prepare(size), done);
        else
            tcpStream().async_read_some(buffer.prepare(size), done);
        runPending();
        buffer.commit(got);
        answerBytes += got;
        if (ec == net::error::eof || ec == net::error::connection_reset || ec == net::ssl::error::stream_truncated)
            closedByPeer = true;
        // A TLS connection that ends without TLS's closing message may have been cut by
        // someone on the way: an answer framed by the end of the connection is not
        // trusted then, and that ending fails like a broken connection.
        if (ec == net::ssl::error::stream_truncated)
            fail("the connection was cut without TLS's closing message",
                 QStringLiteral("соединение оборвано без закрытия защищённого канала."));
        if (ec == net::error::eof)
            return false;
        if (ec == beast::error::timeout)
            fail(pastDue() ? "no whole answer within the deadline" : "no answer within the read time-out",
                 pastDue() ? QStringLiteral("нет ответа за отведённое время.")
                           : QStringLiteral("нет ответа: время ожидания истекло."));
        if (ec)
            fail("cannot read the answer: " + ec.message(),
                 QStringLiteral("не удаётся прочитать ответ: %1").arg(networkReason(ec)));
        return true;
    }

    // Writes the request onto the connection taken and reads its answer.
    GatewayAnswer exchange()
    {
        closedByPeer = false;
        answerBytes = 0;
        send();
        FinalAnswer got = readFinalAnswer(
            buffer, [this] { return readMore(); }, [this](const AnswerParser& parser) { keepCookies(parser); });
        if (reused && proxyForwards())
            proxyKeeps = ProxyKeeps::Yes;  // it kept the connection across an answer
        if (got.closes || (proxyForwards() && proxyKeeps == ProxyKeeps::No))
            disconnect();
        return std::move(got.answer);
    }

    GatewayAnswer perform(bool isSend)
    {
        requestLeft = false;
        balanceUnderWay = !isSend;
        try {
            return performOnce(isSend);
        } catch (GatewayError& e) {
            e.setRequestMayHaveLeft(requestLeft);
            throw;
        }
    }

    GatewayAnswer performOnce(bool isSend)
    {
        due = std::chrono::steady_clock::now() + deadline;
        buildRequest();
        if (balanceCutNow())
            throw GatewayError("the balance request was cut short", QStringLiteral("запрос прерван."));
        takeConnection(isSend);
        try {
            return exchange();
        } catch (const GatewayError&) {
            disconnect();
            // A proxy's connection that was closed under the request before any byte of
            // an answer: the proxy doesn't keep connections. A send may have gone on
            // to the gateway all the same and is not repeated; a balance request is
            // asked once more on a new connection.
            if (!proxyForwards() || !reused || !closedByPeer || answerBytes != 0)
                throw;
            proxyKeeps = ProxyKeeps::No;
            if (isSend)
                throw;
        }
        reused = false;
        requestLeft = false;
        connect();
        try {
            return exchange();
        } catch (const GatewayError&) {
            disconnect();
            throw;
        }
    }
};

GatewayClient::GatewayClient(GatewayAddress gateway, std::shared_ptr<GatewayCookies> cookies)
    : d(std::make_unique<Impl>(std::move(gateway), std::move(cookies)))
{}

GatewayClient::~GatewayClient() = default;

void GatewayClient::setProxy(const ProxySettings& proxy)
{
    if (proxy == d->proxy)
        return;
    d->proxy = proxy;
    d->proxyKeeps = Impl::ProxyKeeps::Unknown;
    d->disconnect();  // the next request goes to the new peer
}

const ProxySettings& GatewayClient::proxy() const { return d->proxy; }

void GatewayClient::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds read)
{
    d->connectTimeout = connect;
    d->readTimeout = read;
}

void GatewayClient::setDeadline(std::chrono::milliseconds deadline) { d->deadline = deadline; }

GatewayAnswer GatewayClient::SendMessage(const QString& key, const QString& sender, const QString& recipient,
                                         const QByteArray& content, int mesType)
{
    // The sender goes in Windows-1251; one it cannot carry would arrive with '?' in it.
    if (!codepage::missingCharacters(sender).isEmpty()) {
        GatewayError error("the sender holds characters that Windows-1251 lacks",
                           QStringLiteral("отправитель содержит символы, которых нет в кодировке Windows-1251."),
                           GatewayError::Kind::Unsendable);
        error.setRequestMayHaveLeft(false);
        throw error;
    }
    std::string& t = d->target;
    t.assign("/send_mobile.php?Key=");
    t += ValueEncode(codepage::fromUnicode(key)).toStdString();
    t += "&Sender=";
    t += ValueEncode(codepage::fromUnicode(sender)).toStdString();
    t += "&Recipient=";
    t += ValueEncode(codepage::fromUnicode(recipient)).toStdString();
    t += "&Content=";
    appendTargetPiece(t, content);
    t += "&MesType=";
    t += std::to_string(mesType);
    t += "&Delay=";
    return d->perform(true);
}

GatewayAnswer GatewayClient::RequestBalance(const QString& key)
{
    std::string& t = d->target;
    t.assign("/getbalance.php?key=");
    t += ValueEncode(codepage::fromUnicode(key)).toStdString();
    return d->perform(false);
}

void GatewayClient::cutBalancesAt(std::chrono::steady_clock::time_point when)
{
    d->balanceCut.store(when.time_since_epoch().count());
}
