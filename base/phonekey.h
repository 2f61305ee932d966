#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// One number, one key: the forms in which people write a phone ("+7 (916) 111-22-33",
// "8 916 111 22 33", "89161112233") compare equal through their key. The key is only for
// comparing: what is stored and sent stays as it was written.
namespace phonekey {

// What people put between the digits of a number: blanks of every kind (the space, a
// tab, the no-break and thin spaces of a copied page), "-" and the dashes and minus
// sign of a word processor, "(", ")" and ".".
bool isSeparator(QChar c);

// The comparison key of a phone. Separators are dropped, and so is a "+" before the
// first digit. Of a number made only of digits after that:
//   - eleven digits beginning with 7, with or without "+", stay as they are;
//   - without "+", eleven digits beginning with 8 (the Russian trunk prefix) and ten
//     beginning with 9 (a Russian mobile without its country code) become 7 and the ten
//     digits after the prefix;
//   - any other number keeps its digits: after a "+" the digits are an international
//     number, and "+8..." or "+9..." are not Russian ones.
// A phone that holds anything else (a letter, "/", a "+" after a digit) is no number:
// its key is its text without separators, with its leading "+" kept, so it equals only
// phones written the same way.
QString key(QStringView phone);

// Whether two phones are the same number. A phone of separators only (an empty key)
// equals only the same text.
bool sameNumber(QStringView a, QStringView b);

// The digits of a text that is a number written with separators: at least one digit,
// and nothing but digits, separators and one "+" before the first digit
// ("+7 (900) 123-45-67" gives "79001234567"). Nothing for any other text.
std::optional<QString> writtenDigits(QStringView text);

// How many digits the phone holds: a number people can be reached at has at least
// kUsableDigits.
qsizetype digitCount(QStringView phone);
constexpr qsizetype kUsableDigits = 7;

// A set of keys small enough for millions of numbers: a key of at most 18 digits (every
// phone number there is) is kept as one integer, any other key as its text.
class KeySet {
public:
    void reserve(qsizetype size) { m_numbers.reserve(size); }
    // Adds the key; false when it was there already.
    bool insert(QStringView key);
    bool contains(QStringView key) const;

private:
    QSet<quint64> m_numbers;
    QSet<QString> m_others;
};

}  // namespace phonekey
