// CSV import files: splitting into lines, lines into records and each record into a
// contact.

#include "base/csvfield.h"
#include "contacts/csvimport.h"
#include "tests/fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = csvimport::splitLines(bytes);

    // Never more lines than characters of the text plus one, and no line holds a break
    // or a NUL; a text read as UTF-16 ends at a NUL character, any other at a NUL byte.
    const csvimport::Reading reading = csvimport::readingOf(bytes);
    FUZZ_CHECK(reading.start <= reading.end && reading.end <= bytes.size());
    FUZZ_CHECK(lines.size() <= reading.end - reading.start + 1);
    if (reading.encoding != csvimport::Encoding::Utf16LE && reading.encoding != csvimport::Encoding::Utf16BE)
        FUZZ_CHECK(bytes.left(reading.end).indexOf('\0') < 0);
    FUZZ_CHECK(reading.badLines <= reading.lines && reading.firstBadLines.size() <= reading.badLines);
    for (const QString& line : lines) {
        FUZZ_CHECK(line.size() <= csvimport::kMaxLineLength);
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        FUZZ_CHECK(!line.contains(QChar(0)));
        // The cut never leaves half a surrogate pair behind.
        FUZZ_CHECK(line.isEmpty() || !line.back().isHighSurrogate());
    }

    for (const QChar sep : {csvimport::kSemicolon, csvimport::kComma, csvimport::kTab}) {
        const QChar guessed = csvimport::guessSeparator(lines, sep);
        FUZZ_CHECK(guessed == csvimport::kSemicolon || guessed == csvimport::kComma || guessed == csvimport::kTab);

        // Records join lines, never split them, and stay within a line's length.
        const QStringList records =
            csvimport::joinRecords(lines, sep, csvimport::PhoneColumn::First, csvimport::fieldCount(lines, sep));
        FUZZ_CHECK(records.size() <= lines.size());
        for (const QString& record : records) {
            FUZZ_CHECK(record.size() <= csvimport::kMaxLineLength);
            const Contact first = csvimport::toContact(record, sep, csvimport::PhoneColumn::First);
            const Contact second = csvimport::toContact(record, sep, csvimport::PhoneColumn::Second);
            FUZZ_CHECK(first.phone == second.fio && first.fio == second.phone);
            FUZZ_CHECK(!first.checked && !second.checked);
            // Unquoting only takes characters away.
            FUZZ_CHECK(first.phone.size() + first.fio.size() <= record.size());
            if (record.contains(QLatin1Char('"')))
                continue;
            // Without quotes: the fields of the record, each without the formula guard
            // an export put before it, give the phone and the name.
            QStringList fields = record.split(sep);
            for (QString& field : fields)
                field = csvfield::unguarded(field).toString();
            if (fields.size() > 1) {
                FUZZ_CHECK(!first.phone.contains(sep));
                FUZZ_CHECK(first.phone == fields.takeFirst() && first.fio == fields.join(sep));
            } else {
                FUZZ_CHECK(first.phone.isEmpty() && first.fio == fields.first());
            }
        }
    }
    return 0;
}
