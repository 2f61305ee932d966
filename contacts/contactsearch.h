#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

// Finding contacts by what is typed into the contact list's search field, and the orders
// the list can be shown in. Both work on the rows' Windows-1251 bytes (the group file's
// own), so that a million rows are searched in tens of milliseconds.
//
// The rule of a search. What is typed is trimmed; nothing left finds every row. Then a
// row is found when
//   - its full name or its phone key (phonekey::key), both folded (lower case, «ё» as
//     «е»), holds the typed text folded the same way; a text with a character that
//     Windows-1251 lacks finds no name;
//   - or the typed text is a number being typed (a digit at least, nothing but digits,
//     separators and one "+" before the first digit) and the row holds its digits: so
//     "916 111" finds "+7 (916) 111-22-33", whose key is "79161112233";
//   - or that number begins with "8" (no "+"): the Russian trunk prefix, which the key
//     writes as "7". A key that begins with "7" and the digits after the 8 is found, so
//     "8916" finds "+7 916 …" and "8" alone every Russian number (and every "8" in a key).
namespace contactsearch {

// A name as compared: lower case, «ё» as «е».
QString foldName(QStringView name);

// What is typed, ready to compare.
struct Query {
    bool all = true;           // nothing typed: every row is found
    bool nameUsable = false;   // the folded text has a Windows-1251 form
    QByteArray text;           // the folded text, in Windows-1251
    QByteArray digits;         // a number being typed: its digits; empty otherwise
    bool trunkPrefix = false;  // that number begins with "8"

    bool operator==(const Query& other) const = default;
};
Query prepare(QStringView typed);

// Whether every row `after` finds is one that `before` finds too, so that a search
// narrowed by typing on can look only among the rows found before.
bool narrows(const Query& before, const Query& after);

// The rows' folded phone keys and names held side by side in one block of bytes, which
// a search runs through.
class Index {
public:
    using Bytes = std::function<QByteArray(qsizetype row)>;
    // The rows' phones and full names as Windows-1251 bytes.
    void build(qsizetype count, const Bytes& phone, const Bytes& fio);
    void clear();
    bool isBuilt() const { return !m_start.empty(); }
    qsizetype count() const { return m_start.empty() ? 0 : qsizetype(m_start.size()) - 1; }
    // The memory the index holds.
    qsizetype bytes() const;

    bool found(const Query& query, qsizetype row) const;
    // Those of `rows` (in their order) that the query finds.
    std::vector<int> filter(const Query& query, const std::vector<int>& rows) const;
    // The rows the query finds, in file order.
    std::vector<int> filter(const Query& query) const;

    // A row's folded phone key.
    QByteArrayView key(qsizetype row) const;

private:
    // Per row: the folded key, byte 1, the folded name; rows follow each other.
    QByteArray m_text;
    std::vector<quint32> m_start;  // where each row begins, and the end
};

// The orders of the list: each gives every row of the group once, ascending, rows that
// compare equal in file order.
// By phone key (as text: "7900…" before "7916…").
std::vector<int> orderByKey(const Index& index);
// By full name in the order of the Russian alphabet (а … е, ё, ж … я; «ё» a letter of
// its own after «е»), small and capital letters alike: signs and spaces first, then
// digits, Cyrillic letters, Latin ones. Names the same but for letter case: capitals
// first.
std::vector<int> orderByName(qsizetype count, const Index::Bytes& fio);
// Compares two full names (Windows-1251) as orderByName orders them: <0, 0, >0.
int compareNames(QByteArrayView a, QByteArrayView b);

}  // namespace contactsearch
