#include "mailing/messagetext.h"

#include "base/codepage.h"
#include "mailing/gatewayclient.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The Russian small letters in the order the replacement table follows (ь, ы, ъ at
// 28 to 30). Bytes of Windows-1251.
constexpr std::array<unsigned char, 33> kAlphabet = {
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xB8, 0xE6, 0xE7, 0xE8, 0xE9,  // а б в г д е ё ж з и й
    0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4,  // к л м н о п р с т у ф
    0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFC, 0xFB, 0xFA, 0xFD, 0xFE, 0xFF,  // х ц ч ш щ ь ы ъ э ю я
};

constexpr std::array<const char*, 33> kReplacement = {
    "a", "b", "v", "g", "d", "e", "yo", "zh", "z", "i",   "i'", "k", "l", "m", "n",  "o",  "p",
    "r", "s", "t", "u", "f", "h", "ts", "4",  "6", "sch", "'",  "y", "'", "e", "yu", "ya",
};

// Byte value to its 1-based position in the alphabet, 0 for any other byte.
constexpr std::array<unsigned char, 256> makePositions()
{
    std::array<unsigned char, 256> p{};
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        p[kAlphabet[i]] = static_cast<unsigned char>(i + 1);
    return p;
}
constexpr std::array<unsigned char, 256> kPosition = makePositions();

// The small form: Latin and Russian capitals to their small letters, the rest as is.
unsigned char smallOf(unsigned char b)
{
    if (b >= 'A' && b <= 'Z')
        return static_cast<unsigned char>(b + ('a' - 'A'));
    if (b >= 0xC0 && b <= 0xDF)
        return static_cast<unsigned char>(b + 0x20);
    if (b == 0xA8)
        return 0xB8;
    return b;
}

}  // namespace

QByteArray CapitalizeFirst(const QByteArray& replacement)
{
    QByteArray out = replacement;
    const qsizetype n = out.size() < 2 ? out.size() : 1;
    for (qsizetype i = 0; i < n; ++i) {
        if (out[i] >= 'a' && out[i] <= 'z')
            out[i] = char(out[i] - ('a' - 'A'));
    }
    return out;
}

QByteArray Transliterate(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        const unsigned char small = smallOf(b);
        const int p = kPosition[small];
        if (p == 0)
            out.append(ch);
        else if (small == b)
            out.append(kReplacement[p - 1]);
        else
            out.append(CapitalizeFirst(QByteArray(kReplacement[p - 1])));
    }
    return out;
}

UnsendableText::UnsendableText(QStringList chars)
    : std::runtime_error("the message cannot carry some characters of its text")
    , characters(std::move(chars))
{}

QStringList unsendableCharacters(const QString& text, bool translit)
{
    QStringList missing = codepage::missingCharacters(text);
    if (!translit)
        missing.removeIf([](const QString& c) { return c.size() != 1 || !c[0].isSurrogate(); });
    return missing;
}

QString nameCharacters(const QStringList& characters)
{
    constexpr qsizetype kNamed = 20;
    QStringList names;
    for (const QString& c : characters.first(std::min(characters.size(), kNamed))) {
        const char32_t code = c.size() == 2 ? QChar::surrogateToUcs4(c[0], c[1]) : c[0].unicode();
        const QString number = QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
        const auto category = QChar::category(code);
        const bool hasFace = QChar::isPrint(code) && category != QChar::Separator_Line
            && category != QChar::Separator_Paragraph && !QChar::isSurrogate(code);
        names.append(hasFace ? QStringLiteral("«%1» (%2)").arg(c, number) : number);
    }
    QString named = names.join(QStringLiteral(", "));
    if (characters.size() > kNamed)
        named += QStringLiteral(" и ещё %1").arg(characters.size() - kNamed);
    return named;
}

PreparedMessage PrepareMessage(const QString& text, bool flash, bool translit)
{
    const QStringList missing = codepage::missingCharacters(text);
    if (!missing.isEmpty()) {
        // Windows-1251 would turn them into '?': the message goes as typed, in UTF-8,
        // or not at all.
        QStringList unsendable = unsendableCharacters(text, translit);
        if (!unsendable.isEmpty())
            throw UnsendableText(std::move(unsendable));
        return {FormEncode(text.toUtf8()), flash ? 4 : 2};
    }
    const QByteArray bytes = codepage::fromUnicode(text);
    const QByteArray latin = Transliterate(bytes);
    if (latin == bytes)
        return {ValueEncode(bytes), flash ? 3 : 1};
    if (translit)
        return {ValueEncode(latin), flash ? 3 : 1};
    return {FormEncode(codepage::toUnicode(bytes).toUtf8()), flash ? 4 : 2};
}

QString memoLines(QString memoText)
{
    memoText.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return memoText;
}
