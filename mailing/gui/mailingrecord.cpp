// The mailing dialog's runs with their reports: the repeat for the contacts a run left
// unsent, and the continuing of a run the program did not see to its end.
#include "contacts/contactbook.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/runrecord.h"
#include "widgets/uiseam.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>

RunMessage MailingDialog::memoFields() const
{
    return RunMessage{from->text(), memoLines(TEXT->toPlainText()), FlashSMS->isChecked(), Translit->isChecked()};
}

void MailingDialog::runRecorded(QList<MailingRecipient> recipients)
{
    for (;;) {
        RunRecord record(*m_run, m_reportsFolder, m_book.shownGroup(), memoFields(), recipients);
        m_record = &record;
        const MailingVerdict verdict = runOnce(recipients);
        m_record = nullptr;
        record.finish();

        QString text = verdict.message();
        if (!record.failureText().isEmpty())
            text += QStringLiteral("\n\n") + record.failureText();
        const RepeatPlan plan = repeatPlan(record.state());
        // A record that can't be written offers no repeat: nothing would be sent.
        if (plan.contacts.isEmpty() || record.failed()) {
            if (verdict.success() && record.failureText().isEmpty())
                ui::information(this, text);
            else
                ui::warning(this, text);
            break;
        }
        // The fields may hold what made contacts unsent: checked again, with their warning.
        if (!ui::askYesNo(this, text + QStringLiteral("\n\n") + repeatQuestion(plan)) || !fieldsReady())
            break;
        // A new run, with a report of its own, to those contacts alone.
        QSet<int> again;
        for (const JournalContact& c : plan.contacts)
            again.insert(c.row);
        QList<MailingRecipient> next;
        for (const MailingRecipient& r : recipients) {
            if (r.ticked && again.contains(r.row))
                next.append(r);
        }
        recipients = next;
        setPanel(0, QStringLiteral("Обработано: 0"));
    }
    m_inRun = false;
    close();
}

std::optional<QList<MailingRecipient>> MailingDialog::unfinishedRun()
{
    if (m_reportsFolder.isEmpty())
        return std::nullopt;
    const std::unique_ptr<UnfinishedJournal> journal = UnfinishedJournal::find(m_reportsFolder, m_book.shownGroup());
    if (!journal)
        return std::nullopt;
    const RunJournalState& state = journal->state();
    QList<JournalContact> groupNow;
    for (int i = 0; i < int(m_book.count()); ++i)
        groupNow.append({i, m_book.contact(i).phone});
    const ResumeCheck check = checkResume(state, groupNow);

    // Whatever the answer, the journal is closed before anything is sent: no two
    // journals ever offer the same contacts.
    if (!check.mismatch.isEmpty() || check.plan.contacts.isEmpty()) {
        journal->close();
        if (check.mismatch.isEmpty())
            ui::information(parentWidget(), nothingToResumeText(state, check));
        else
            ui::warning(parentWidget(), cannotResumeText(state, check));
        return std::nullopt;
    }
    const bool yes = ui::askYesNo(parentWidget(), resumeQuestion(state, check));
    if (!journal->close()) {
        // Left open, the journal would offer again what the new run sends.
        if (yes)
            ui::warning(parentWidget(),
                        QStringLiteral("Рассылку нельзя продолжить: не удаётся записать файл \"%1\".")
                            .arg(QDir::toNativeSeparators(journal->path())));
        return std::nullopt;
    }
    if (!yes)
        return std::nullopt;

    from->setText(state.message.sender);
    QString text = state.message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    TEXT->setPlainText(text);
    FlashSMS->setChecked(state.message.flash);
    Translit->setChecked(state.message.translit);
    QList<MailingRecipient> recipients;
    for (const JournalContact& c : check.plan.contacts)
        recipients.append({c.row, c.phone, true, m_book.contact(c.row).fio});
    return recipients;
}
