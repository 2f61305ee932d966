#pragma once

#include "contacts/contact.h"
#include "contacts/csvsniff.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>
#include <functional>

// The records of a CSV text and their fields: quotes, separators and the records that a
// quoted line break joins.
namespace csvimport {

// The separators offered.
constexpr QChar kSemicolon = QLatin1Char(';');
constexpr QChar kComma = QLatin1Char(',');
constexpr QChar kTab = QLatin1Char('\t');

// Of a file of two fields, which one holds the phone number.
enum class PhoneColumn { First, Second };

// Records made of lines pulled one by one: a field that opens with a double quote runs to
// the closing quote, and when that stands on a later line the record takes those lines
// too, each line break becoming a blank (a group file keeps no line breaks in a value).
// The quote was an ordinary character, and its line a record of its own, when it doesn't
// close within kMaxLineLength characters or before the end of the text, or when a line
// it would take looks like a record itself: `fields` fields (the file's number, 0: not
// known) and a digit in its phone field. Lines that a record may take are held until it
// is known, at most kMaxLineLength characters of them.
class RecordJoiner {
public:
    using Pull = std::function<bool(QString&)>;
    RecordJoiner(Pull pull, QChar separator, qsizetype phoneField, qsizetype fields);
    bool next(QString& record);

private:
    bool looksLikeRecord(const QString& line) const;

    Pull m_pull;
    QChar m_separator;
    qsizetype m_phoneField;
    qsizetype m_fields;
    std::deque<QString> m_pending;
};

// The records of the lines, joined as RecordJoiner joins them.
QStringList joinRecords(const QStringList& lines, QChar separator, PhoneColumn column = PhoneColumn::First,
                        qsizetype fields = 0);

// The file's number of fields: the one most of its first records (quotes joined without
// the look at the next line) have; 0 when it has no records.
qsizetype fieldCount(const QStringList& lines, QChar separator);

// The fields of a record. A field whose first character (after blanks) is a double quote
// is quoted: the quotes go, a doubled quote inside is one quote, the separator inside
// is text, and what follows the closing quote up to the separator is added as it
// stands. A quote elsewhere is an ordinary character, and so is one that doesn't close:
// that field ends at the next separator. Nothing else is trimmed.
QStringList splitFields(QStringView record, QChar separator);

// The first field of the record and the rest (the further fields joined by the
// separator); a record of one field has an empty first field and that field as the
// rest. The phone column decides which is the phone. The contact is not ticked. A field
// that begins with "'" and then '=', '+', '-' or '@' loses the "'": it is the guard a
// spreadsheet's formula gets in the program's own CSV files (base/csvfield.h).
Contact toContact(const QString& record, QChar separator, PhoneColumn phoneColumn);

// A first record whose phone holds no digit names the columns: it is not a contact.
bool isHeader(const Contact& contact);

// Of ';', ',' and tab, the separator that splits the first records of the lines into the
// same number of fields, two or more: `current` when it does; when several others do,
// the one that leaves fewer quotes as ordinary characters ("1,"a;b"" is two fields by
// either, and quoted by ','), then the first of ';', ',', tab; `current` when none does.
QChar guessSeparator(const QStringList& lines, QChar current);

}  // namespace csvimport
