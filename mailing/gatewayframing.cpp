/*
 * Reads one HTTP answer out of raw bytes with Beast's parser, under the header, body and buffer
 * limits. roomToRead() bounds each read. malformedReason() turns a parser's refusal into words for
 * the user. readGatewayAnswer() feeds a byte array to readFinalAnswer() in pieces, as a socket
 * would. The client reads its answers through readFinalAnswer() as well, so both go through the
 * same framing and the same judging.
 */
#include "mailing/gatewayframing.h"

#include <boost/beast/core/read_size.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace gatewayframing {

// Room for the next read into the buffer; an answer whose header outgrows it fails.
std::size_t roomToRead(beast::flat_buffer& buffer)
{
    std::size_t size = 0;
    try {
        // Asks for at most 65536 bytes, and never more than the room left under kBufferLimit (128
        // KB).
        size = beast::read_size(buffer, 65536);
    } catch (const std::length_error&) {
        size = 0;
    }
    // No room, or the length_error above, means the 128 KB buffer is full and the parser still
    // wants more header. Either one fails the answer.
    if (size == 0)
        throw GatewayError("the answer's header is too large",
                           QStringLiteral("ответ шлюза не по правилам HTTP: заголовок слишком велик."));
    return size;
}

// What is wrong with an answer the parser refused, in Russian, by the parser's code.
QString malformedReason(const beast::error_code& ec)
{
    QString what;
    // Related parser codes share one phrase. Any code not named here gets the general phrase.
    if (ec == http::error::bad_version)
        what = QStringLiteral("неверная версия протокола");
    else if (ec == http::error::bad_status)
        what = QStringLiteral("неверный код статуса");
    else if (ec == http::error::bad_reason)
        what = QStringLiteral("неверная строка статуса");
    else if (ec == http::error::bad_field || ec == http::error::bad_value || ec == http::error::bad_obs_fold)
        what = QStringLiteral("неверное поле заголовка");
    else if (ec == http::error::bad_line_ending)
        what = QStringLiteral("неверный конец строки");
    else if (ec == http::error::header_limit)
        what = QStringLiteral("заголовок слишком велик");
    else if (ec == http::error::body_limit)
        what = QStringLiteral("тело ответа больше 4 МБ");
    else if (ec == http::error::bad_content_length)
        what = QStringLiteral("неверная длина тела (Content-Length)");
    else if (ec == http::error::bad_transfer_encoding || ec == http::error::bad_chunk
             || ec == http::error::bad_chunk_extension)
        what = QStringLiteral("неверное деление на части (chunked)");
    else
        what = QStringLiteral("ответ не разобран");
    return QStringLiteral("ответ шлюза не по правилам HTTP: %1.").arg(what);
}

}  // namespace gatewayframing

GatewayAnswer readGatewayAnswer(const QByteArray& bytes)
{
    // The bytes arrive the way the socket gives them: at most one read's room at a time.
    beast::flat_buffer buffer{gatewayframing::kBufferLimit};
    qsizetype offset = 0;
    // Called by readOneAnswer() whenever the parser needs more bytes. Returning false is taken as
    // the peer closing the connection.
    const auto more = [&] {
        const std::size_t room = gatewayframing::roomToRead(buffer);
        const qsizetype n = std::min<qsizetype>(qsizetype(room), bytes.size() - offset);
        // n is zero once every byte has been handed over. At that point a partial answer fails and
        // an answer framed by the close is ended with put_eof.
        if (n <= 0)
            return false;
        auto space = buffer.prepare(std::size_t(n));
        std::memcpy(space.data(), bytes.constData() + offset, std::size_t(n));
        buffer.commit(std::size_t(n));
        offset += n;
        return true;
    };
    // No cookies are taken here, so seen() does nothing. Whether the connection closes does not
    // matter for bytes that are already complete.
    return gatewayframing::readFinalAnswer(buffer, more, [](const gatewayframing::AnswerParser&) {}).answer;
}
