/*
 * Reads, edits and writes a stop list: a text file of phone numbers, one per line, with optional
 * comments after '#' or beside the number. read decodes the bytes as UTF-16 after a byte-order
 * mark, or as UTF-8 with an optional BOM. List::parse then splits the text into raw lines,
 * remembering the first line break and whether the text ended with one. index derives one Entry
 * per line whose number has a phonekey key, recording the 1-based line it came from. List::add and
 * List::removeKeys change the raw lines and re-index. write joins the lines with the remembered
 * break and restores the BOM, so untouched lines keep their exact form. The path-taking add and
 * removeKeys read the file, change the list, and write it back only when something changed.
 */
#include "settings/stoplist.h"

#include "base/fileio.h"
#include "base/inidocument.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace stoplist {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The text of UTF-16 bytes after their byte-order mark; nullopt when they are no UTF-16.
std::optional<QString> utf16Text(const QByteArray& bytes)
{
    // Only called after read has seen one of the two UTF-16 marks; FF FE means little-endian,
    // anything else big-endian. An odd byte count is rejected even when the decoder reports no
    // error.
    const bool little = bytes.startsWith("\xFF\xFE");
    QStringDecoder decoder(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    const QString text = decoder.decode(QByteArrayView(bytes).sliced(2));
    if (decoder.hasError() || bytes.size() % 2 != 0)
        return std::nullopt;
    return text;
}

// The 1-based line of the first byte that is not UTF-8 (or NUL) in bytes that hold one.
qsizetype firstBadLine(QByteArrayView bytes)
{
    // Each line is decoded on its own. A valid UTF-8 sequence never contains the byte '\n', so a
    // per-line decode finds the same fault the whole-text decode found. For example, "ok\n\xFF"
    // gives 2.
    qsizetype line = 1;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView part = bytes.sliced(start, end - start);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(part);
        if (decoder.hasError() || part.contains('\0'))
            return line;
        start = end + 1;
        ++line;
    }
    return line;
}

// The digits of a search text written as a number; empty for any other text.
QString searchedDigits(const QString& text)
{
    const std::optional<QString> digits = phonekey::writtenDigits(text);
    return digits ? *digits : QString();
}

// A blank, "+", "(", ")" or "-": what may stand between the digits of a phone that
// begins a line.
bool phoneFiller(QChar c)
{
    // Includes the no-break space, which may appear between digit groups in copied text.
    return c == QLatin1Char(' ') || c == QLatin1Char('+') || c == QLatin1Char('(') || c == QLatin1Char(')')
        || c == QLatin1Char('-') || c == QChar(0x00A0);
}

// For example, a key "79161234567" qualifies: 11 characters beginning with '7'.
bool russianKey(const QString& key) { return key.size() == 11 && key.startsWith(QLatin1Char('7')); }

bool usable(const QString& number)
{
    // '#' would start a comment and a line break would split the line once the number is written
    // as its own line, so such a text could not read back as the same entry.
    return !number.isEmpty() && !number.contains(QLatin1Char('#')) && !number.contains(QLatin1Char('\n'))
        && !number.contains(QLatin1Char('\r')) && number.isValidUtf16() && !phonekey::key(number).isEmpty();
}

}  // namespace

// Returns the length of the phone at the start of the line, or 0 when the line does not begin with
// one. Leading blanks are skipped, but a tab is not.
qsizetype leadingPhone(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && line[start].isSpace() && line[start] != QLatin1Char('\t'))
        ++start;
    // The run of a phone's characters, to the first letter or tab at the latest.
    qsizetype end = start;
    while (end < line.size() && (line[end].isDigit() || phoneFiller(line[end])))
        ++end;
    // The shortest part of the run that is a whole Russian number, not cut between two
    // digits.
    for (qsizetype at = start; at < end; ++at) {
        // Only positions ending a digit group are tried, so a prefix never splits digits. In "+7
        // 916 123 45 67 2 шт", the prefix ending at "67" wins once its key is an 11-digit key
        // beginning with 7, and the trailing "2" is left out.
        if (!line[at].isDigit() || (at + 1 < line.size() && line[at + 1].isDigit()))
            continue;
        if (russianKey(phonekey::key(line.sliced(start, at + 1 - start))))
            return at + 1;
    }
    // Another country's number: the whole run, up to a blank, a letter, a tab or a
    // comment ("12/3" or "7900*" begin with no phone), without the signs after it.
    if (end < line.size() && !line[end].isSpace() && !line[end].isLetter() && line[end] != QLatin1Char('#'))
        return 0;
    qsizetype last = end;
    // Drops trailing fillers, such as a final "-" or " (", so the number ends on its last digit.
    while (last > start && !line[last - 1].isDigit())
        --last;
    const QStringView number = line.sliced(start, last - start);
    if (phonekey::writtenDigits(number) && phonekey::digitCount(number) >= phonekey::kUsableDigits)
        return last;
    return 0;
}

// The stop list lives in the same folder as the given settings file.
QString pathBeside(const QString& settingsPath) { return QFileInfo(settingsPath).dir().filePath(kFileName); }

// CR, LF and CRLF each end a line; "\n\r" counts as two breaks. For example, "a\r\nb\nc" gives
// lines a, b, c with break "\r\n", and mixed breaks are written back as that first one. Empty text
// leaves no lines, so text() gives "" even though m_endsWithBreak is set.
List List::parse(const QString& text)
{
    List list;
    bool breakSeen = false;
    qsizetype start = 0;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            ++i;
            continue;
        }
        list.m_lines.append(text.mid(start, i - start));
        const bool crlf = c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n');
        if (!breakSeen) {
            list.m_break = crlf ? QStringLiteral("\r\n") : QString(c);
            breakSeen = true;
        }
        i += crlf ? 2 : 1;
        start = i;
    }
    list.m_endsWithBreak = start == size;
    if (start < size)
        list.m_lines.append(text.mid(start));
    list.index();
    return list;
}

// Rebuilt from scratch after every change, so line numbers always match m_lines. Blank lines,
// comment-only lines and lines without a usable key give no entry but stay in m_lines. The comment
// joins the text beside the phone with the text after '#', dropping empty parts.
void List::index()
{
    m_entries.clear();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString& line = m_lines.at(i);
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        const QString content = hash < 0 ? line : line.left(hash);
        Entry entry;
        QStringList beside;
        if (const qsizetype phone = leadingPhone(content); phone > 0) {
            entry.number = content.left(phone).trimmed();
            beside.append(content.mid(phone).trimmed());
        } else {
            // Without a leading phone, the whole text before '#' is taken as the number.
            entry.number = content.trimmed();
        }
        entry.key = phonekey::key(entry.number);
        if (entry.key.isEmpty())
            continue;
        if (hash >= 0)
            beside.append(line.mid(hash + 1).trimmed());
        beside.removeAll(QString());
        entry.comment = beside.join(QLatin1Char(' '));
        entry.line = i + 1;
        m_entries.append(std::move(entry));
    }
}

QString List::text() const
{
    QString text = m_lines.join(m_break);
    // The final break is restored only when the text had one and there are lines. Otherwise the
    // last line ends the text exactly as it was read.
    if (m_endsWithBreak && !m_lines.isEmpty())
        text += m_break;
    return text;
}

phonekey::KeySet List::keys() const
{
    phonekey::KeySet keys;
    keys.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        keys.insert(entry.key);
    return keys;
}

bool List::contains(QStringView phone) const
{
    const QString key = phonekey::key(phone);
    // Matches by key, so differently written forms of the same number are all found.
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&key](const Entry& e) { return e.key == key; });
}

qsizetype List::add(const QStringList& numbers, qsizetype* unusable)
{
    // known grows as numbers are taken, so a number repeated within the list, or one already in
    // the file, is skipped and counted neither as added nor as unusable.
    phonekey::KeySet known = keys();
    qsizetype added = 0;
    qsizetype left = 0;
    for (const QString& given : numbers) {
        const QString number = given.trimmed();
        if (!usable(number)) {
            ++left;
            continue;
        }
        if (!known.insert(phonekey::key(number)))
            continue;
        m_lines.append(number);
        ++added;
    }
    if (added > 0) {
        // Appended lines join the text with m_break, so a last line that lacked a break gets one;
        // the new last line ends with a break.
        m_endsWithBreak = true;
        index();
    }
    if (unusable)
        *unusable = left;
    return added;
}

qsizetype List::removeKeys(const QStringList& keys)
{
    const QSet<QString> gone(keys.cbegin(), keys.cend());
    QList<qsizetype> lines;
    for (const Entry& entry : m_entries) {
        if (gone.contains(entry.key))
            lines.append(entry.line - 1);
    }
    // Removing from the highest index down keeps the earlier indices valid. Every line holding a
    // removed key goes and is counted, duplicates included.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        m_lines.removeAt(*it);
    if (!lines.isEmpty())
        index();
    return lines.size();
}

QList<Entry> List::search(const QString& text) const
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return m_entries;
    // Digits match anywhere in a key. For example, "8916..." or "916..." without a leading '+' is
    // also tried as a key prefix "7916...". Any text also matches the number or comment
    // case-insensitively.
    const QString digits = searchedDigits(wanted);
    // "8916..." and "916..." as people begin a Russian number; the key begins "7916...".
    QString russian;
    if (digits.startsWith(QLatin1Char('8')) && !wanted.startsWith(QLatin1Char('+')))
        russian = QLatin1Char('7') + digits.mid(1);
    else if (digits.startsWith(QLatin1Char('9')) && !wanted.startsWith(QLatin1Char('+')))
        russian = QLatin1Char('7') + digits;
    QList<Entry> found;
    for (const Entry& entry : m_entries) {
        const bool byDigits =
            !digits.isEmpty() && (entry.key.contains(digits) || (!russian.isEmpty() && entry.key.startsWith(russian)));
        if (byDigits || entry.number.contains(wanted, Qt::CaseInsensitive)
            || entry.comment.contains(wanted, Qt::CaseInsensitive))
            found.append(entry);
    }
    return found;
}

List read(const QString& path, std::optional<fileio::Stamp>* stamp)
{
    fileio::Stamp readStamp;
    // NUL bytes are kept so that the checks below can reject them. The stamp is set only when the
    // bytes were read.
    const std::optional<QByteArray> bytes = fileio::read(path, kMaxBytes, &readStamp, fileio::Nul::Kept);
    if (stamp)
        *stamp = bytes ? std::optional(readStamp) : std::nullopt;
    if (!bytes) {
        // A link to nothing is a list kept elsewhere (a share not mounted): not an empty one.
        if (fileio::exists(path))
            throw FileError(path, QStringLiteral("Это ссылка на файл, которого нет."));
        // A missing file is an empty list, and writing it later creates the file.
        return {};
    }
    if (bytes->startsWith("\xFF\xFE") || bytes->startsWith("\xFE\xFF")) {
        const std::optional<QString> text = utf16Text(*bytes);
        if (!text || text->contains(QChar(0)))
            throw FileError(path, QStringLiteral("Файл начат как текст UTF-16, но им не является."));
        return List::parse(*text);
    }
    const bool bom = bytes->startsWith(kUtf8Bom);
    const QByteArrayView body = QByteArrayView(*bytes).sliced(bom ? kUtf8Bom.size() : 0);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    if (decoder.hasError() || body.contains('\0')) {
        throw FileError(
            path,
            QStringLiteral("Строка %1 не является текстом UTF-8: сохраните файл в UTF-8.").arg(firstBadLine(body)));
    }
    List list = List::parse(text);
    // The UTF-8 BOM is remembered so that write puts it back; UTF-16 lists are written back as
    // UTF-8.
    list.m_bom = bom;
    return list;
}

void write(const QString& path, const List& list)
{
    QByteArray bytes = list.m_bom ? kUtf8Bom : QByteArray();
    bytes += list.text().toUtf8();
    fileio::saveAtomically(path, bytes);
}

Added add(const QString& path, const QStringList& numbers)
{
    List list = read(path);
    Added result;
    result.added = list.add(numbers, &result.unusable);
    // For example, with 5 numbers, 2 added and 1 unusable, 2 counted as already there, including
    // repeats within the given list.
    result.already = numbers.size() - result.added - result.unusable;
    if (result.added > 0)
        write(path, list);
    return result;
}

qsizetype removeKeys(const QString& path, const QStringList& keys)
{
    List list = read(path);
    const qsizetype removed = list.removeKeys(keys);
    if (removed > 0)
        write(path, list);
    return removed;
}

QString cannotReadText(const FileError& e)
{
    return QStringLiteral("Не удаётся прочитать стоп-лист \"%1\". %2").arg(e.path(), e.reason());
}

QString notChangedText(const FileError& e)
{
    return QStringLiteral("Стоп-лист не изменён: не удаётся прочитать или записать файл \"%1\". %2")
        .arg(e.path(), e.reason());
}

// Russian plural forms: 1 and 21 give "номер", 2–4 and 22 give "номера", and 5, 11–14 and 111 give
// "номеров".
QString numbersText(qsizetype count)
{
    const qsizetype tens = count % 100;
    const qsizetype ones = count % 10;
    const char* word = "номеров";
    if (ones == 1 && tens != 11)
        word = "номер";
    else if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14))
        word = "номера";
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(word));
}

QString addedText(const Added& added)
{
    // The added count is always shown; the other two parts appear only when nonzero.
    QString text = QStringLiteral("Добавлено в стоп-лист: %1.").arg(added.added);
    if (added.already > 0)
        text += QStringLiteral(" Уже были в нём: %1.").arg(added.already);
    if (added.unusable > 0)
        text += QStringLiteral(" Не номера (пустые или с символом #): %1.").arg(added.unusable);
    return text;
}

}  // namespace stoplist
