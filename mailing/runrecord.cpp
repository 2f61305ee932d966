#include "mailing/runrecord.h"

#include "mailing/gatewayclient.h"

#include <QDir>

RunRecord::RunRecord(MailingRun& run, const QString& folder, const QString& group, const RunMessage& message,
                     const QList<MailingRecipient>& recipients, QObject* parent)
    : QObject(parent)
    , m_asked(message)
{
    m_state.group = group;
    m_state.message = message;
    m_state.start = QDateTime::currentDateTime();
    for (const MailingRecipient& r : recipients) {
        if (!r.ticked)
            continue;
        m_state.contacts.append({r.row, r.phone});
        m_phones.insert(r.row, r.phone);
        m_names.insert(r.row, r.name);
    }
    if (!folder.isEmpty()) {
        m_report.emplace(folder, group, message, m_state.start);
        m_state.report = m_report->baseName() + QStringLiteral(".csv");
        m_journal.emplace(journalPath(folder + m_report->baseName()), m_state);
    }
    connect(&run, &MailingRun::sendStarting, this, &RunRecord::sendStarting);
    connect(&run, &MailingRun::contactJudged, this, &RunRecord::contactJudged);
}

RunRecord::~RunRecord() = default;

void RunRecord::sendStarting(int row, const QString& phone)
{
    m_state.started.insert(row);
    m_messages.insert(row, m_asked);
    if (m_journal)
        m_journal->sendStarting(row, phone);
}

void RunRecord::contactJudged(int row, MailingRun::Outcome outcome, const QByteArray& answer)
{
    JournalOutcome judged = JournalOutcome::NoAnswer;
    ReportStatus status = ReportStatus::NoAnswer;
    if (outcome == MailingRun::Outcome::Sent) {
        judged = JournalOutcome::Sent;
        status = ReportStatus::Sent;
    } else if (outcome == MailingRun::Outcome::Refused) {
        judged = JournalOutcome::Refused;
        status = ReportStatus::Refused;
    }
    m_state.verdicts.insert(row, judged);
    if (m_journal)
        m_journal->judged(row, judged);
    reportLine(row, status, answer.isEmpty() ? QString() : decodeAnswer(answer));
}

void RunRecord::reportLine(int row, ReportStatus status, const QString& answer)
{
    if (!m_report)
        return;
    m_report->contact(QDateTime::currentDateTime(), row, m_phones.value(row), m_names.value(row), status, answer,
                      m_messages.contains(row) ? m_messages.take(row) : m_state.message);
}

void RunRecord::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    for (const JournalContact& c : m_state.contacts) {
        if (m_state.verdicts.contains(c.row))
            continue;
        // Never reached after a stop; a send that began has an answer or its lack judged.
        reportLine(c.row, m_state.started.contains(c.row) ? ReportStatus::NoAnswer : ReportStatus::NotProcessed, {});
    }
    if (m_report)
        m_report->close();
    if (m_journal)
        m_journal->over();
    m_state.over = true;
}

bool RunRecord::settle()
{
    if (m_state.ended)
        return true;
    if (m_journal) {
        m_journal->end();
        if (m_journal->failed())
            return false;
    }
    m_state.ended = true;
    return true;
}
