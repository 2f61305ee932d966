#pragma once

// How the client reads the gateway's answers off a connection: the limits on an answer,
// the framing of one answer and the passing over of "100 Continue". Shared by the client
// and readGatewayAnswer(); nothing here knows of sockets.

#include "mailing/gatewayclient.h"

#include <QString>

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace gatewayframing {

constexpr std::uint64_t kBodyLimit = 4 * 1024 * 1024;  // the gateway's answers are a line or a page
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kBufferLimit = kHeaderLimit + 64 * 1024;
// "100 Continue" answers passed over before the real one; a peer that sends more is
// stalling (each may bring cookies, too).
constexpr int kInterimLimit = 10;

// Room for the next read into the buffer; an answer whose header outgrows it fails.
std::size_t roomToRead(boost::beast::flat_buffer& buffer);

using AnswerParser = boost::beast::http::response_parser<boost::beast::http::string_body>;

// What is wrong with an answer the parser refused, in Russian, by the parser's code.
QString malformedReason(const boost::beast::error_code& ec);

// Reads one answer (header and body) into the parser from what the buffer holds,
// calling more() for further bytes; more() returns false at the end of the stream.
template <class Parser, class More>
void readOneAnswer(boost::beast::flat_buffer& buffer, Parser& parser, More&& more)
{
    while (!parser.is_done()) {
        if (buffer.size() != 0) {
            boost::beast::error_code ec;
            const std::size_t used = parser.put(buffer.data(), ec);
            buffer.consume(used);
            if (ec && ec != boost::beast::http::error::need_more)
                throw GatewayError("malformed answer: " + ec.message(), malformedReason(ec));
            if (!ec && used != 0)
                continue;
        }
        if (!more()) {
            if (!parser.got_some())
                throw GatewayError("the connection was closed without an answer",
                                   QStringLiteral("соединение закрыто без ответа."));
            boost::beast::error_code ec;
            parser.put_eof(ec);
            if (ec)
                throw GatewayError("the connection was closed in the middle of the answer",
                                   QStringLiteral("соединение закрыто посреди ответа."));
        }
    }
}

struct FinalAnswer {
    GatewayAnswer answer;
    bool closes = false;  // the connection can't carry another request
};

// The answer to one request: 100 answers are passed over, every answer read is shown
// to seen() (for its cookies), then the final one is judged: a status outside 200-299
// or a redirect throws GatewayError.
template <class More, class Seen>
FinalAnswer readFinalAnswer(boost::beast::flat_buffer& buffer, More&& more, Seen&& seen)
{
    int interim = 0;
    for (;;) {
        AnswerParser parser;
        parser.header_limit(kHeaderLimit);
        parser.body_limit(kBodyLimit);
        readOneAnswer(buffer, parser, more);
        seen(parser);

        const unsigned status = parser.get().result_int();
        if (status == 100) {
            if (++interim > kInterimLimit)
                throw GatewayError("too many interim answers",
                                   QStringLiteral("шлюз прислал слишком много промежуточных ответов (100 Continue)."));
            continue;
        }

        FinalAnswer result;
        result.closes = parser.need_eof() || !parser.keep_alive();
        const bool location = parser.get().find(boost::beast::http::field::location) != parser.get().end();
        if (status >= 300 && status <= 399 && location)
            throw GatewayError("the gateway answered with a redirect",
                               QStringLiteral("шлюз ответил перенаправлением (статус %1).").arg(status));
        if (status < 200 || status > 299)
            throw GatewayError("the gateway answered status " + std::to_string(status),
                               QStringLiteral("шлюз ответил статусом %1.").arg(status));
        if (location)
            throw GatewayError("the gateway answered with a redirect",
                               QStringLiteral("шлюз ответил перенаправлением (статус %1).").arg(status));

        const std::string& body = parser.get().body();
        result.answer.body = QByteArray(body.data(), qsizetype(body.size()));
        result.answer.text = decodeAnswer(result.answer.body);
        return result;
    }
}

}  // namespace gatewayframing
