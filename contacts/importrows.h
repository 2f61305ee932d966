#pragma once

#include "contacts/csvrecords.h"
#include "contacts/sheetfile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The rows of a file to import, each as its fields: the records of a CSV text, or the rows
// of a spreadsheet's sheet.
namespace csvimport {

class ImportRows {
public:
    virtual ~ImportRows() = default;
    // The next row's fields, views valid until the next call; false at the end.
    virtual bool next(std::vector<QStringView>& fields) = 0;
};

// The records of a CSV text, their fields unquoted and each without the guard a formula
// gets in the program's own CSV files (base/csvfield.h).
class CsvRows : public ImportRows {
public:
    CsvRows(RecordJoiner::Pull lines, QChar separator, qsizetype phoneField, qsizetype fields);
    bool next(std::vector<QStringView>& fields) override;

private:
    RecordJoiner m_records;
    QChar m_separator;
    QString m_record;
    QStringList m_storage;
};

// The rows of a spreadsheet's sheet.
class TableRows : public ImportRows {
public:
    explicit TableRows(const sheetfile::Table& rows)
        : m_rows(rows)
    {}
    bool next(std::vector<QStringView>& fields) override;

private:
    const sheetfile::Table& m_rows;
    qsizetype m_next = 0;
};

// The text without the blanks (every character up to the space) at its ends: as the
// group file's loader trims a value.
QStringView trimmedField(QStringView text);

// How the fields of a row give a contact's phone and name.
struct Mapping {
    qsizetype phone = 0;
    QList<qsizetype> name;  // joined with a blank, empty fields left out
    bool rest = false;      // a file of two fields: the name is all of the line but the phone
    QChar separator;
    qsizetype tick = -1;  // the column «Отмечен» of the header
};

// The phone and the name of a row, trimmed (trimmedField); views into the row or into
// `storage`. With `rest`, the tick's field leaves the row first.
void contactOf(std::vector<QStringView>& fields, const Mapping& m, QStringView& phone, QStringView& fio,
               QString& storage);

}  // namespace csvimport
