/*
 * Searches and orders a group's rows on their Windows-1251 bytes. prepare turns the typed text
 * into a Query once. Index::build lays every row out in one block as its folded phone key, byte 1
 * and its folded name, and found and filter scan that block with plain substring searches. narrows
 * lets a caller filter only the previous result while typing goes on. orderByKey reads a built
 * index, while orderByName and compareNames rank the raw name bytes through a table that puts them
 * in alphabet order.
 */
#include "contacts/contactsearch.h"

#include "base/codepage.h"
#include "base/phonekey.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string_view>

namespace contactsearch {

namespace {

// Byte 1 never occurs in a row's folded bytes or in a prepared query, since both turn control
// characters into blanks, so no match can run from a key into its name.
constexpr char kKeyEnd = '\x01';  // between a row's key and its name in the index

QChar foldChar(QChar c)
{
    const QChar lower = c.toLower();
    // Capital «Ё» is lowered to «ё» first, so it also ends as «е».
    return lower == u'ё' ? u'е' : lower;
}

// Each Windows-1251 byte folded as foldName folds its character; control characters
// (which a search never types) become blanks, so that a row's bytes never hold the byte
// between its key and its name.
const std::array<char, 256>& foldTable()
{
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            if (b < 0x20) {
                t[b] = ' ';
                continue;
            }
            // Each byte is decoded, folded and encoded again; a folded character the code page
            // lacks leaves the byte as it was.
            const QChar c = codepage::toUnicode(QByteArray(1, char(b))).at(0);
            const int folded = codepage::byteOf(foldChar(c));
            t[b] = char(folded >= 0 ? folded : b);
        }
        return t;
    }();
    return table;
}

void appendFolded(QByteArray& to, QByteArrayView bytes)
{
    const std::array<char, 256>& fold = foldTable();
    const qsizetype at = to.size();
    to.resize(at + bytes.size());
    char* out = to.data() + at;
    for (const char b : bytes)
        *out++ = fold[static_cast<unsigned char>(b)];
}

bool isAsciiSeparator(char c)
{
    switch (c) {
    case '-':
    case '(':
    case ')':
    case '.':
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r': return true;
    default: return false;
    }
}

// phonekey::key of a phone written in ASCII, made straight from its bytes: the rows of a
// group are keyed without a string of their own each. Nothing for any other phone.
bool asciiKey(QByteArrayView phone, QByteArray& key)
{
    key.clear();
    bool plus = false;
    bool digitsOnly = true;
    for (const char c : phone) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
        if (isAsciiSeparator(c))
            continue;
        // A '+' is dropped only before any other key character, and only once; a later '+' goes
        // into the key and makes it not all digits.
        if (c == '+' && key.isEmpty() && !plus) {
            plus = true;
            continue;
        }
        digitsOnly = digitsOnly && c >= '0' && c <= '9';
        key.append(c);
    }
    // A key holding anything but digits, or nothing at all, gets its '+' back and skips the
    // Russian rewrites below.
    if (!digitsOnly || key.isEmpty()) {
        if (plus)
            key.prepend('+');
        return true;
    }
    // Without '+', eleven digits starting with 8 become 7…, and ten starting with 9 get a 7 before
    // them: «8 (916) 111-22-33» and «916 111 22 33» both give «79161112233».
    if (!plus && key.size() == 11 && key.front() == '8')
        key[0] = '7';
    else if (!plus && key.size() == 10 && key.front() == '9')
        key.prepend('7');
    return true;
}

// Where each Windows-1251 byte stands in the order of names, as a rank: small and capital
// letters share theirs.
const std::array<unsigned char, 256>& nameRanks()
{
    static const std::array<unsigned char, 256> ranks = [] {
        const QString alphabet = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
        std::array<int, 256> weight{};
        for (int b = 0; b < 256; ++b) {
            const QChar lower = codepage::toUnicode(QByteArray(1, char(b))).at(0).toLower();
            // Signs and blanks keep their byte value, below 256; digits weigh 1000 up; the 33
            // alphabet letters 2000 up, in their order, with «ё» after «е»; other Cyrillic letters
            // 2100 up; Latin letters 3000 up. Both letter cases share a weight because it is taken
            // from the lowered character.
            if (b >= '0' && b <= '9')
                weight[b] = 1000 + (b - '0');
            else if (const qsizetype place = alphabet.indexOf(lower); place >= 0)
                weight[b] = 2000 + int(place);
            else if (lower.isLetter() && lower.script() == QChar::Script_Cyrillic)
                weight[b] = 2100 + std::max(codepage::byteOf(lower), 0);
            else if (lower >= u'a' && lower <= u'z')
                weight[b] = 3000 + (lower.unicode() - u'a');
            else
                weight[b] = b;  // signs and blanks, by their byte
        }
        // Each weight is replaced by its place among the distinct weights, so a rank fits in one
        // byte and keeps the order.
        std::array<int, 256> sorted = weight;
        std::sort(sorted.begin(), sorted.end());
        const auto last = std::unique(sorted.begin(), sorted.end());
        std::array<unsigned char, 256> r{};
        for (int b = 0; b < 256; ++b)
            r[b] = static_cast<unsigned char>(std::lower_bound(sorted.begin(), last, weight[b]) - sorted.begin());
        return r;
    }();
    return ranks;
}

std::string_view viewOf(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

int compareBytes(std::string_view a, std::string_view b)
{
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

QString foldName(QStringView name)
{
    QString folded;
    folded.reserve(name.size());
    for (const QChar c : name)
        folded.append(foldChar(c));
    return folded;
}

Query prepare(QStringView typed)
{
    Query q;
    // A text of blanks alone leaves the query finding every row.
    const QStringView trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return q;
    q.all = false;
    QString folded = foldName(trimmed);
    for (QChar& c : folded) {
        if (c.unicode() < 0x20)
            c = u' ';
    }
    // A folded text with any character outside Windows-1251 gets no byte form and finds no name,
    // though its digits still may.
    q.nameUsable = codepage::missingCharacters(folded).isEmpty();
    if (q.nameUsable)
        q.text = codepage::fromUnicode(folded);
    // Only a text written as a number gives digits; trunkPrefix is set when its first
    // non-separator character is 8.
    if (const std::optional<QString> digits = phonekey::writtenDigits(trimmed)) {
        q.digits = digits->toLatin1();
        const auto first =
            std::find_if(trimmed.begin(), trimmed.end(), [](QChar c) { return !phonekey::isSeparator(c); });
        q.trunkPrefix = first != trimmed.end() && *first == u'8';
    }
    return q;
}

bool narrows(const Query& before, const Query& after)
{
    if (before.all)
        return true;
    if (after.all)
        return false;
    // Each way `after` finds a row must be one way `before` finds it.
    const bool byText = !after.nameUsable || (before.nameUsable && after.text.contains(before.text));
    const bool byDigits = after.digits.isEmpty() || (!before.digits.isEmpty() && after.digits.contains(before.digits));
    const bool byPrefix = !after.trunkPrefix || (before.trunkPrefix && after.digits.startsWith(before.digits));
    return byText && byDigits && byPrefix;
}

void Index::build(qsizetype count, const Bytes& phone, const Bytes& fio)
{
    clear();
    m_start.reserve(size_t(count) + 1);
    m_text.reserve(count * 40);
    QByteArray key;
    for (qsizetype row = 0; row < count; ++row) {
        m_start.push_back(quint32(m_text.size()));
        const QByteArray bytes = phone(row);
        // The byte path is tried first. A phone with any non-ASCII byte is decoded, keyed by
        // phonekey::key and encoded back.
        if (!asciiKey(bytes, key))
            key = codepage::fromUnicode(phonekey::key(codepage::toUnicode(bytes)));
        appendFolded(m_text, key);
        m_text.append(kKeyEnd);
        appendFolded(m_text, fio(row));
    }
    m_start.push_back(quint32(m_text.size()));
    m_text.squeeze();
}

void Index::clear()
{
    m_text.clear();
    m_text.squeeze();
    m_start.clear();
    m_start.shrink_to_fit();
}

qsizetype Index::bytes() const { return m_text.capacity() + qsizetype(m_start.capacity() * sizeof(quint32)); }

QByteArrayView Index::key(qsizetype row) const
{
    const char* begin = m_text.constData() + m_start[size_t(row)];
    const char* end = m_text.constData() + m_start[size_t(row) + 1];
    return {begin, std::find(begin, end, kKeyEnd)};
}

bool Index::found(const Query& query, qsizetype row) const
{
    if (query.all)
        return true;
    const std::string_view seg(m_text.constData() + m_start[size_t(row)],
                               m_start[size_t(row) + 1] - m_start[size_t(row)]);
    // With «8916» typed, after8 is «916»: the key «79161112233» is longer, starts with 7 and has
    // 916 next, so it is found. A lone «8» leaves after8 empty and finds every key that starts
    // with 7.
    if (query.trunkPrefix) {
        // "8…" as the key writes it: "7…", at the key's start. The quickest test first.
        const std::string_view after8 = viewOf(query.digits).substr(1);
        const std::string_view key = seg.substr(0, seg.find(kKeyEnd));
        if (key.size() > after8.size() && key.front() == '7' && key.substr(1, after8.size()) == after8)
            return true;
    }
    if (query.nameUsable && seg.find(viewOf(query.text)) != std::string_view::npos)
        return true;
    // The digits are searched only when they differ from the text, since otherwise this would
    // repeat the search just made.
    return !query.digits.isEmpty() && query.digits != query.text
        && seg.find(viewOf(query.digits)) != std::string_view::npos;
}

std::vector<int> Index::filter(const Query& query, const std::vector<int>& rows) const
{
    std::vector<int> kept;
    kept.reserve(rows.size());
    for (const int row : rows) {
        if (found(query, row))
            kept.push_back(row);
    }
    return kept;
}

std::vector<int> Index::filter(const Query& query) const
{
    std::vector<int> kept;
    const int n = int(count());
    kept.reserve(size_t(n));
    for (int row = 0; row < n; ++row) {
        if (found(query, row))
            kept.push_back(row);
    }
    kept.shrink_to_fit();
    return kept;
}

std::vector<int> orderByKey(const Index& index)
{
    std::vector<int> rows(static_cast<size_t>(index.count()));
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&index](int a, int b) {
        const QByteArrayView ka = index.key(a);
        const QByteArrayView kb = index.key(b);
        return compareBytes({ka.data(), size_t(ka.size())}, {kb.data(), size_t(kb.size())}) < 0;
    });
    return rows;
}

int compareNames(QByteArrayView a, QByteArrayView b)
{
    const std::array<unsigned char, 256>& rank = nameRanks();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int ra = rank[static_cast<unsigned char>(a[i])];
        const int rb = rank[static_cast<unsigned char>(b[i])];
        if (ra != rb)
            return ra - rb;
    }
    // When the ranks agree up to the shorter name, the shorter one comes first; only names of
    // equal length and ranks fall back to their raw bytes.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // The same letters: capitals (the lower bytes in Windows-1251) first.
    return compareBytes({a.data(), size_t(a.size())}, {b.data(), size_t(b.size())});
}

std::vector<int> orderByName(qsizetype count, const Index::Bytes& fio)
{
    // Every name as its ranks, so that the sort compares plain bytes.
    const std::array<unsigned char, 256>& rank = nameRanks();
    // The rank strings are compared by memcmp, which reads bytes as unsigned, so they sort as
    // compareNames orders the names.
    QByteArray ranks;
    ranks.reserve(count * 30);
    std::vector<quint32> start;
    start.reserve(size_t(count) + 1);
    for (qsizetype row = 0; row < count; ++row) {
        start.push_back(quint32(ranks.size()));
        const QByteArray name = fio(row);
        const qsizetype at = ranks.size();
        ranks.resize(at + name.size());
        char* out = ranks.data() + at;
        for (const char b : name)
            *out++ = char(rank[static_cast<unsigned char>(b)]);
    }
    start.push_back(quint32(ranks.size()));
    const auto ranksOf = [&](int row) {
        return std::string_view(ranks.constData() + start[size_t(row)], start[size_t(row) + 1] - start[size_t(row)]);
    };
    std::vector<int> rows(static_cast<size_t>(count));
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const int c = compareBytes(ranksOf(a), ranksOf(b));
        if (c != 0)
            return c < 0;
        // Equal rank strings have equal lengths, so a tie falls to the raw bytes as in
        // compareNames; fio is called again for each tied pair.
        return compareBytes(viewOf(fio(a)), viewOf(fio(b))) < 0;
    });
    return rows;
}

}  // namespace contactsearch
