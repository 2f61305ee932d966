/*
 * Fills the import window's table with a Preview's rows under numbered column titles and sets the
 * note under it; the titles are returned.
 */
#include "contacts/gui/previewtable.h"

#include <QLabel>
#include <QTableWidget>

namespace previewtable {

QStringList show(QTableWidget* table, QLabel* note, const importpreview::Preview& shown)
{
    // clear() drops the old items and header titles, so a shorter file than the one shown before
    // leaves nothing of it behind.
    table->clear();
    table->setColumnCount(int(shown.width));
    table->setRowCount(int(shown.rows.size()));
    QStringList titles;
    // Column 3 under a header field "Phone" is titled "3: Phone"; columns past the header's fields
    // get the number alone.
    for (qsizetype c = 0; c < shown.width; ++c)
        titles.append(c < shown.names.size() ? QStringLiteral("%1: %2").arg(c + 1).arg(shown.names.at(c))
                                             : QString::number(c + 1));
    table->setHorizontalHeaderLabels(titles);
    for (qsizetype r = 0; r < shown.rows.size(); ++r) {
        const QStringList& row = shown.rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c)
            table->setItem(int(r), int(c), new QTableWidgetItem(row.at(c)));
    }
    if (shown.width == 0) {
        note->setText(QStringLiteral("Файл пуст или не читается."));
        return titles;
    }
    note->setText(
        shown.names.isEmpty()
            ? QStringLiteral("Колонок: %1. Заголовка нет: импортируется каждая строка.").arg(shown.width)
            : QStringLiteral("Колонок: %1. Первая строка — заголовок, она не импортируется.").arg(shown.width));
    return titles;
}

}  // namespace previewtable
