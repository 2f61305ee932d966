#pragma once

#include <QString>

// Names the program makes from a group name (a group file's temporary copy, a run's
// report and journal) must fit the file system's limit on one name: 255 bytes on Linux
// file systems, counted in the bytes the name is stored as (UTF-8).
namespace filenames {

constexpr int kMaxNameBytes = 255;

// `stem` followed by `suffix`, the stem cut at the end by whole characters (never
// inside a surrogate pair) so that the name takes at most maxBytes bytes in UTF-8.
// The suffix is kept whole; a suffix that alone is too long gives it unchanged.
QString fitted(const QString& stem, const QString& suffix, int maxBytes = kMaxNameBytes);

// Whether a name takes at most maxBytes bytes in UTF-8.
bool fits(const QString& name, int maxBytes = kMaxNameBytes);

}  // namespace filenames
