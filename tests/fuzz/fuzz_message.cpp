// Message text preparation: whatever the text, the content is pure ASCII of unreserved
// bytes and "%XX" (and "+" for a space in a Unicode message), the type fits the boxes,
// and decoding the content gives back the bytes that were meant.

#include "base/codepage.h"
#include "mailing/gatewayclient.h"
#include "mailing/messagetext.h"
#include "tests/fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>

namespace {

bool unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '*';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;  // small letters are not allowed either
}

// The bytes behind a content; aborts on anything the gateway's encodings never give.
QByteArray decodeContent(const QByteArray& content, bool plusIsSpace)
{
    QByteArray out;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (unreserved(c)) {
            out += c;
        } else if (c == '+') {
            FUZZ_CHECK(plusIsSpace);
            out += ' ';
        } else {
            FUZZ_CHECK(c == '%' && i + 2 < content.size());
            const int high = hexValue(content[i + 1]);
            const int low = hexValue(content[i + 2]);
            FUZZ_CHECK(high >= 0 && low >= 0);
            const char byte = char(high * 16 + low);
            FUZZ_CHECK(!unreserved(byte) && !(plusIsSpace && byte == ' '));
            out += byte;
            i += 2;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const QByteArray raw(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const bool flash = flags & 1;
    const bool translit = flags & 2;
    // The memo's text: Windows-1251 bytes, or UTF-8 with characters the code page lacks.
    const QString text = (flags & 4) ? QString::fromUtf8(raw) : codepage::toUnicode(raw);

    // Characters outside Windows-1251 go as typed in a Unicode message, or, with Translit,
    // not at all.
    const QStringList missing = codepage::missingCharacters(text);
    PreparedMessage message;
    try {
        message = PrepareMessage(text, flash, translit);
    } catch (const UnsendableText& e) {
        FUZZ_CHECK(!missing.isEmpty() && !e.characters.isEmpty());
        FUZZ_CHECK(e.characters == unsendableCharacters(text, translit));
        return 0;
    }
    FUZZ_CHECK(message.type >= 1 && message.type <= 4);
    FUZZ_CHECK((message.type == 3 || message.type == 4) == flash);
    if (!missing.isEmpty()) {
        FUZZ_CHECK(!translit && (message.type == 2 || message.type == 4));
        FUZZ_CHECK(QString::fromUtf8(decodeContent(message.content, true)) == text);
        return 0;
    }

    const QByteArray bytes = codepage::fromUnicode(text);
    const QByteArray latin = Transliterate(bytes);
    const bool hasRussian = latin != bytes;
    if (message.type == 1 || message.type == 3) {
        FUZZ_CHECK(!hasRussian || translit);
        FUZZ_CHECK(decodeContent(message.content, false) == latin);
        for (const char c : latin)  // nothing Russian is left after the transliteration
            FUZZ_CHECK(Transliterate(QByteArray(1, c)) == QByteArray(1, c));
    } else {
        FUZZ_CHECK(hasRussian && !translit);
        FUZZ_CHECK(decodeContent(message.content, true) == codepage::toUnicode(bytes).toUtf8());
    }
    FUZZ_CHECK(ValueEncode(raw).size() >= raw.size());
    return 0;
}
