#pragma once

#include "base/contactoutcome.h"
#include "base/csvfield.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

// The report of a mailing run: a CSV file that a spreadsheet opens as it is (UTF-8 with
// a byte-order mark, ';' between fields, lines ended by CR LF), written a line at a time
// while the run goes on.

namespace csvreport {

// One field, and the fields of one line: the rules every CSV file of the program keeps
// (base/csvfield.h), the formula guard among them.
using csvfield::field;
using csvfield::line;

// The text on one line: every line break (CR LF, CR, LF, and the Unicode line and
// paragraph separators) becomes a blank.
QString oneLine(QString text);

}  // namespace csvreport

// A file that is written a line at a time and must outlive what may happen to the
// program: each line reaches the system as it is written, so a crash of the program keeps
// it; the disk gets it at most about a second later (a sync at most once a second, and one
// at close), unless the line asks for a sync at once. The first failure is kept, and
// nothing is written after it.
class LineFile {
public:
    enum class Sync { Soon, Now };

    LineFile();
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // Creates the file, which must not exist yet. False (with failure()) when it can't be.
    bool create(const QString& path);
    // Adds to the end of a file that exists; the handle reads as well.
    bool openForAppend(const QString& path);
    bool append(const QByteArray& bytes, Sync sync = Sync::Soon);
    // Syncs what is not on the disk yet, and closes. Safe to call twice.
    void close();

    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    const QString& path() const { return m_path; }
    // The first failure: the Russian text of the reason, with the file's path apart.
    bool failed() const { return m_reason.has_value(); }
    const QString& reason() const { return *m_reason; }
    // Whether the file could not even be created.
    bool notCreated() const { return m_notCreated; }
    // The errno of the first failure; 0 without one.
    int error() const { return m_error; }

private:
    enum class Open { Create, Existing };
    bool open(const QString& path, Open how);
    bool sync();
    void fail(int error);

    int m_fd = -1;
    QString m_path;
    std::optional<QString> m_reason;
    int m_error = 0;
    bool m_notCreated = false;
    bool m_unsynced = false;
    QElapsedTimer m_lastSync;
    QTimer m_syncTimer;  // the sync of lines that came less than a second after the last
};

// What a run sends: the sender and the message as the user wrote them, and the two boxes.
struct RunMessage {
    QString sender;
    QString text;  // line breaks as CR LF, as the message carries them
    bool flash = false;
    bool translit = false;
};

// The status column of a report for a ticked contact's outcome.
QString reportStatusText(ContactOutcome status);

// The type of a message as the report names it: Latin or Unicode, Flash or not.
QString messageTypeText(const RunMessage& message);

// The first lines of a report: the byte-order mark, the group, sender, text, Flash and
// Translit, and the line that names the columns.
QString reportHead(const QString& group, const RunMessage& message);

// One contact's line of a report: time, row position (counted from 1, as the list shows
// it), phone, name, status, the gateway's answer on one line, message type and parts.
QString reportContactLine(const QDateTime& time, int row, const QString& phone, const QString& name,
                          ContactOutcome status, const QString& answer, const RunMessage& message);
// The same with the type and parts given (those a contact's send began with).
QString reportContactLine(const QDateTime& time, int row, const QString& phone, const QString& name,
                          ContactOutcome status, const QString& answer, const QString& type, int parts);

// What a report's text says about its contacts, read back: the rows (from 0) that its
// contact lines name, and whether its last line is whole (a line cut short by the end
// of the program names no row). nullopt for a text without the report's column line.
struct ReportedRows {
    QSet<int> rows;
    bool endsWhole = true;
};
std::optional<ReportedRows> reportedRows(const QByteArray& bytes);

// The report of one run, in its folder, named by the run's start (local time) and its
// group: "2026-12-17 14-05-09 Клиенты.csv", with " (2)", " (3)"... when that name is
// taken. The journal of the run takes the same name with ".journal".
class RunReport {
public:
    // Creates the folder when it is missing, and the file with its first lines. A file
    // that can't be written is a failure of the report only.
    RunReport(const QString& folder, const QString& group, const RunMessage& message, const QDateTime& start);

    // One contact, as it is judged: time, row position (counted from 1, as the list
    // shows it), phone, name, status, the gateway's answer on one line, message type and
    // parts of the message it got.
    void contact(const QDateTime& time, int row, const QString& phone, const QString& name, ContactOutcome status,
                 const QString& answer, const RunMessage& message);
    void close() { m_file.close(); }

    // The report's path; empty when even its name could not be made.
    const QString& path() const { return m_file.path(); }
    // The base of the name, without ".csv".
    const QString& baseName() const { return m_baseName; }
    const LineFile& file() const { return m_file; }
    // The sentence for the final message when the report could not be written; empty
    // when it was.
    QString failureText() const;

private:
    QString m_baseName;
    LineFile m_file;
};
