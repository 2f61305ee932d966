/*
 * Turns a CSV text's records or a sheet's rows into lists of field views, and maps a row's fields
 * to a contact's phone and name. The views point into the reader's own buffers or into the
 * caller's storage, so each is used before the next call refills them.
 */
#include "contacts/importrows.h"

#include "base/csvfield.h"

namespace csvimport {

CsvRows::CsvRows(RecordJoiner::Pull lines, QChar separator, qsizetype phoneField, qsizetype fields)
    : m_records(std::move(lines), separator, phoneField, fields)
    , m_separator(separator)
{}

bool CsvRows::next(std::vector<QStringView>& fields)
{
    fields.clear();
    if (!m_records.next(m_record))
        return false;
    // A record with a quote of either kind goes to the splitting path below, where splitFields()
    // splits it and guards are stripped.
    if (!m_record.contains(QLatin1Char('"')) && !m_record.contains(QLatin1Char('\''))) {
        // Most lines: no field to unquote, views into the record.
        const QStringView record(m_record);
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = record.indexOf(m_separator, from);
            // The last field runs to the record's end: "a;b;" gives "a", "b" and an empty field.
            if (at < 0) {
                fields.push_back(record.sliced(from));
                return true;
            }
            fields.push_back(record.sliced(from, at - from));
            from = at + 1;
        }
    }
    m_storage = splitFields(m_record, m_separator);
    for (QString& field : m_storage) {
        // A guarded field loses its first character.
        if (csvfield::unguarded(field).size() < field.size())
            field.remove(0, 1);
        fields.emplace_back(field);
    }
    return true;
}

bool TableRows::next(std::vector<QStringView>& fields)
{
    fields.clear();
    if (m_next == m_rows.rowCount())
        return false;
    // Each row gives as many fields as it has cells, so rows may differ in length.
    for (qsizetype c = 0; c < m_rows.columnCount(m_next); ++c)
        fields.push_back(m_rows.cell(m_next, c));
    ++m_next;
    return true;
}

QStringView trimmedField(QStringView text)
{
    while (!text.isEmpty() && text.front().unicode() <= 32)
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= 32)
        text.chop(1);
    return text;
}

namespace {

// Of a file of two fields: the first field and the rest of the line, the tick's field left
// out.
void firstAndRest(std::vector<QStringView>& fields, const Mapping& m, QStringView& phone, QStringView& fio,
                  QString& storage)
{
    // The tick's field is erased from the caller's vector itself.
    if (m.tick >= 0 && size_t(m.tick) < fields.size())
        fields.erase(fields.begin() + m.tick);
    QStringView first;
    QStringView rest;
    if (fields.size() == 1) {
        rest = fields.front();
    } else if (fields.size() == 2) {
        first = fields[0];
        rest = fields[1];
    } else if (fields.size() > 2) {
        first = fields[0];
        storage.clear();
        for (size_t i = 1; i < fields.size(); ++i) {
            if (i > 1)
                storage += m.separator;
            storage += fields[i];
        }
        rest = storage;
    }
    phone = trimmedField(m.phone == 0 ? first : rest);
    fio = trimmedField(m.phone == 0 ? rest : first);
}

}  // namespace

void contactOf(std::vector<QStringView>& fields, const Mapping& m, QStringView& phone, QStringView& fio,
               QString& storage)
{
    if (m.rest) {
        firstAndRest(fields, m, phone, fio, storage);
        return;
    }
    const auto field = [&fields](qsizetype i) {
        // A column the row lacks gives an empty field.
        return i >= 0 && size_t(i) < fields.size() ? trimmedField(fields[size_t(i)]) : QStringView();
    };
    phone = field(m.phone);
    if (m.name.size() == 1) {
        fio = field(m.name.front());
        return;
    }
    storage.clear();
    // Parts {0, 1, 2} of "A", "", "B" give "A B"; an empty name list gives an empty name.
    for (const qsizetype i : m.name) {
        const QStringView part = field(i);
        if (part.isEmpty())
            continue;
        if (!storage.isEmpty())
            storage += QLatin1Char(' ');
        storage += part;
    }
    fio = storage;
}

}  // namespace csvimport
