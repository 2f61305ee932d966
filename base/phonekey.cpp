/*
 * Turns written phone numbers into comparison keys and keeps such keys compactly. bare() drops
 * separators and one leading "+" and notes whether only digits remain. key() builds on that and
 * rewrites the Russian trunk and mobile forms to a leading 7, and sameNumber() and writtenDigits()
 * use the same stripped text. KeySet packs an all-digit key into one integer through packed() and
 * keeps any other key as a string, so insert and contains agree only when given the same key text.
 */
#include "base/phonekey.h"

#include <algorithm>

namespace phonekey {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The phone without its separators and its leading "+", and what it was made of.
struct Bare {
    QString rest;
    bool plus = false;
    bool digitsOnly = true;
};

Bare bare(QStringView phone)
{
    Bare b;
    b.rest.reserve(phone.size());
    for (QChar c : phone) {
        if (isSeparator(c))
            continue;
        // A "+" counts only before any other kept character, and only once: in "+7+9" the second
        // "+" is kept in rest and makes digitsOnly false.
        if (c == u'+' && b.rest.isEmpty() && !b.plus) {
            b.plus = true;
            continue;
        }
        if (!isDigit(c))
            b.digitsOnly = false;
        b.rest.append(c);
    }
    return b;
}

// A key of 1 to 18 digits as the number "1" followed by them, below 2^63: the leading 1
// keeps "007" apart from "7".
std::optional<quint64> packed(QStringView key)
{
    // Eighteen digits at most: "1" and eighteen nines is about 2e18, below 2^63. For example "007"
    // packs to 1007 and "7" to 17, so the two stay apart.
    if (key.isEmpty() || key.size() > 18)
        return std::nullopt;
    quint64 value = 1;
    for (const QChar c : key) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}  // namespace

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case u'-':
    case u'(':
    case u')':
    case u'.':
    case 0x2010:  // hyphen
    case 0x2011:  // non-breaking hyphen
    case 0x2012:  // figure dash
    case 0x2013:  // en dash
    case 0x2014:  // em dash
    case 0x2015:  // horizontal bar
    case 0x2212:  // minus sign
        return true;
    default: return c.isSpace();
    }
}

QString key(QStringView phone)
{
    Bare b = bare(phone);
    // For example "+7 abc" gives "+7abc", and a text of separators only gives an empty key.
    if (!b.digitsOnly || b.rest.isEmpty())
        return b.plus ? QStringLiteral("+") + b.rest : b.rest;
    const qsizetype n = b.rest.size();
    // For example "8 916 111 22 33" leaves "89161112233", which becomes "79161112233"; "916 111 22
    // 33" leaves ten digits starting with 9, which gain a leading 7.
    if (!b.plus && n == 11 && b.rest.front() == u'8')
        b.rest[0] = u'7';
    else if (!b.plus && n == 10 && b.rest.front() == u'9')
        b.rest.prepend(u'7');
    return b.rest;
}

bool sameNumber(QStringView a, QStringView b)
{
    const QString keyA = key(a);
    // Reached for an empty text or one made only of separators.
    if (keyA.isEmpty())
        return a == b;
    return keyA == key(b);
}

std::optional<QString> writtenDigits(QStringView text)
{
    const Bare b = bare(text);
    if (b.rest.isEmpty() || !b.digitsOnly)
        return std::nullopt;
    return b.rest;
}

// Digits are counted in the raw text: separators and any other characters are ignored.
qsizetype digitCount(QStringView phone) { return std::count_if(phone.begin(), phone.end(), isDigit); }

bool KeySet::insert(QStringView key)
{
    if (const std::optional<quint64> number = packed(key)) {
        // Whether the key was new is read from the change in the set's size.
        const qsizetype before = m_numbers.size();
        m_numbers.insert(*number);
        return m_numbers.size() != before;
    }
    const qsizetype before = m_others.size();
    m_others.insert(key.toString());
    return m_others.size() != before;
}

bool KeySet::contains(QStringView key) const
{
    if (const std::optional<quint64> number = packed(key))
        return m_numbers.contains(*number);
    return m_others.contains(key.toString());
}

}  // namespace phonekey
