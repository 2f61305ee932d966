#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Spreadsheets made for a test or the bench: .xlsx and .ods files as spreadsheet programs
// write them (a ZIP archive of XML parts, deflated), from rows of cells. A cell is text;
// "#79001112233" a number; "=A1|79001112233" a formula with the value it was computed to.
namespace sheetfixture {

using Rows = QList<QStringList>;
struct Sheet {
    QString name;
    Rows rows;
};

QByteArray xlsx(const QList<Sheet>& sheets);
QByteArray ods(const QList<Sheet>& sheets);

// A ZIP archive of the entries, in order, each deflated (stored when `stored`).
QByteArray zip(const QList<std::pair<QString, QByteArray>>& entries, const QStringList& stored = {});

}  // namespace sheetfixture
