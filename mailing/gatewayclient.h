#pragma once

#include "base/contactoutcome.h"
#include "mailing/gatewayaddress.h"
#include "settings/proxysettings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// A request that got no usable answer: no connection, a refused status, a redirect,
// a time-out, a malformed answer.
//
// requestMayHaveLeft() tells a request that certainly never left (no byte of it was
// written: the name not found, the connection refused, the TLS handshake or the
// certificate failed, the proxy refused its tunnel, the peer closed before the request)
// from one that may have reached the gateway, wholly or in part. In doubt, it may have.
// reason() is the cause in Russian, for the user.
class GatewayError : public std::runtime_error {
public:
    // Unsendable: the request can't be made from what it was given (nothing to do with
    // the gateway).
    enum class Kind { Other, Certificate, Unsendable };

    explicit GatewayError(const std::string& what, QString reason = {}, Kind kind = Kind::Other)
        : std::runtime_error(what)
        , m_reason(std::move(reason))
        , m_kind(kind)
    {}

    bool requestMayHaveLeft() const { return m_mayHaveLeft; }
    void setRequestMayHaveLeft(bool left) { m_mayHaveLeft = left; }
    // Never empty: the English words of what() when there is no Russian text for it.
    QString reason() const { return m_reason.isEmpty() ? QString::fromStdString(what()) : m_reason; }
    Kind kind() const { return m_kind; }

private:
    QString m_reason;
    Kind m_kind = Kind::Other;
    bool m_mayHaveLeft = true;
};

// The percent-encodings of the gateway's query strings. Unreserved bytes (A-Z a-z 0-9
// - . _ *) pass, every other byte becomes %XX; a space is %20 in the value encoding
// and + in the form encoding.
QByteArray ValueEncode(const QByteArray& bytes);
QByteArray FormEncode(const QByteArray& bytes);

// An answer body as the program keeps it: strict UTF-8 (ill-formed or empty gives
// the empty text), then through the code page, '?' for what it lacks.
QString decodeAnswer(const QByteArray& body);

// The verdict on a send answer: Sent, Refused, or NoAnswer for an answer that says
// nothing (empty, or not UTF-8).
ContactOutcome JudgeSendAnswer(const QString& answer);

struct GatewayAnswer {
    QByteArray body;  // as received
    QString text;     // decodeAnswer(body)
};

// A balance answer as the program shows it: its text, or «неизвестен» with the reason
// when it is empty or not UTF-8.
QString balanceText(const GatewayAnswer& answer);

// One answer read from the bytes that came off the connection, its end included, by
// the same code the client reads every answer with: a 100 answer is passed over, a
// status outside 200-299 or a "Location" header fails, the body is framed by
// Content-Length, chunks or the end of the bytes. Throws GatewayError.
GatewayAnswer readGatewayAnswer(const QByteArray& bytes);

// The gateway's cookies, kept in memory. Clients that share one (each may work on a
// thread of its own) send back what any of them was given.
class GatewayCookies;
std::shared_ptr<GatewayCookies> makeGatewayCookies();

// The HTTP client of the mailing: one persistent connection, cookies in memory, the
// proxy settings given by the settings loading. Blocking; use it from one thread.
//
// Through a proxy, a send goes onto a connection that carried an earlier answer only
// once that proxy has shown that it keeps connections: a balance request answered on
// such a connection shows it. A balance request whose reused connection is closed
// before any answer byte is asked once more on a new connection, and from then on
// every request of that proxy gets a connection of its own; a send is never repeated.
// A changed proxy is judged afresh.
//
// HTTPS goes through a proxy in a tunnel: "CONNECT host:port" with the proxy's
// credentials, then TLS with the gateway inside it and requests in origin form, the
// proxy's credentials never among them. A tunnel is the gateway's connection and is kept
// as a direct one is. A certificate that fails (unknown CA, another name, out of date)
// fails the request before a byte of it is written; there is no falling back to HTTP.
//
// Limits, so that no peer can hold or swell a request: an answer's header at most 64 KB
// and its body at most 4 MB; at most 10 "100 Continue" answers before the real one; at
// most 50 cookies and 4 KB of Cookie line, the oldest dropped first.
class GatewayClient {
public:
    // Without `cookies` the client keeps a jar of its own.
    explicit GatewayClient(GatewayAddress gateway = GatewayAddress::standard(),
                           std::shared_ptr<GatewayCookies> cookies = {});
    ~GatewayClient();
    GatewayClient(const GatewayClient&) = delete;
    GatewayClient& operator=(const GatewayClient&) = delete;

    void setProxy(const ProxySettings& proxy);
    const ProxySettings& proxy() const;
    // Connect time-out (15 s) and read time-out (60 s without a byte); a request that
    // runs into one fails.
    void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds read);
    // The longest one request may take, all of it (120 s); past it the request fails.
    void setDeadline(std::chrono::milliseconds deadline);

    // Send request; throws GatewayError.
    GatewayAnswer SendMessage(const QString& key, const QString& sender, const QString& recipient,
                              const QByteArray& content, int mesType);
    // Balance request; throws GatewayError.
    GatewayAnswer RequestBalance(const QString& key);

    // From any thread: a balance request under way, or one that begins later, fails at
    // `when` if it has not ended by then (the name lookup, left to the system's
    // resolver, ends in its own time). Sends are never cut.
    void cutBalancesAt(std::chrono::steady_clock::time_point when);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
