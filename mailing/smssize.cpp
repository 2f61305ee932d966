#include "mailing/smssize.h"

#include "base/blanks.h"
#include "base/codepage.h"
#include "mailing/messagetext.h"

#include <QStringList>

namespace {

bool isGsmExtension(QChar c)
{
    switch (c.unicode()) {
    case u'^':
    case u'{':
    case u'}':
    case u'[':
    case u']':
    case u'~':
    case u'\\':
    case u'|':
    case u'€': return true;
    default: return false;
    }
}

// Whether GSM 7-bit's basic table or its extension holds the character. Only those a
// Latin message can hold are looked at: Windows-1251 has no other of GSM's letters.
bool inGsm(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r' || u == u'¤' || u == u'§' || u == u'€')
        return true;
    return u >= 0x20 && u < 0x7F && u != u'`';
}

// What the tooltip calls a character that can't be shown as itself.
QString characterName(QChar c)
{
    switch (c.unicode()) {
    case 0x00A0: return QStringLiteral("неразрывный пробел");
    case 0x00AD: return QStringLiteral("мягкий перенос");
    case u'\t': return QStringLiteral("табуляция");
    default: break;
    }
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
        return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QString(c);
}

// A long message laid out in parts of perPart units each; a character that doesn't fit in
// what is left of a part begins the next one.
class LongParts {
public:
    explicit LongParts(qsizetype perPart)
        : m_perPart(perPart)
    {}
    void add(qsizetype units)
    {
        if (m_used + units > m_perPart) {
            ++m_parts;
            m_used = 0;
        }
        m_used += units;
    }
    qsizetype parts() const { return m_parts; }

private:
    qsizetype m_perPart;
    qsizetype m_parts = 1;
    qsizetype m_used = 0;
};

qsizetype partsOf(qsizetype units, qsizetype single, const LongParts& split)
{
    if (units == 0)
        return 0;
    return units <= single ? 1 : split.parts();
}

}  // namespace

bool gsmHolds(QChar c) { return inGsm(c); }
bool gsmTwoUnits(QChar c) { return isGsmExtension(c); }

SmsSize smsSize(const QString& text, bool translit)
{
    // The type comes from the same rule that prepares the send request.
    bool unicode = false;
    try {
        const int type = PrepareMessage(text, false, translit).type;
        unicode = type == 2;
    } catch (const UnsendableText&) {
        unicode = false;  // only a transliterated text is refused, and that one is Latin
    }
    SmsSize size;
    size.unicode = unicode;
    if (unicode) {
        LongParts split(67);
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A surrogate pair is one character of two units.
            const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            split.add(pair ? 2 : 1);
            i += pair ? 1 : 0;
        }
        size.units = text.size();
        size.parts = partsOf(size.units, 70, split);
        return size;
    }
    // What goes out: the text in Windows-1251, transliterated when it has to be.
    const QString latin = codepage::toUnicode(Transliterate(codepage::fromUnicode(text)));
    for (const QChar c : latin) {
        if (!inGsm(c) && !size.outsideGsm.contains(c))
            size.outsideGsm += c;
    }
    if (!size.outsideGsm.isEmpty()) {
        // Windows-1251 has no character outside the Basic Multilingual Plane: one unit each.
        LongParts split(67);
        for (qsizetype i = 0; i < latin.size(); ++i)
            split.add(1);
        size.units = latin.size();
        size.parts = partsOf(size.units, 70, split);
        return size;
    }
    LongParts split(153);
    for (const QChar c : latin) {
        const qsizetype units = isGsmExtension(c) ? 2 : 1;
        size.units += units;
        split.add(units);
    }
    size.parts = partsOf(size.units, 160, split);
    return size;
}

SmsSize memoSmsSize(const QString& memoText, bool translit)
{
    return smsSize(memoLines(trimBlanks(memoText)), translit);
}

QString smsSizeLine(const SmsSize& size, qsizetype contacts)
{
    return QStringLiteral("Символов: %1 · SMS на контакт: %2%3 · всего SMS: %4")
        .arg(size.units)
        .arg(size.parts)
        .arg(size.outsideGsm.isEmpty() ? QString() : QStringLiteral(" (как Unicode)"))
        .arg(size.parts * contacts);
}

QString smsSizeToolTip(const SmsSize& size)
{
    if (size.outsideGsm.isEmpty())
        return {};
    QStringList names;
    for (const QChar c : size.outsideGsm)
        names.append(characterName(c));
    return QStringLiteral(
               "Этих символов нет в 7-битном алфавите GSM: %1.\n"
               "Шлюз может отправить такое сообщение как Unicode (70 символов в SMS, 67 в каждой части "
               "длинного) или заменить их; здесь SMS посчитаны по худшему случаю.")
        .arg(names.join(QStringLiteral(", ")));
}
