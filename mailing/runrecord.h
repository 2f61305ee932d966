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
    // After the run: a line for each ticked contact it did not reach, and the report
    // synced and closed. The journal says the run is over and stays open (held) for the
    // question that may follow: the offer it makes ends only with settle().
    void finish();
    // The journal's last line: nothing more is offered for the run (its repeat was
    // started or declined). False when that line could not be written.
    bool settle();

    const RunJournalState& state() const { return m_state; }
    QString reportPath() const { return m_report ? m_report->path() : QString(); }
    // The sentences for the final message when the report or the journal could not be
    // written; empty when both were.
    QString failureText() const;
    bool failed() const;

private:
    // The send gate: the journal's mark that the contact may get a request.
    bool sendStarting(int row, const QString& phone);
    void contactJudged(int row, ContactOutcome outcome, const QByteArray& answer, const QString& reason);
    void reportLine(int row, ContactOutcome status, const QString& answer);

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
