#pragma once

#include "base/fileerror.h"
#include "base/fileio.h"
#include "base/phonekey.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The stop-list: numbers that never get a message, from any group. One file beside
// Settings.ini, StopList.txt: plain UTF-8 text, one number a line, written as people
// write numbers ("+7 (916) 111-22-33", "89161112233"); "#" starts a comment that runs
// to the end of its line, and blank lines are allowed. A line that begins with a phone
// is that phone and a note after it ("89164445566 просил не писать", "8 (916) 444-55-66
// Иван"): the number is the shortest leading run of digits, blanks, "+", "(", ")" and "-"
// that is a whole phone (leadingPhone), so a date in the note never joins it. A number
// matches every phone with the same key (phonekey::key). A line that begins with no
// phone ("Иванов") still stops phones written as its whole text is; the window shows it
// so that it can be removed.
//
// Reading: a missing file is an empty list. A file that exists but can't be read (no
// permission, a folder or FIFO in its place, a link to nothing, bytes that are not
// UTF-8, a NUL byte, more than kMaxBytes) throws FileError naming it and why: nothing is guessed about who
// opted out. A UTF-8 byte-order mark is fine; a file beginning with a UTF-16 mark is
// read as UTF-16 (and written back as UTF-8).
//
// Every change reads the file as it is now (another copy of the program or a hand edit
// is never lost), keeps its comments, blank lines and line breaks, and writes it whole
// atomically: on a failure the old file stays as it was.
namespace stoplist {

// The file's name beside Settings.ini.
inline const QString kFileName = QStringLiteral("StopList.txt");
// The stop-list that belongs to the Settings.ini at this path.
QString pathBeside(const QString& settingsPath);

// A larger file is not read: it counts as a file that can't be read (a million numbers
// take about 13 MiB).
constexpr qint64 kMaxBytes = qint64(64) * 1024 * 1024;

// A number of the list: its text as the line holds it (the note, the comment and the
// blanks around left out), its key, what the line says beside it (the note after the
// number and the comment without "#", joined by a space), its line (1-based).
struct Entry {
    QString number;
    QString key;
    QString comment;
    qsizetype line = 0;
};

class List {
public:
    // The file's text, as read.
    static List parse(const QString& text);
    // Every line as it stands, with the line break the file uses.
    QString text() const;

    const QList<Entry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    phonekey::KeySet keys() const;
    bool contains(QStringView phone) const;

    // Appends a line for each number whose key the list lacks (nor an earlier one of
    // `numbers`); a number that a line can't hold as it is (empty, a line break, a "#")
    // is left out. How many were added; *unusable, when given, gets those left out.
    qsizetype add(const QStringList& numbers, qsizetype* unusable = nullptr);
    // Removes every line whose number has one of these keys; how many lines went.
    qsizetype removeKeys(const QStringList& keys);

    // The entries that the search text finds: by the digits of a number (so that "8916"
    // finds "+7 916 ...", as the key writes it "7916..."), or by text in the number or
    // the comment, letters of any case. An empty search finds all.
    QList<Entry> search(const QString& text) const;

private:
    friend List read(const QString& path, std::optional<fileio::Stamp>* stamp);
    friend void write(const QString& path, const List& list);
    void index();

    QStringList m_lines;
    QString m_break = QStringLiteral("\n");
    bool m_endsWithBreak = true;
    bool m_bom = false;
    QList<Entry> m_entries;
};

// How long the phone is that a line begins with, the blanks before it included; 0 when
// the line begins with no phone. A whole phone is a Russian number (a key of eleven
// digits beginning with 7, from any of its written forms), else, for a number that
// is no Russian one, the run up to the first letter or tab, with at least
// phonekey::kUsableDigits digits.
qsizetype leadingPhone(QStringView line);

// The list as the file holds it now. Throws FileError (see above). *stamp, when given,
// gets the stamp of the bytes read (nullopt: no file).
List read(const QString& path, std::optional<fileio::Stamp>* stamp = nullptr);
// Writes the list atomically. Throws FileError; the old file then stays whole.
void write(const QString& path, const List& list);

// The changes: each reads the file as it is now, changes it and writes it (nothing is
// written when nothing changes). Throw FileError.
struct Added {
    qsizetype added = 0;
    qsizetype already = 0;   // their number was there
    qsizetype unusable = 0;  // no line can hold them
};
Added add(const QString& path, const QStringList& numbers);
qsizetype removeKeys(const QString& path, const QStringList& keys);

// The texts of the stop-list.
QString cannotReadText(const FileError& e);
// A change not made: the file could not be read or written.
QString notChangedText(const FileError& e);
// "1 номер", "3 номера", "25 номеров".
QString numbersText(qsizetype count);
QString addedText(const Added& added);

}  // namespace stoplist
