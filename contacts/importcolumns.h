#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

// The columns of a file to import: which row names them, and which columns hold the phone,
// the name and the ticks.
namespace importcolumns {

// A field that is a number as people write one: digits, the separators people put
// between them and a "+" before the first digit (phonekey::writtenDigits).
bool isNumber(QStringView field);

// A field that looks like a phone: such a number of at least phonekey::kUsableDigits
// digits.
bool looksLikePhone(QStringView field);

// A first row in which no field is a number names the columns: shown as their names, never
// imported.
bool isHeader(std::span<const QStringView> row);
bool isHeader(const QStringList& row);

// The column of a header named «Отмечен» (csvexport::tickColumnName(), in any letter
// case, blanks around it aside): 1 there ticks the contact. -1 when there is none.
qsizetype tickColumn(std::span<const QStringView> header);

struct Columns {
    qsizetype phone = 0;
    QList<qsizetype> name{1};  // joined with a blank (Фамилия, Имя, Отчество)
};

// The columns a file's first rows suggest. By a header's names: the phone from the first
// column named like one («Телефон», «Мобильный», «Номер»...), the name from «ФИО», else
// from every column of «Фамилия», «Имя», «Отчество» in the file's order, else from one
// named «Имя»-like in another way. Without a header, or where its names say nothing: the
// phone from the first column whose fields mostly look like phones, the name from the
// first other column whose fields mostly hold letters. A file of two columns with the
// phone first, or with nothing to tell, gives the phone first and the name second.
Columns preset(const QList<QStringList>& rows);

}  // namespace importcolumns
