#include "contacts/csvimport.h"

#include "base/blanks.h"
#include "base/codepage.h"
#include "base/fileio.h"
#include "base/phonekey.h"
#include "contacts/contactbook.h"
#include "contacts/contactrules.h"
#include "contacts/importcolumns.h"
#include "contacts/importrows.h"
#include "contacts/sheetfile.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include <cerrno>

namespace csvimport {
namespace {

// While a file is read, pause() runs at most this often: often enough for the window to
// repaint and answer, rarely enough not to slow the import down.
constexpr qint64 kPauseEveryMs = 10;

// The first rows looked at for the file's number of fields and its columns.
constexpr qsizetype kSampleRows = 100;

enum class Doubt { None, Doubtful, Refused };

// Whether the phone field can't be a number: it holds a letter or a separator of a CSV
// file (the glued fields of a line read another way, "+7 916 555-00-01;12.10.2026").
bool noNumber(QStringView phone)
{
    return std::any_of(phone.begin(), phone.end(), [](QChar c) {
        return c.isLetter() || c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char('\t');
    });
}

// Tells doubtful lines as they come: a number the group or an earlier line of the file
// holds, no number to send to, or a phone field that is no number.
class DoubtfulCheck {
public:
    explicit DoubtfulCheck(const ContactBook& book)
    {
        m_keys.reserve(book.count());
        for (qsizetype row = 0; row < book.count(); ++row) {
            const QString key = phonekey::key(book.phone(row));
            if (!key.isEmpty())
                m_keys.insert(key);
        }
    }

    // Whether the contact is doubtful (or refused, its phone being no number): counted,
    // and named when among the first.
    Doubt take(QStringView phone, QStringView fio)
    {
        QString why;
        Doubt doubt = Doubt::Doubtful;
        if (noNumber(phone)) {
            ++lines.notPhones;
            why = QStringLiteral("не номер");
            doubt = Doubt::Refused;
        } else if (phonekey::digitCount(phone) < phonekey::kUsableDigits) {
            ++lines.unusable;
            why = QStringLiteral("нет номера");
        } else if (!m_keys.insert(phonekey::key(phone))) {
            ++lines.repeats;
            why = QStringLiteral("повтор номера");
        } else {
            return Doubt::None;
        }
        if (lines.firstNamed.size() < kNamedLines) {
            constexpr qsizetype kShownName = 40;
            const QStringView name = fio.trimmed();
            QString named = QStringLiteral("«%1»").arg(phone.trimmed().left(kShownName));
            if (!name.isEmpty()) {
                named += QLatin1Char(' ');
                named += name.left(kShownName);
                if (name.size() > kShownName)
                    named += QChar(0x2026);  // …
            }
            lines.firstNamed.append(named + QStringLiteral(" — ") + why);
        }
        return doubt;
    }

    DoubtfulLines lines;

private:
    phonekey::KeySet m_keys;
};

// Characters a group file lacks, in some of the contacts read.
struct Unkept {
    qsizetype holding = 0;
    contactrules::UnkeptCharacters characters;
    void add(QStringView phone, QStringView fio)
    {
        ++holding;
        characters.add(phone.toString());
        characters.add(fio.toString());
    }
};

// The contacts without those at the given places (ascending).
void dropEntries(ImportedContacts& contacts, const QList<qsizetype>& places)
{
    QList<ImportedContacts::Entry> kept;
    kept.reserve(contacts.entries.size() - places.size());
    auto next = places.cbegin();
    for (qsizetype i = 0; i < contacts.entries.size(); ++i) {
        if (next != places.cend() && *next == i)
            ++next;
        else
            kept.append(contacts.entries.at(i));
    }
    contacts.entries = std::move(kept);
}

// The file whole, NUL bytes kept, into `bytes`; the failure to tell when it can't be read.
std::optional<Result> readWhole(const QString& path, std::optional<QByteArray>& bytes)
{
    try {
        bytes = fileio::read(path, kMaxFileBytes, nullptr, fileio::Nul::Kept);
    } catch (const FileError& e) {
        return failedResult<Result>(Result::Outcome::CannotRead, e);
    }
    if (!bytes)
        return failedResult<Result>(Result::Outcome::CannotRead, FileError(QDir::toNativeSeparators(path), ENOENT));
    return std::nullopt;
}

// The first records of the text, as fields, and the text's number of fields.
QList<QStringList> sampleRows(const QByteArray& bytes, const Reading& reading, QChar separator, qsizetype& width)
{
    QStringList lines;
    LineReader sample(bytes, reading);
    QString line;
    qsizetype taken = 0;
    while (taken < kFirstBytes && lines.size() < kSampleRows && sample.next(line)) {
        taken += line.size() + 1;
        lines.append(line);
    }
    width = fieldCount(lines, separator);
    QList<QStringList> rows;
    for (const QString& record : joinRecords(lines, separator, PhoneColumn::First, width))
        rows.append(splitFields(record, separator));
    return rows;
}

// The reader's lines for the records: a line with bytes that aren't UTF-8 is skipped
// (counted in `skipped`) or has them marked, as chosen.
RecordJoiner::Pull linesOf(LineReader& reader, BadLines badLines, qsizetype& skipped)
{
    return [&reader, badLines, &skipped](QString& line) {
        for (;;) {
            if (!reader.next(line))
                return false;
            if (!reader.bad())
                return true;
            if (badLines == BadLines::Replace) {
                // The bytes that aren't UTF-8 are no characters of the name: they are
                // marked, not asked about as characters the group file lacks.
                line.replace(QChar(QChar::ReplacementCharacter), QLatin1Char('?'));
                return true;
            }
            ++skipped;
        }
    };
}

// The contacts of the rows in the group file's code page, and those of them holding
// characters it lacks.
struct Collected {
    ImportedContacts imported;
    QList<qsizetype> doubtfulEntries;  // places in `imported`, ascending
    QList<qsizetype> refusedEntries;   // ... of those whose phone is no number
    Unkept unkeptAll;                  // characters lacked in every contact read but the refused
    Unkept unkeptClean;                // ... in those that are not doubtful
};

// Takes every row but a first one in which no field is a number (a header, counted in
// `skipped`), calling `pause` now and then.
void collect(ImportRows& rows, Mapping mapping, DoubtfulCheck& doubtful, Collected& out, qsizetype& skipped,
             const std::function<void()>& pause)
{
    QElapsedTimer sincePause;
    sincePause.start();
    std::vector<QStringView> fields;
    QString storage;
    bool first = true;
    for (qsizetype n = 0; rows.next(fields); ++n) {
        if (first) {
            first = false;
            if (importcolumns::isHeader(fields)) {
                ++skipped;
                mapping.tick = importcolumns::tickColumn(fields);
                continue;
            }
        }
        const bool ticked = mapping.tick >= 0 && size_t(mapping.tick) < fields.size()
            && trimmedField(fields[size_t(mapping.tick)]) == QLatin1String("1");
        QStringView phone;
        QStringView fio;
        contactOf(fields, mapping, phone, fio, storage);
        ImportedContacts::Entry entry;
        entry.at = out.imported.bytes.size();
        bool kept = codepage::append(out.imported.bytes, phone);
        entry.phoneLen = qint32(out.imported.bytes.size() - entry.at);
        kept = codepage::append(out.imported.bytes, fio) && kept;
        entry.fioLen = qint32(out.imported.bytes.size() - entry.at - entry.phoneLen);
        entry.checked = ticked;
        const Doubt doubt = doubtful.take(phone, fio);
        if (doubt != Doubt::None)
            out.doubtfulEntries.append(out.imported.entries.size());
        if (doubt == Doubt::Refused)
            out.refusedEntries.append(out.imported.entries.size());
        out.imported.entries.append(entry);
        if (!kept && doubt != Doubt::Refused) {
            out.unkeptAll.add(phone, fio);
            if (doubt == Doubt::None)
                out.unkeptClean.add(phone, fio);
        }
        // After the first line too, so that even a short import answers a press or a
        // close that comes during it, whatever the speed of the machine.
        if (pause && (out.imported.size() == 1 || ((n & 255) == 0 && sincePause.elapsed() >= kPauseEveryMs))) {
            pause();
            sincePause.restart();
        }
    }
}

// Asks about the doubtful lines, if any, and drops them (counted in `skipped`) when told
// to skip; those whose phone is no number go whatever the answer. The characters lacked
// in the contacts now kept; nullptr when cancelled.
const Unkept* settleDoubtful(const Questions& questions, const DoubtfulLines& lines, Collected& collected,
                             qsizetype& skipped)
{
    if (lines.total() == 0)
        return &collected.unkeptAll;
    const std::optional<Doubtful> answer = questions.doubtful ? questions.doubtful(lines) : std::nullopt;
    if (!answer)
        return nullptr;
    const QList<qsizetype>& dropped =
        *answer == Doubtful::ImportAll ? collected.refusedEntries : collected.doubtfulEntries;
    dropEntries(collected.imported, dropped);
    skipped += dropped.size();
    return *answer == Doubtful::ImportAll ? &collected.unkeptAll : &collected.unkeptClean;
}

// The contacts written with the group; the failure when they could not be.
std::optional<Result> writeImported(ContactBook& book, const QString& group, const ImportedContacts& imported)
{
    try {
        if (!book.importContacts(group, imported))
            return failedResult<Result>(Result::Outcome::GroupChanged);
    } catch (const GroupChanged& e) {
        // Another program changed or moved the group's file: nothing written, the list
        // read again.
        return failedResult<Result>(Result::Outcome::GroupChanged, e);
    } catch (const FileError& e) {
        return failedResult<Result>(Result::Outcome::NotSaved, e);
    }
    return std::nullopt;
}

// The mapping of the choices for a file of `width` fields whose first rows are `sample`.
Mapping mappingOf(const Choices& choices, const QList<QStringList>& sample, qsizetype width)
{
    Mapping m;
    m.separator = choices.separator;
    if (choices.phoneField < 0) {
        const importcolumns::Columns preset = importcolumns::preset(sample);
        m.phone = preset.phone;
        m.name = preset.name;
    } else {
        m.phone = choices.phoneField;
        m.name = choices.nameFields;
    }
    m.rest = width <= 2 && m.phone <= 1 && m.name.size() == 1 && m.name.front() == 1 - m.phone;
    return m;
}

// The encoding of a text file as the user settles it: its reading, or the outcome that
// ends the import.
std::optional<Result> settleReading(const QByteArray& bytes, const Questions& questions, Reading& reading,
                                    BadLines& badLines)
{
    if (reading.encoding == Encoding::Utf32LE || reading.encoding == Encoding::Utf32BE)
        return failedResult<Result>(Result::Outcome::Utf32);
    if (reading.ambiguous) {
        const std::optional<Encoding> answer = questions.encoding ? questions.encoding(reading) : std::nullopt;
        if (!answer)
            return failedResult<Result>(Result::Outcome::Cancelled);
        if (*answer == Encoding::Utf8) {
            reading = asUtf8(bytes, reading);
        } else {
            reading.ambiguous = false;
            reading.badLines = 0;
            reading.firstBadLines.clear();
        }
    }
    badLines = BadLines::Replace;
    if (reading.badLines > 0) {
        const std::optional<BadLines> answer = questions.badLines ? questions.badLines(reading) : std::nullopt;
        if (!answer)
            return failedResult<Result>(Result::Outcome::Cancelled);
        badLines = *answer;
    }
    return std::nullopt;
}

// Asks what remains and writes the contacts.
Result finish(ContactBook& book, const QString& group, const Questions& questions, DoubtfulCheck& doubtful,
              Collected& collected, Result result)
{
    const Unkept* unkept = settleDoubtful(questions, doubtful.lines, collected, result.skipped);
    if (!unkept)
        return failedResult<Result>(Result::Outcome::Cancelled);
    if (collected.imported.size() == 0) {
        // Nothing to add is no success, whatever the file held.
        result.outcome = Result::Outcome::NoContacts;
        return result;
    }
    if (unkept->holding > 0) {
        if (!questions.unkept
            || !questions.unkept(unkept->holding, collected.imported.size(), unkept->characters.named()))
            return failedResult<Result>(Result::Outcome::Cancelled);
    }
    if (std::optional<Result> failure = writeImported(book, group, collected.imported))
        return *failure;
    result.imported = collected.imported.size();
    return result;
}

// A spreadsheet's sheet into the group.
Result importSheet(ContactBook& book, const QString& group, const QString& path, const Choices& choices,
                   const Questions& questions, const std::function<void()>& pause)
{
    sheetfile::Sheet sheet;
    try {
        sheet = sheetfile::read(path, choices.sheet);
    } catch (const FileError& e) {
        return failedResult<Result>(Result::Outcome::CannotRead, e);
    }
    qsizetype width = 0;
    QList<QStringList> sample;
    for (qsizetype r = 0; r < sheet.rows.rowCount(); ++r) {
        width = std::max(width, sheet.rows.columnCount(r));
        if (r < kSampleRows)
            sample.append(sheet.rows.row(r));
    }
    const Mapping mapping = mappingOf(choices, sample, width);
    TableRows rows(sheet.rows);
    Result result;
    Collected collected;
    DoubtfulCheck doubtful(book);
    collect(rows, mapping, doubtful, collected, result.skipped, pause);
    sheet = {};
    return finish(book, group, questions, doubtful, collected, result);
}

}  // namespace

Result importFile(ContactBook& book, const QString& path, const Choices& choices, const Questions& questions,
                  const std::function<void()>& pause)
{
    // The contacts go into the group whose file the list mirrors; without one they would
    // be shown and never saved.
    const QString group = book.shownGroup();
    if (!book.hasSelectedGroup() || group.isEmpty() || group != book.selectedGroup())
        return failedResult<Result>(Result::Outcome::NoGroup);
    if (sheetfile::isSheet(path))
        return importSheet(book, group, path, choices, questions, pause);

    std::optional<QByteArray> bytes;
    if (std::optional<Result> failure = readWhole(path, bytes))
        return *failure;

    Reading reading = readingOf(*bytes);
    BadLines badLines = BadLines::Replace;
    if (std::optional<Result> failure = settleReading(*bytes, questions, reading, badLines))
        return *failure;

    Result result;
    qsizetype width = 0;
    const QList<QStringList> sample = sampleRows(*bytes, reading, choices.separator, width);
    const Mapping mapping = mappingOf(choices, sample, width);
    LineReader reader(*bytes, reading);
    CsvRows rows(linesOf(reader, badLines, result.skipped), choices.separator, mapping.phone, width);
    Collected collected;
    collected.imported.bytes.reserve(reading.end - reading.start);
    DoubtfulCheck doubtful(book);
    collect(rows, mapping, doubtful, collected, result.skipped, pause);
    bytes.reset();  // the file's bytes are no longer needed
    return finish(book, group, questions, doubtful, collected, result);
}

}  // namespace csvimport
