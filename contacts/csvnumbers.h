#pragma once

#include <QString>
#include <QStringList>

// The numbers of a CSV file, for lists that hold numbers only (the stop-list): the file
// is read as the CSV import reads it (its encodings, separators and quotes). Of each
// record every field that looks like a phone is taken, as written: a Russian number in one
// of the forms people write (its key is 7 and ten digits) or a number written with "+";
// a record without one gives its first field that is a number of at least
// phonekey::kUsableDigits digits (so a date beside a phone is never taken for it). A
// record without any (a header, a name alone, a short number) is skipped and counted.
namespace csvnumbers {

struct Numbers {
    QStringList numbers;
    qsizetype skipped = 0;  // records, blank lines aside, that held no number
};

// Throws FileError when the file can't be read (missing, not a regular file, larger than
// the import takes).
Numbers read(const QString& path);

}  // namespace csvnumbers
