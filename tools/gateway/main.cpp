// lunopochta-gateway: a stand-in for the SMS provider's gateway, for demos and tests.
//
//   lunopochta-gateway [--port N] [--key K] [--refuse-every N] [--refuse-sends F:C] [--delay-ms N]
//                      [--garbage] [--close-every N] [--hold-send K]
//                      [--close-after-answer] [--log-connections]
//                      [--max-connections K] [--drop-after-send N]
//                      [--tls-cert FILE --tls-key FILE] [--log-requests]
//
// Listens on 127.0.0.1 (port 0 picks a free one; the first line of output names it),
// serves /send_mobile.php and /getbalance.php, also in the absolute form a proxy gets,
// and prints every message it takes on standard output.
//
// --hold-send K keeps the answer to the K-th send request (counted from 1) until a line
// arrives on standard input (or input ends): a test can look at the program while a
// request is under way for as long as it needs, and then let it go on.
//
// HTTP/1.1 answers say "Connection: keep-alive", as web servers do. --close-after-answer
// closes each connection right after its first answer all the same, without a word, as
// some proxies do. --log-connections prints "connection N" for every connection taken.
//
// Faults of a real gateway, for the tests of a mailing over several connections:
// --refuse-every N answers every N-th send with a refusal and prints "refused
// recipient=..."; --refuse-sends F:C refuses C sends in a row from the F-th (counted from
// 1) the same way; --max-connections K closes a connection at once, unanswered, while K
// others are open, and prints "turned away N"; --drop-after-send N takes every N-th send
// (prints its message line as for any other) and then closes the connection without
// answering, printing "unanswered recipient=...". Every connection is served on a thread
// of its own, each request after the --delay-ms, so many are served at once.
// --tls-cert and --tls-key (PEM files, the certificate chain and its key) make it serve
// HTTPS: a connection that opens with a TLS handshake gets TLS, one that opens in clear
// gets plain HTTP as before. Reached as a proxy, it answers "CONNECT host:port" with 200
// and serves the tunnel itself, as the gateway it stands for (TLS inside when it has a
// certificate). --log-requests prints "request METHOD TARGET" for every request, and
// " proxy-authorization=VALUE" after it when the request carries that header, then
// " via=VALUE" for a request a proxy passed on (its Via header); and
// "tls server-name=NAME" for every TLS connection, the host name the client asked for
// (empty when it named none).

#include "base/codepage.h"

#include <QByteArray>
#include <QString>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

struct Options {
    unsigned short port = 0;
    std::string key = "demo";
    long refuseEvery = 0;
    long refuseFirst = 0;  // --refuse-sends: the first send refused, and how many in a row
    long refuseCount = 0;
    long delayMs = 0;
    bool garbage = false;
    long closeEvery = 0;
    long holdSend = 0;  // 0: no send is held
    bool closeAfterAnswer = false;
    bool logConnections = false;
    long maxConnections = 0;  // 0: no limit
    long dropAfterSend = 0;
    std::string tlsCert;  // with tlsKey: serve HTTPS too
    std::string tlsKey;
    bool logRequests = false;
};

// What every connection shares.
struct Gateway {
    Options options;
    std::mutex lock;
    long long balanceCents = 100000;
    long sends = 0;
    long requests = 0;
    long open = 0;  // connections being served
    std::optional<net::ssl::context> tls;
};

const char kSent[] = "Сообщение успешно отправлено";

std::string balanceText(long long cents)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                  std::llabs(cents) % 100);
    return text;
}

std::map<std::string, QByteArray> parseQuery(const std::string& query)
{
    std::map<std::string, QByteArray> values;
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(at, end - at);
        const std::size_t eq = pair.find('=');
        if (!pair.empty())
            values[pair.substr(0, eq)] =
                eq == std::string::npos ? QByteArray() : QByteArray::fromStdString(pair.substr(eq + 1));
        at = end + 1;
    }
    return values;
}

// Percent-decoded CP1251 text, for the key, sender, recipient and Latin messages.
QString valueText(const QByteArray& encoded) { return codepage::toUnicode(QByteArray::fromPercentEncoding(encoded)); }

QString contentText(QByteArray encoded, const QByteArray& type)
{
    if (type == "2" || type == "4") {
        encoded.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
    }
    return valueText(encoded);
}

QByteArray oneLine(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return text.toUtf8();
}

struct Reply {
    http::status status = http::status::ok;
    std::string body;
    bool close = false;  // close the connection without answering
    bool hold = false;   // wait for a line on standard input before answering
};

Reply answer(Gateway& gw, const std::string& rawTarget)
{
    std::string target = rawTarget;
    // The absolute form a proxy receives: http://host[:port]/path?query
    if (target.rfind("http://", 0) == 0) {
        const std::size_t slash = target.find('/', 7);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    const std::size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    const auto query = parseQuery(q == std::string::npos ? std::string() : target.substr(q + 1));
    const auto value = [&](const char* name) {
        const auto it = query.find(name);
        return it == query.end() ? QByteArray() : it->second;
    };

    std::lock_guard<std::mutex> guard(gw.lock);
    ++gw.requests;
    if (gw.options.closeEvery > 0 && gw.requests % gw.options.closeEvery == 0)
        return {http::status::ok, {}, true};

    Reply reply;
    if (path == "/getbalance.php") {
        if (valueText(value("key")).toStdString() != gw.options.key)
            reply.body = "Ошибка: неверный ключ";
        else
            reply.body = balanceText(gw.balanceCents);
    } else if (path == "/send_mobile.php") {
        const QString recipient = valueText(value("Recipient"));
        if (valueText(value("Key")).toStdString() != gw.options.key) {
            reply.body = "Ошибка: неверный ключ";
        } else if (recipient.trimmed().isEmpty()) {
            reply.body = "Ошибка: не указан получатель";
        } else {
            ++gw.sends;
            reply.hold = gw.sends == gw.options.holdSend;
            const bool inRefused = gw.options.refuseCount > 0 && gw.sends >= gw.options.refuseFirst
                && gw.sends < gw.options.refuseFirst + gw.options.refuseCount;
            if (inRefused || (gw.options.refuseEvery > 0 && gw.sends % gw.options.refuseEvery == 0)) {
                std::printf("refused recipient=%s\n", oneLine(recipient).constData());
                std::fflush(stdout);
                reply.body = "Ошибка: сообщение отклонено оператором";
            } else {
                gw.balanceCents -= 100;
                const QByteArray type = value("MesType");
                std::printf("message recipient=%s sender=%s type=%s text=%s\n", oneLine(recipient).constData(),
                            oneLine(valueText(value("Sender"))).constData(), type.constData(),
                            oneLine(contentText(value("Content"), type)).constData());
                reply.body = kSent;
                if (gw.options.dropAfterSend > 0 && gw.sends % gw.options.dropAfterSend == 0) {
                    std::printf("unanswered recipient=%s\n", oneLine(recipient).constData());
                    reply.close = true;
                }
                std::fflush(stdout);
            }
        }
    } else {
        reply.status = http::status::not_found;
        reply.body = "Нет такой страницы";
    }
    if (gw.options.garbage)  // the same words, but not in UTF-8
        reply.body = codepage::fromUnicode(QString::fromStdString(reply.body)).toStdString();
    return reply;
}

// What became of a connection's requests: it ended, or it is a tunnel now.
enum class Served { Ended, Tunnel };

void logRequest(Gateway& gw, const http::request<http::empty_body>& request)
{
    if (!gw.options.logRequests)
        return;
    std::string line = "request " + std::string(request.method_string()) + ' ' + std::string(request.target());
    const auto authorization = request.find(http::field::proxy_authorization);
    if (authorization != request.end())
        line += " proxy-authorization=" + std::string(authorization->value());
    const auto via = request.find(http::field::via);
    if (via != request.end())
        line += " via=" + std::string(via->value());
    std::lock_guard<std::mutex> guard(gw.lock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A proxy's yes to a tunnel. The simulator is the gateway at the tunnel's other end, so
// whatever host the tunnel names, it serves the tunnel itself.
bool openTunnel(tcp::socket& socket)
{
    beast::error_code ec;
    net::write(socket, net::buffer(std::string_view("HTTP/1.1 200 Connection established\r\n\r\n")), ec);
    return !ec;
}

template <class Stream>
Served serveRequests(Gateway& gw, Stream& stream, beast::flat_buffer& buffer)
{
    beast::error_code ec;
    for (;;) {
        http::request<http::empty_body> request;
        http::read(stream, buffer, request, ec);
        if (ec)
            break;
        logRequest(gw, request);
        if (request.method() == http::verb::connect) {
            if constexpr (std::is_same_v<Stream, tcp::socket>)
                return openTunnel(stream) ? Served::Tunnel : Served::Ended;
            break;  // no tunnel inside a tunnel
        }
        const Reply reply = answer(gw, std::string(request.target()));
        if (reply.close)
            break;
        if (gw.options.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(gw.options.delayMs));
        if (reply.hold) {
            // Only this connection waits; the others go on being served.
            char line[256];
            while (std::fgets(line, sizeof line, stdin) && !std::strchr(line, '\n')) {}
        }

        http::response<http::string_body> response{reply.status, request.version()};
        response.set(http::field::server, "lunopochta-gateway");
        response.set(http::field::content_type,
                     gw.options.garbage ? "text/html; charset=windows-1251" : "text/html; charset=utf-8");
        response.keep_alive(request.keep_alive());
        if (request.keep_alive() && request.version() == 11)
            response.set(http::field::connection, "keep-alive");
        response.body() = reply.body;
        response.prepare_payload();
        http::write(stream, response, ec);
        if (ec || !response.keep_alive() || gw.options.closeAfterAnswer)
            break;
    }
    return Served::Ended;
}

// Whether the connection opens with a TLS handshake (the bytes looked at stay in buffer).
bool opensWithTls(Gateway& gw, tcp::socket& socket, beast::flat_buffer& buffer)
{
    if (!gw.tls)
        return false;
    beast::error_code ec;
    return beast::detect_ssl(socket, buffer, ec) && !ec;
}

void serveTls(Gateway& gw, tcp::socket& socket, beast::flat_buffer& buffer)
{
    net::ssl::stream<tcp::socket&> stream(socket, *gw.tls);
    beast::error_code ec;
    stream.handshake(net::ssl::stream_base::server, buffer.data(), ec);  // the bytes looked at go first
    buffer.consume(buffer.size());
    if (ec)
        return;  // the client refused the certificate, or spoke no TLS after all
    if (gw.options.logRequests) {
        const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
        std::lock_guard<std::mutex> guard(gw.lock);
        std::printf("tls server-name=%s\n", name ? name : "");
        std::fflush(stdout);
    }
    serveRequests(gw, stream, buffer);
    SSL_shutdown(stream.native_handle());  // TLS's closing message, not waiting for the client's
}

void serve(Gateway& gw, tcp::socket socket)
{
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    beast::flat_buffer buffer;
    for (;;) {
        if (opensWithTls(gw, socket, buffer)) {
            serveTls(gw, socket, buffer);
            break;
        }
        if (serveRequests(gw, socket, buffer) != Served::Tunnel)
            break;
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    const std::lock_guard<std::mutex> guard(gw.lock);
    --gw.open;
}

// The server's side of TLS: the certificate chain and its key, TLS 1.2 or newer.
bool setUpTls(Gateway& gw)
{
    if (gw.options.tlsCert.empty() != gw.options.tlsKey.empty()) {
        std::fprintf(stderr, "lunopochta-gateway: --tls-cert and --tls-key go together\n");
        return false;
    }
    if (gw.options.tlsCert.empty())
        return true;
    gw.tls.emplace(net::ssl::context::tls_server);
    SSL_CTX_set_min_proto_version(gw.tls->native_handle(), TLS1_2_VERSION);
    beast::error_code ec;
    gw.tls->use_certificate_chain_file(gw.options.tlsCert, ec);
    if (!ec)
        gw.tls->use_private_key_file(gw.options.tlsKey, net::ssl::context::pem, ec);
    if (ec) {
        std::fprintf(stderr, "lunopochta-gateway: cannot use %s and %s: %s\n", gw.options.tlsCert.c_str(),
                     gw.options.tlsKey.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

long number(const char* text, const char* option)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0) {
        std::fprintf(stderr, "lunopochta-gateway: %s wants a number, not \"%s\"\n", option, text);
        std::exit(2);
    }
    return value;
}

}  // namespace

int main(int argc, char* argv[])
{
    Gateway gw;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lunopochta-gateway: %s wants a value\n", arg);
                std::exit(2);
            }
            return argv[++i];
        };
        if (std::strcmp(arg, "--port") == 0) {
            const long port = number(next(), arg);
            if (port > 65535) {
                std::fprintf(stderr, "lunopochta-gateway: no port %ld\n", port);
                return 2;
            }
            gw.options.port = static_cast<unsigned short>(port);
        } else if (std::strcmp(arg, "--key") == 0) {
            gw.options.key = next();
        } else if (std::strcmp(arg, "--refuse-every") == 0) {
            gw.options.refuseEvery = number(next(), arg);
        } else if (std::strcmp(arg, "--refuse-sends") == 0) {
            const std::string range = next();
            const std::size_t colon = range.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "lunopochta-gateway: --refuse-sends wants FIRST:COUNT\n");
                return 2;
            }
            gw.options.refuseFirst = number(range.substr(0, colon).c_str(), arg);
            gw.options.refuseCount = number(range.substr(colon + 1).c_str(), arg);
        } else if (std::strcmp(arg, "--delay-ms") == 0) {
            gw.options.delayMs = number(next(), arg);
        } else if (std::strcmp(arg, "--close-every") == 0) {
            gw.options.closeEvery = number(next(), arg);
        } else if (std::strcmp(arg, "--hold-send") == 0) {
            gw.options.holdSend = number(next(), arg);
        } else if (std::strcmp(arg, "--garbage") == 0) {
            gw.options.garbage = true;
        } else if (std::strcmp(arg, "--close-after-answer") == 0) {
            gw.options.closeAfterAnswer = true;
        } else if (std::strcmp(arg, "--log-connections") == 0) {
            gw.options.logConnections = true;
        } else if (std::strcmp(arg, "--max-connections") == 0) {
            gw.options.maxConnections = number(next(), arg);
        } else if (std::strcmp(arg, "--drop-after-send") == 0) {
            gw.options.dropAfterSend = number(next(), arg);
        } else if (std::strcmp(arg, "--tls-cert") == 0) {
            gw.options.tlsCert = next();
        } else if (std::strcmp(arg, "--tls-key") == 0) {
            gw.options.tlsKey = next();
        } else if (std::strcmp(arg, "--log-requests") == 0) {
            gw.options.logRequests = true;
        } else {
            std::fprintf(stderr,
                         "usage: lunopochta-gateway [--port N] [--key K] [--refuse-every N] [--refuse-sends F:C]"
                         " [--delay-ms N]"
                         " [--garbage] [--close-every N] [--hold-send K] [--close-after-answer]"
                         " [--log-connections] [--max-connections K] [--drop-after-send N]"
                         " [--tls-cert FILE --tls-key FILE] [--log-requests]\n");
            return 2;
        }
    }
    if (!setUpTls(gw))
        return 2;

    try {
        net::io_context io{1};
        tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), gw.options.port));
        std::printf("listening on 127.0.0.1:%u\n", unsigned(acceptor.local_endpoint().port()));
        std::fflush(stdout);
        for (long connections = 1;; ++connections) {
            tcp::socket socket(io);
            acceptor.accept(socket);
            if (gw.options.logConnections) {
                std::printf("connection %ld\n", connections);
                std::fflush(stdout);
            }
            {
                const std::lock_guard<std::mutex> guard(gw.lock);
                if (gw.options.maxConnections > 0 && gw.open >= gw.options.maxConnections) {
                    std::printf("turned away %ld\n", connections);
                    std::fflush(stdout);
                    beast::error_code ignored;
                    socket.close(ignored);
                    continue;
                }
                ++gw.open;
            }
            std::thread(serve, std::ref(gw), std::move(socket)).detach();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lunopochta-gateway: %s\n", e.what());
        return 1;
    }
}
