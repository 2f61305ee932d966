#pragma once

#include "mailing/mailingrun.h"
#include "mailing/runjournal.h"
#include "mailing/runreport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The report and the journal of one mailing run, written as the run reports its steps.
// Nothing is sent without its record: the record is the run's send gate, and once the
// report or the journal can't be written it lets no further send start. What the
// journal holds then stays, without its last line, so that the run can be continued
// from it; the final message says what could not be written and why.
class RunRecord : public QObject {
    Q_OBJECT
public:
    // The run's ticked recipients are its contacts. Without a folder no file is written,
    // and the record keeps what the run did for the repeat alone.
    RunRecord(MailingRun& run, const QString& folder, const QString& group, const RunMessage& message,
              const QList<MailingRecipient>& recipients, QObject* parent = nullptr);
    ~RunRecord() override;

    // The message the next send request carries, as the run's message source gives it:
    // the report names its type and parts.
    void messageAsked(const RunMessage& message) { m_asked = message; }
    // After the run: a line for each ticked contact it did not reach, the journal's last
    // line, and both files synced and closed.
    void finish();

    const RunJournalState& state() const { return m_state; }
    QString reportPath() const { return m_report ? m_report->path() : QString(); }
    // The sentences for the final message when the report or the journal could not be
    // written; empty when both were.
    QString failureText() const;
    bool failed() const;

private:
    // The send gate: the journal's mark that the contact may get a request.
    bool sendStarting(int row, const QString& phone);
    void contactJudged(int row, MailingRun::Outcome outcome, const QByteArray& answer);
    void reportLine(int row, ReportStatus status, const QString& answer);

    MailingRun& m_run;
    std::optional<RunReport> m_report;
    std::optional<RunJournal> m_journal;
    RunJournalState m_state;
    QHash<int, QString> m_phones;       // by row
    QHash<int, QString> m_names;        // by row
    RunMessage m_asked;                 // the message of the send about to start
    QHash<int, RunMessage> m_messages;  // the message each started send carries
    bool m_finished = false;
};

// The question at the end of a run that left contacts refused or not reached: the same
// message to them and nobody else. Those left out are counted in it.
QString repeatQuestion(const RepeatPlan& plan);

// A run that the program did not see to its end, and whether it can be continued on the
// group as it is now.
struct ResumeCheck {
    RepeatPlan plan;
    QString mismatch;  // why the contacts no longer match; empty when they do
};
// Each contact the run would send to must still be at its row with its phone.
ResumeCheck checkResume(const RunJournalState& state, const QList<JournalContact>& groupNow);

// The question that offers to continue, or the message that says it can't be.
QString resumeQuestion(const RunJournalState& state, const ResumeCheck& check);
QString cannotResumeText(const RunJournalState& state, const ResumeCheck& check);
// When every contact of that run got the message or is left out.
QString nothingToResumeText(const RunJournalState& state, const ResumeCheck& check);
