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
// Nothing here stops or slows the run for a file: a report that can't be written is said
// in the final message, a journal that can't be written is removed.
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
    // The sentence for the final message when the report could not be written.
    QString failureText() const { return m_report ? m_report->failureText() : QString(); }

private:
    void sendStarting(int row, const QString& phone);
    void contactJudged(int row, MailingRun::Outcome outcome, const QByteArray& answer);
    void reportLine(int row, ReportStatus status, const QString& answer);

    std::optional<RunReport> m_report;
    std::optional<RunJournal> m_journal;
    RunJournalState m_state;
    QHash<int, QString> m_phones;       // by row
    QHash<int, QString> m_names;        // by row
    RunMessage m_asked;                 // the message of the send about to start
    QHash<int, RunMessage> m_messages;  // the message each started send carries
    bool m_finished = false;
};
