#include "mailing/placeholders.h"

#include "base/codepage.h"
#include "mailing/mailingrun.h"
#include "mailing/messagetext.h"

#include <algorithm>
#include <array>

namespace placeholders {

namespace {

enum class Kind { Name, Phone, Unknown };

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }

Kind kindOf(QStringView inner)
{
    if (inner.compare(u"ФИО", Qt::CaseInsensitive) == 0)
        return Kind::Name;
    if (inner.compare(u"Телефон", Qt::CaseInsensitive) == 0)
        return Kind::Phone;
    return Kind::Unknown;
}

// Goes through the text once, from left to right: `text` for each stretch of plain text
// (possibly empty), `slot` for each placeholder with its braces.
template <typename Text, typename Slot>
void walk(QStringView text, Text&& onText, Slot&& onSlot)
{
    qsizetype from = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at] != u'{') {
            ++at;
            continue;
        }
        qsizetype end = at + 1;
        while (end < text.size() && text[end] != u'{' && text[end] != u'}' && !isLineBreak(text[end]))
            ++end;
        if (end == text.size() || text[end] != u'}') {
            at = end;  // this '{' is text; a '{' that stopped the search may open one
            continue;
        }
        onText(text.sliced(from, at - from));
        onSlot(kindOf(text.sliced(at + 1, end - at - 1)), text.sliced(at, end - at + 1));
        at = from = end + 1;
    }
    onText(text.sliced(from));
}

// Blanks and control characters off both ends, as trimBlanks does.
QStringView trimmed(QStringView value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && value[begin].unicode() <= 32)
        ++begin;
    while (end > begin && value[end - 1].unicode() <= 32)
        --end;
    return value.sliced(begin, end - begin);
}

// For each byte of Windows-1251, how many Latin characters Translit makes of it; 0 for a
// byte it keeps.
const std::array<unsigned char, 256>& translitLengths()
{
    static const std::array<unsigned char, 256> lengths = [] {
        std::array<unsigned char, 256> l{};
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            const QByteArray latin = Transliterate(one);
            l[std::size_t(b)] = latin == one ? 0 : static_cast<unsigned char>(latin.size());
        }
        return l;
    }();
    return lengths;
}

// What a character of the BMP is to a message, in one byte: its GSM units after
// Translit (the letters Translit changes: as many as it makes of them), and flags.
constexpr unsigned char kUnits = 0x03;
constexpr unsigned char kRussian = 0x04;          // Translit changes it
constexpr unsigned char kExtension = 0x08;        // GSM's extension table: two units
constexpr unsigned char kOutsideGsm = 0x10;       // in Windows-1251, not in GSM 7-bit
constexpr unsigned char kOutsideCodePage = 0x20;  // not in Windows-1251 (and every surrogate)

const std::vector<unsigned char>& characterClasses()
{
    static const std::vector<unsigned char> classes = [] {
        std::vector<unsigned char> k(0x10000);
        const auto& lengths = translitLengths();
        for (std::size_t u = 0; u < k.size(); ++u) {
            const QChar c{char16_t(u)};
            const int byte = codepage::byteOf(c);
            if (byte < 0)
                k[u] = kOutsideCodePage;
            else if (lengths[std::size_t(byte)] > 0)
                k[u] = static_cast<unsigned char>(kRussian | lengths[std::size_t(byte)]);
            else if (!gsmHolds(c))
                k[u] = kOutsideGsm | 1;
            else if (gsmTwoUnits(c))
                k[u] = kExtension | 2;
            else
                k[u] = 1;
        }
        return k;
    }();
    return classes;
}

// A long message laid out in parts, a character never cut between two.
struct Layout {
    qsizetype perPart;
    qsizetype parts = 1;
    qsizetype used = 0;
    qsizetype units = 0;
    void add(qsizetype n)
    {
        if (used + n > perPart) {
            ++parts;
            used = 0;
        }
        used += n;
        units += n;
    }
    // A text's characters in turn: in a Unicode message a surrogate pair is one of two
    // units; a Latin one (only texts within the code page and GSM come here) counts what
    // Translit makes of each letter, and an extension character as two.
    void lay(QStringView text, bool unicode)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (unicode) {
                const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
                add(pair ? 2 : 1);
                i += pair ? 1 : 0;
            } else if (const int latin = translitLengths()[std::size_t(codepage::byteOf(c))]; latin > 0) {
                for (int k = 0; k < latin; ++k)
                    add(1);
            } else {
                add(gsmTwoUnits(c) ? 2 : 1);
            }
        }
    }
};

qsizetype partsOfEvenUnits(qsizetype units, qsizetype single, qsizetype perPart)
{
    if (units == 0)
        return 0;
    return units <= single ? 1 : (units + perPart - 1) / perPart;
}

}  // namespace

Use scan(QStringView text)
{
    Use use;
    walk(
        text, [](QStringView) {},
        [&use](Kind kind, QStringView token) {
            if (kind == Kind::Name)
                use.name = true;
            else if (kind == Kind::Phone)
                use.phone = true;
            else if (!use.unknown.contains(token))
                use.unknown.append(token.toString());
        });
    return use;
}

QString valueInText(QStringView value)
{
    const QStringView inner = trimmed(value);
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (!isLineBreak(inner[i])) {
            out.append(inner[i]);
            continue;
        }
        out.append(u' ');
        if (inner[i] == u'\r' && i + 1 < inner.size() && inner[i + 1] == u'\n')
            ++i;
    }
    return out;
}

QString personalText(const QString& text, const QString& name, const QString& phone)
{
    if (!text.contains(u'{'))
        return text;
    QString out;
    out.reserve(text.size() + name.size());
    walk(
        text, [&out](QStringView piece) { out.append(piece); },
        [&](Kind kind, QStringView token) {
            if (kind == Kind::Name)
                out.append(valueInText(name));
            else if (kind == Kind::Phone)
                out.append(valueInText(phone));
            else
                out.append(token);
        });
    return out;
}

QString unknownWarning(const QStringList& unknown)
{
    if (unknown.isEmpty())
        return {};
    constexpr qsizetype kShown = 30;
    QStringList shown;
    for (const QString& token : unknown)
        shown.append(token.size() <= kShown ? token : token.first(kShown - 2) + QStringLiteral("…}"));
    return QStringLiteral(
               "Текст сообщения содержит неизвестные подстановки: %1. Можно использовать {ФИО} (имя контакта) и "
               "{Телефон} (его номер).")
        .arg(shown.join(QStringLiteral(", ")));
}

void PersonalSizer::Measure::add(const Measure& other)
{
    latinUnits += other.latinUnits;
    latinChars += other.latinChars;
    utf16 += other.utf16;
    russian = russian || other.russian;
    extension = extension || other.extension;
    pair = pair || other.pair;
    outsideGsm = outsideGsm || other.outsideGsm;
    special = special || other.special;
    lone = lone || other.lone;
}

PersonalSizer::Measure PersonalSizer::measure(QStringView text)
{
    const auto& classes = characterClasses();
    Measure m;
    unsigned char seen = 0;  // the flags of every character
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const unsigned char k = classes[c.unicode()];
        seen |= k;
        if (k & kOutsideCodePage) {
            // Such a message is Unicode (or can't go with Translit), and a surrogate pair
            // is one character of two units.
            const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            m.pair = m.pair || pair;
            m.lone = m.lone || (c.isSurrogate() && !pair);
            m.utf16 += pair ? 2 : 1;
            i += pair ? 1 : 0;
            continue;
        }
        ++m.utf16;
        const int units = k & kUnits;
        m.latinUnits += units;
        m.latinChars += (k & kRussian) ? units : 1;
    }
    m.special = (seen & kOutsideCodePage) != 0;
    m.russian = (seen & kRussian) != 0;
    m.extension = (seen & kExtension) != 0;
    m.outsideGsm = (seen & kOutsideGsm) != 0;
    return m;
}

PersonalSizer::PersonalSizer(const QString& text, bool translit)
    : m_text(text)
    , m_translit(translit)
{
    walk(
        QStringView(m_text),
        [this](QStringView piece) {
            if (!piece.isEmpty())
                m_items.push_back({piece, 0});
        },
        [this](Kind kind, QStringView token) {
            if (kind == Kind::Unknown)
                m_items.push_back({token, 0});
            else
                m_items.push_back({{}, kind == Kind::Name ? 'n' : 'p'});
            m_names += kind == Kind::Name ? 1 : 0;
            m_phones += kind == Kind::Phone ? 1 : 0;
        });
    for (const Item& item : m_items)
        m_fixed.add(measure(item.text));
}

PersonalSizer::Parts PersonalSizer::parts(const QString& name, const QString& phone) const
{
    Measure all = m_fixed;
    const QStringView nameView = trimmed(name);
    const QStringView phoneView = trimmed(phone);
    for (const auto& [view, times] : {std::pair{nameView, m_names}, std::pair{phoneView, m_phones}}) {
        if (times == 0)
            continue;
        Measure value = measure(view);
        // A line break inside a value becomes a blank: such rare values take the exact way.
        value.special = value.special || std::any_of(view.begin(), view.end(), isLineBreak);
        if (value.special)
            return slowParts(name, phone);
        value.latinUnits *= times;
        value.latinChars *= times;
        value.utf16 *= times;
        all.add(value);
    }
    // Texts that can't go as they are (the start checks stop them) are counted the exact way.
    if (all.lone || (all.special && m_translit))
        return slowParts(name, phone);
    Parts p;
    p.unicode = all.special || (!m_translit && all.russian);
    if (p.unicode) {
        p.parts = all.pair ? laidOutParts(nameView, phoneView, true) : partsOfEvenUnits(all.utf16, 70, 67);
        return p;
    }
    if (all.outsideGsm) {
        p.outsideGsm = true;
        p.parts = partsOfEvenUnits(all.latinChars, 70, 67);
        return p;
    }
    p.parts = all.extension ? laidOutParts(nameView, phoneView, false) : partsOfEvenUnits(all.latinUnits, 160, 153);
    return p;
}

PersonalSizer::Parts PersonalSizer::slowParts(const QString& name, const QString& phone) const
{
    const SmsSize size = smsSize(personalText(m_text, name, phone), m_translit);
    return {size.parts, size.unicode, !size.outsideGsm.isEmpty()};
}

qsizetype PersonalSizer::laidOutParts(QStringView name, QStringView phone, bool unicode) const
{
    Layout layout{unicode ? 67 : 153};
    for (const Item& item : m_items) {
        if (item.slot == 'n')
            layout.lay(name, unicode);
        else if (item.slot == 'p')
            layout.lay(phone, unicode);
        else
            layout.lay(item.text, unicode);
    }
    if (layout.units == 0)
        return 0;
    return layout.units <= (unicode ? 70 : 160) ? 1 : layout.parts;
}

PersonalTotal personalTotal(const QList<MailingRecipient>& recipients, const QString& text, bool translit)
{
    const Use use = scan(text);
    const PersonalSizer sizer(text, translit);
    PersonalTotal total;
    bool first = true;
    for (const MailingRecipient& r : recipients) {
        if (!r.ticked)
            continue;
        if (use.name && trimmed(r.name).isEmpty())
            ++total.emptyNames;
        const PersonalSizer::Parts p = sizer.parts(r.name, r.phone);
        total.sms += p.parts;
        total.outsideGsm = total.outsideGsm || p.outsideGsm;
        total.fewestParts = first ? p.parts : std::min(total.fewestParts, p.parts);
        total.mostParts = std::max(total.mostParts, p.parts);
        first = false;
    }
    return total;
}

QString personalSmsSizeLine(const SmsSize& size, bool name)
{
    const QString longest =
        name ? QStringLiteral("для самого длинного ФИО") : QStringLiteral("для самого длинного номера");
    return QStringLiteral("Символов: %1 · SMS на контакт: %2 (%3%4)")
        .arg(size.units)
        .arg(size.parts)
        .arg(size.outsideGsm.isEmpty() ? QString() : QStringLiteral("как Unicode, "), longest);
}

void Sample::take(const QString& contactName, const QString& contactPhone)
{
    if (trimmed(contactName).size() > name.size())
        name = valueInText(contactName);
    if (trimmed(contactPhone).size() > phone.size())
        phone = valueInText(contactPhone);
}

}  // namespace placeholders
