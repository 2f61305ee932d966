// INI text: read, write, read again. The second reading must equal the first, and
// writing it again must give the same bytes; lookups on what was read must not fail.

#include "base/inidocument.h"
#include "tests/fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>

namespace {

bool sameDocument(const IniDocument& a, const IniDocument& b)
{
    if (a.sectionCount() != b.sectionCount())
        return false;
    for (qsizetype i = 0; i < a.sectionCount(); ++i) {
        const IniDocument::Section& x = a.sections()[i];
        const IniDocument::Section& y = b.sections()[i];
        if (x.name != y.name || x.entries.size() != y.entries.size())
            return false;
        for (qsizetype j = 0; j < x.entries.size(); ++j) {
            const IniDocument::Entry& e = x.entries[j];
            const IniDocument::Entry& f = y.entries[j];
            if (e.name != f.name || e.value != f.value || e.hasEquals != f.hasEquals)
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const IniDocument first = IniDocument::parse(text);
    const QByteArray written = first.serialize();
    const IniDocument second = IniDocument::parse(written);
    FUZZ_CHECK(sameDocument(first, second));
    FUZZ_CHECK(second.serialize() == written);
    FUZZ_CHECK(first.sectionCount() != 0 || written.isEmpty());
    FUZZ_CHECK(written.isEmpty() || written.endsWith("\r\n\r\n"));

    // Lookups and the group-file reading of every section, as a group load does it.
    for (qsizetype i = 0; i < first.sectionCount(); ++i) {
        const IniDocument::Section& section = first.sections()[i];
        const bool last = first.findSection(section.name) == i;  // lookups find the last of a name
        FUZZ_CHECK(first.findSection(section.name) >= i);
        (void)first.valueAt(i, "Telefon");
        (void)first.readString(section.name, "Fio");
        (void)first.readBool(section.name, "Checked", false);
        for (const IniDocument::Entry& entry : section.entries) {
            if (!entry.hasEquals || !last)
                continue;
            FUZZ_CHECK(first.hasKey(section.name, entry.name));
            (void)iniToInt(entry.value);
        }
    }

    // The tick write-back on what was read: the last section gets Checked, a new one
    // is added after it; the result still reads back as it was written.
    IniDocument changed = first;
    const QByteArray last = first.sectionCount() ? first.sections().back().name : QByteArray("1");
    changed.setValue(last, "Checked", "1");
    changed.setValue(QByteArray::number(first.sectionCount() + 1), "Telefon", "+7 900 000-00-00");
    const QByteArray again = changed.serialize();
    FUZZ_CHECK(IniDocument::parse(again).serialize() == again);
    FUZZ_CHECK(changed.readBool(last, "Checked", false));
    return 0;
}
