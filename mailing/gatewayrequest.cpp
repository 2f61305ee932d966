// Request making and answer judging: the query strings' encodings, the request target's
// escapes, the decoding of an answer and the verdict on it.

#include "mailing/gatewayrequest.h"

#include "mailing/gatewayclient.h"

#include "base/codepage.h"

#include <QStringDecoder>

QByteArray ValueEncode(const QByteArray& bytes)
{
    // Qt's unreserved set is A-Z a-z 0-9 - . _ ~; the gateway's has '*' instead of '~'.
    return bytes.toPercentEncoding("*", "~");
}

QByteArray FormEncode(const QByteArray& bytes)
{
    QByteArray encoded = bytes.toPercentEncoding(" *", "~");
    encoded.replace(' ', '+');
    return encoded;
}

QString decodeAnswer(const QByteArray& body)
{
    if (body.isEmpty())
        return {};
    // Stateless: a sequence cut off at the end of the body counts as ill-formed too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        return {};
    return codepage::toUnicode(codepage::fromUnicode(text));
}

QString balanceText(const GatewayAnswer& answer)
{
    if (!answer.text.isEmpty())
        return answer.text;
    if (answer.body.trimmed().isEmpty())
        return QStringLiteral("неизвестен (шлюз ответил пустым ответом)");
    return QStringLiteral("неизвестен (ответ шлюза не в кодировке UTF-8)");
}

ContactOutcome JudgeSendAnswer(const QString& answer)
{
    if (answer.isEmpty())
        return ContactOutcome::NoAnswer;
    if (answer.contains(QStringLiteral("Сообщение успешно отправлено")))
        return ContactOutcome::Sent;
    return ContactOutcome::Refused;
}

namespace gatewayrequest {
namespace {

// Bytes that cannot stand in a request target as they are: controls, space, 8-bit.
bool needsEscape(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b >= 0x7F;
}

}  // namespace

void appendTargetPiece(std::string& out, const QByteArray& piece)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : piece) {
        if (needsEscape(c)) {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        } else {
            out += c;
        }
    }
}

}  // namespace gatewayrequest
