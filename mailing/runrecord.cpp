#include "mailing/runrecord.h"

#include "mailing/gatewayclient.h"
#include "mailing/placeholders.h"
#include "mailing/smssize.h"

#include <QDir>

RunRecord::RunRecord(MailingRun& run, const QString& folder, const QString& group, const RunMessage& message,
                     const QList<MailingRecipient>& recipients, QObject* parent)
    : QObject(parent)
    , m_run(run)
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
    run.setSendGate([this](int row, const QString& phone) { return sendStarting(row, phone); });
    connect(&run, &MailingRun::contactJudged, this, &RunRecord::contactJudged);
}

RunRecord::~RunRecord() { m_run.setSendGate({}); }

bool RunRecord::failed() const { return (m_report && m_report->file().failed()) || (m_journal && m_journal->failed()); }

QString RunRecord::failureText() const
{
    QStringList texts;
    if (m_report && m_report->file().failed())
        texts << m_report->failureText();
    if (m_journal && m_journal->failed()) {
        const LineFile& file = m_journal->file();
        texts << QStringLiteral("Журнал рассылки не записан: не удаётся %1 файл \"%2\". %3")
                     .arg(file.notCreated() ? QStringLiteral("создать") : QStringLiteral("записать"),
                          QDir::toNativeSeparators(file.path()), file.reason());
    }
    return texts.join(QLatin1Char('\n'));
}

bool RunRecord::sendStarting(int row, const QString& phone)
{
    // Once either file fails, no send starts: its line would be missing.
    if (failed())
        return false;
    if (m_journal) {
        // What the contact's own text is sent as, kept for a report line made after a crash.
        RunMessage own = m_asked;
        own.text = placeholders::personalText(own.text, m_names.value(row), phone);
        const SentAs as{messageTypeText(own), int(smsSize(own.text, own.translit).parts)};
        if (!m_journal->sendStarting(row, phone, as))
            return false;
    }
    m_state.started.insert(row);
    m_messages.insert(row, m_asked);
    return true;
}

void RunRecord::contactJudged(int row, ContactOutcome outcome, const QByteArray& answer, const QString& reason)
{
    m_state.verdicts.insert(row, outcome);
    if (m_journal)
        m_journal->judged(row, outcome);
    // The answer column holds the gateway's answer, or why there was none.
    reportLine(row, outcome, answer.isEmpty() ? reason : decodeAnswer(answer));
}

void RunRecord::reportLine(int row, ContactOutcome status, const QString& answer)
{
    if (!m_report)
        return;
    // The type and parts of the contact's own text, its name and phone put in.
    RunMessage message = m_messages.contains(row) ? m_messages.take(row) : m_state.message;
    message.text = placeholders::personalText(message.text, m_names.value(row), m_phones.value(row));
    m_report->contact(QDateTime::currentDateTime(), row, m_phones.value(row), m_names.value(row), status, answer,
                      message);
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
        reportLine(c.row, m_state.started.contains(c.row) ? ContactOutcome::NoAnswer : ContactOutcome::NotProcessed,
                   {});
    }
    if (m_report)
        m_report->close();
    // A record with lines missing is not over: its journal, as far as it goes, is
    // offered to be continued at the next opening.
    if (m_journal && !failed())
        m_journal->over();
    else if (m_journal)
        m_journal->close();
    m_state.over = !failed();
}

bool RunRecord::settle()
{
    if (m_state.ended)
        return true;
    if (m_journal) {
        if (failed())
            return false;
        m_journal->end();
        if (m_journal->failed())
            return false;
    }
    m_state.ended = true;
    return true;
}
