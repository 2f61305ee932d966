/*
 * Writes the book's shown group to a CSV file. exportShownGroup refuses a group that is not both
 * shown and selected, a path in the contacts folder, or anything at the path that is not a regular
 * file. It then brings the book up to date with its file and streams head and appendLine output
 * into one atomic save.
 */
#include "contacts/csvexport.h"

#include "base/csvfield.h"
#include "base/fileio.h"
#include "base/inidocument.h"
#include "contacts/contactbook.h"

#include <QDir>
#include <QFileInfo>

namespace csvexport {
namespace {

// Lines are handed to the file in pieces of about this size.
constexpr qsizetype kPieceBytes = 1024 * 1024;

// Whether the file would lie in the contacts folder, where every file may be a group's.
bool inContactsFolder(const ContactBook& book, const QString& path)
{
    const QString folder = QFileInfo(book.folder()).canonicalFilePath();
    const QString target = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing folder never
    // matches. Only the file's own folder is compared, not the folders above it.
    return !folder.isEmpty() && folder == target;
}

}  // namespace

QByteArray head()
{
    return QByteArrayLiteral("\xEF\xBB\xBF")
        + csvfield::line({phoneColumnName(), fioColumnName(), tickColumnName()}).toUtf8();
}

void appendLine(QByteArray& out, const QString& phone, const QString& fio, bool ticked)
{
    out += csvfield::field(phone).toUtf8();
    out += ';';
    out += csvfield::field(fio).toUtf8();
    out += ticked ? ";1\r\n" : ";0\r\n";
}

Result exportShownGroup(ContactBook& book, const QString& path)
{
    const QString group = book.shownGroup();
    if (group.isEmpty() || group != book.selectedGroup())
        return failedResult<Result>(Result::Outcome::NoGroup);
    if (inContactsFolder(book, path))
        return failedResult<Result>(Result::Outcome::InContactsFolder);
    if (fileio::exists(path) && !fileio::isRegular(path))
        return failedResult<Result>(Result::Outcome::NotWritten,
                                    FileError(QDir::toNativeSeparators(path), QStringLiteral("Это не обычный файл.")));
    try {
        book.catchUpShown();
    } catch (const GroupChanged& e) {
        return failedResult<Result>(Result::Outcome::GroupGone, e);
    }
    // Catching up can change the shown group, so it is compared again.
    if (book.shownGroup() != group)
        return failedResult<Result>(Result::Outcome::NoGroup);

    Result result;
    try {
        fileio::saveStreamedAtomically(path, [&](const fileio::Sink& sink) {
            QByteArray piece = head();
            // A piece is handed on once it reaches kPieceBytes, so it overshoots by one line at
            // most; the extra capacity gives that line room.
            piece.reserve(kPieceBytes + 4096);
            for (qsizetype row = 0; row < book.count(); ++row) {
                appendLine(piece, book.phone(row), book.fio(row), book.ticked(row));
                if (piece.size() >= kPieceBytes) {
                    // When the sink reports failure, writing stops and the rest is never sent.
                    if (!sink(piece))
                        return;
                    // resize(0) empties the piece but keeps its capacity.
                    piece.resize(0);
                }
            }
            sink(piece);
        });
    } catch (const FileError& e) {
        return failedResult<Result>(Result::Outcome::NotWritten, e);
    }
    result.exported = book.count();
    return result;
}

QString doneText(qsizetype exported, const QString& path)
{
    return QStringLiteral("Экспортировано контактов: %1.\nФайл: %2").arg(exported).arg(QDir::toNativeSeparators(path));
}

QString inContactsFolderText()
{
    return QStringLiteral("Файл не записан: в папке групп каждый файл может оказаться группой. Выберите другую папку.");
}

}  // namespace csvexport
