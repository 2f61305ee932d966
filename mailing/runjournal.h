#pragma once

#include "mailing/runreport.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The journal of a mailing run, kept beside its report ("<report name>.journal") for
// the program itself: what the run was (group, sender, text, Flash, Translit, its
// ticked contacts), a line before each send request and a line with each verdict, a line
// when the run is over, and a last line once nothing more is offered for it: the repeat
// that the end of the run asks about was started or declined. A journal without that
// last line is an offer still open: a run the program did not see to its end (a crash, a
// power cut, the system closing it), or one whose question got no answer; the next
// opening of the mailing dialog on that group offers it again.
//
// One JSON object per line, in UTF-8, synced as the report is (at most once a second).
// Before a send request leaves, the disk holds a line that says which contacts may get a
// request from then on: the contacts up to some position of the run's list, about a
// second's worth at the pace of the run so far. A crash of the program alone loses no
// line, and the journal says exactly which sends began. When the system itself went down
// since the journal was last written (a power cut), its last second may be lost: every
// contact of that last window without a verdict then counts as one whose send began, so
// that nobody gets the message twice.
// While a run writes its journal it holds a lock on it, so that another copy of the
// program never takes a run under way for an unfinished one.

struct JournalContact {
    int row = 0;  // position in the group's list, from 0
    QString phone;
    bool operator==(const JournalContact& other) const { return row == other.row && phone == other.phone; }
};

// The type and parts of a contact's own text (its name and phone put in) as its send
// began; a contact edited since doesn't change them.
struct SentAs {
    QString type;  // as the report writes it (messageTypeText)
    int parts = 0;
};

// What a journal says about its run.
struct RunJournalState {
    QString group;
    RunMessage message;
    QDateTime start;
    QString report;                  // the report's file name, in the same folder
    QList<JournalContact> contacts;  // the run's ticked contacts, in list order
    QSet<int> started;               // rows whose send request began
    QHash<int, SentAs> sentAs;       // of those, the ones whose line says what they were sent as
    QHash<int, ContactOutcome> verdicts;
    bool over = false;   // the run came to its end: every contact is in its report
    bool ended = false;  // nothing more is offered for it
};

// The contacts whose message may have been delivered without a word of it: their send
// request began and no verdict came, or the verdict was that no answer came.
QList<JournalContact> inDoubt(const RunJournalState& state);

// The journal's text read back. nullopt when its first two lines (what the run was) are
// not whole: the run then sent nothing. A later line that is not whole (the one being
// written when the program ended) is passed over. With `tailMayBeLost` (the system went
// down after the journal was last written), the contacts that a request may have been
// started for count as started unless they have a verdict.
std::optional<RunJournalState> parseJournal(const QByteArray& bytes, bool tailMayBeLost = false);

// The contacts a new run may send the same message to, by the rule that nobody gets it
// twice: those refused, those whose request never left and those never reached. Those
// whose send request may have left without an answer that says it was refused may have
// got it: they are left out and counted.
struct RepeatPlan {
    QList<JournalContact> contacts;
    int leftOut = 0;
};
RepeatPlan repeatPlan(const RunJournalState& state);

// The writer. Nothing is written after its first failure, and what it holds stays: the
// run starts no send once its line can't be written (sendStarting says so), so the
// journal never lacks the mark of a send that may have left.
class RunJournal {
public:
    // Creates the file and writes what the run is; without a path, writes nothing.
    RunJournal(const QString& path, const RunJournalState& run);
    ~RunJournal();

    // The mark that the contact may get a request from now on; false when it could not be
    // written: the request must not leave then.
    bool sendStarting(int row, const QString& phone, const SentAs& as = {});
    void judged(int row, ContactOutcome outcome);
    // The run is over; the journal stays open (and held) until end().
    void over();
    // The last line: nothing more is offered for the run.
    void end();
    // Closed without its last line (one that failed): the run can be continued from it.
    void close() { m_file.close(); }

    bool failed() const { return m_file.failed(); }
    const LineFile& file() const { return m_file; }

private:
    bool write(const QByteArray& line, LineFile::Sync sync);

    LineFile m_file;
    QHash<int, int> m_index;  // a row's position in the run's list of contacts
    int m_ahead = 0;          // contacts before this position may get a request
    QElapsedTimer m_sinceAhead;
    int m_sendsSinceAhead = 0;
};

// A journal without its last line, for a group: taken (locked) while the program asks
// what to do with it, and closed with its last line whatever the answer.
class UnfinishedJournal {
public:
    // The newest unfinished journal of the group in that folder, or null. A journal that
    // can't be read and one whose first lines are not whole are passed over; so is one
    // that another copy of the program is writing, and *heldElsewhere (when given) is set
    // when that one is of the group: no run may start on it meanwhile.
    static std::unique_ptr<UnfinishedJournal> find(const QString& folder, const QString& group,
                                                   bool* heldElsewhere = nullptr);
    // Every unfinished journal of the folder, whatever its group, newest first, each
    // taken; those another copy holds go to *held (when given) as they read.
    static std::vector<std::unique_ptr<UnfinishedJournal>> all(const QString& folder,
                                                               QList<RunJournalState>* held = nullptr);
    ~UnfinishedJournal();

    const RunJournalState& state() const { return m_state; }
    const QString& path() const { return m_file.path(); }
    // Its last line: the run will not be continued from it, whether it was continued
    // as a new run, declined or could not be. False when it could not be written (the
    // question then comes again).
    bool close();
    // A line that gives the run's group its new name: the group was renamed in the
    // program, and its offer follows it. False when it could not be written.
    bool rename(const QString& group);

private:
    UnfinishedJournal() = default;
    LineFile m_file;
    RunJournalState m_state;
};

// The group `from` renamed to `to` in the program: every unfinished journal of it (but
// one another copy is writing) follows. How many did.
int renameJournals(const QString& folder, const QString& from, const QString& to);

// The journal's path for a report's base path (without ".csv").
inline QString journalPath(const QString& reportBase) { return reportBase + QStringLiteral(".journal"); }
