#pragma once

#include <QString>
#include <QStringList>

// The numbers of a CSV file, for lists that hold numbers only (the stop-list): the file
// is read as the CSV import reads it (its encodings, separators and quotes), and of each
// record the first field that is a number written with separators (phonekey::writtenDigits)
// and holds at least phonekey::kUsableDigits digits is taken, as written. A record without
// one (a header, a name alone, a short number) is skipped and counted.
namespace csvnumbers {

struct Numbers {
    QStringList numbers;
    qsizetype skipped = 0;  // records, blank lines aside, that held no number
};

// Throws FileError when the file can't be read (missing, not a regular file, larger than
// the import takes).
Numbers read(const QString& path);

}  // namespace csvnumbers
