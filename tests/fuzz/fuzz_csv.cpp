// CSV import files: splitting into lines and each line into a contact.

#include "contacts/csvimport.h"
#include "tests/fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = csvimport::splitLines(bytes);

    // Never more lines than breaks plus one, and no line holds a break or a NUL.
    const qsizetype end = bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0');
    FUZZ_CHECK(lines.size() <= end + 1);
    for (const QString& line : lines) {
        FUZZ_CHECK(line.size() <= csvimport::kMaxLineLength);
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        FUZZ_CHECK(!line.contains(QChar(0)));

        // The two fields put together again give the line, the first separator between.
        for (const QChar sep : {QLatin1Char(';'), QLatin1Char(',')}) {
            const Contact first = csvimport::toContact(line, sep, csvimport::PhoneColumn::First);
            const Contact second = csvimport::toContact(line, sep, csvimport::PhoneColumn::Second);
            FUZZ_CHECK(first.phone == second.fio && first.fio == second.phone);
            FUZZ_CHECK(!first.checked && !second.checked);
            if (line.contains(sep)) {
                FUZZ_CHECK(!first.phone.contains(sep));
                FUZZ_CHECK(first.phone + sep + first.fio == line);
            } else {
                FUZZ_CHECK(first.phone.isEmpty() && first.fio == line);
            }
        }
    }
    return 0;
}
