/*
 * Cuts a stem by whole characters so that stem plus suffix fit a byte limit in UTF-8, adding up
 * each character's encoded length instead of encoding the stem.
 */
#include "base/filenames.h"

namespace filenames {

namespace {

int utf8Bytes(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

}  // namespace

bool fits(const QString& name, int maxBytes) { return name.toUtf8().size() <= maxBytes; }

QString fitted(const QString& stem, const QString& suffix, int maxBytes)
{
    const int room = maxBytes - int(suffix.toUtf8().size());
    if (room <= 0)
        return suffix;
    int used = 0;
    qsizetype end = 0;
    while (end < stem.size()) {
        const bool pair = stem.at(end).isHighSurrogate() && end + 1 < stem.size() && stem.at(end + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(stem.at(end), stem.at(end + 1)) : stem.at(end).unicode();
        const int bytes = utf8Bytes(c);
        // The loop stops at the first character that would overflow. With maxBytes 10 and the
        // suffix ".csv" (4 bytes), room is 6; in "абвг" each letter takes 2 bytes, so "абв" stays
        // and "г" is cut.
        if (used + bytes > room)
            break;
        used += bytes;
        end += pair ? 2 : 1;
    }
    return stem.left(end) + suffix;
}

}  // namespace filenames
