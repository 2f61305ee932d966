// The mailing dialog's side of the runs with their reports (RecordedRuns): it shows what
// they ask and tell, puts a continued run into the fields and runs each run.
#include "contacts/contactbook.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/gui/smssizelabel.h"
#include "mailing/runstoplist.h"
#include "settings/programsettings.h"
#include "widgets/uiseam.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// «Да», «Нет» and «Позже»: Enter, Escape and the close box press «Позже», which keeps
// the offer; only a press on «Да» or «Нет» decides it.
RecordedRuns::Answer askWithLater(QWidget* parent, const QString& text)
{
    const QMessageBox::StandardButton pressed = ui::ask(parent, text,
                                                        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore,
                                                         QMessageBox::Ignore,
                                                         {{QMessageBox::Ignore, QStringLiteral("Позже")}},
                                                         QMessageBox::Ignore});
    if (pressed == QMessageBox::Yes)
        return RecordedRuns::Answer::Yes;
    if (pressed == QMessageBox::No)
        return RecordedRuns::Answer::No;
    return RecordedRuns::Answer::Later;
}

}  // namespace

RunMessage MailingDialog::memoFields() const
{
    return RunMessage{from->text(), memoLines(TEXT->toPlainText()), FlashSMS->isChecked(), Translit->isChecked()};
}

QWidget* MailingDialog::boxParent() { return isVisible() ? this : parentWidget(); }

void MailingDialog::setReportsFolder(const QString& folder) { m_runs->setFolder(folder); }

std::unique_ptr<RecordedRuns> MailingDialog::makeRuns()
{
    RecordedRuns::Hooks hooks;
    hooks.ask = [this](const QString& text) { return askWithLater(boxParent(), text); };
    hooks.tell = [this](const QString& text, bool warning) {
        if (warning)
            ui::warning(boxParent(), text);
        else
            ui::information(boxParent(), text);
    };
    hooks.message = [this] { return memoFields(); };
    // The fields may hold what made contacts unsent: checked again, with their warning.
    hooks.ready = [this] { return fieldsReady(); };
    hooks.confirm = [this](const RunMessage& message, const QList<MailingRecipient>& recipients,
                           const RunSkips& skips) { return confirmRun(message, recipients, skips); };
    // The stop-list is read afresh for every run: a number added a moment ago counts.
    hooks.stopped = [this] { return stoppedNumbers(m_settings.path()); };
    // And looked at again before every send: a number added since counts too.
    m_run->setStopCheck(
        [list = std::make_shared<RunStopList>(m_settings.path())](const QString& phone) { return list->check(phone); });
    hooks.run = [this](const QList<MailingRecipient>& recipients) {
        if (!std::exchange(m_firstOfRuns, false))
            setPanel(0, QStringLiteral("Обработано: 0"));
        m_runContacts =
            std::count_if(recipients.cbegin(), recipients.cend(), [](const MailingRecipient& r) { return r.ticked; })
            - m_run->skips().skipped.size();
        smsSizeLabel->refresh();
        return runOnce(recipients);
    };
    return std::make_unique<RecordedRuns>(*m_run, std::move(hooks));
}

void MailingDialog::runRecorded(const QList<MailingRecipient>& recipients, const RecordedRuns::Offer* offer)
{
    m_firstOfRuns = true;
    const bool started = m_runs->runs(m_book.shownGroup(), recipients, offer);
    m_runContacts.reset();
    m_inRun = false;
    // «Отмена» at the summary leaves the dialog as it was.
    if (started)
        close();
    else
        smsSizeLabel->refresh();
}

RecordedRuns::Offer MailingDialog::openingOffer()
{
    RecordedRuns::Offer offer = m_runs->offer(m_book.shownGroup(), [this] { return groupRows(); });
    if (offer.kind != RecordedRuns::Offer::Kind::Continue)
        return offer;
    from->setText(offer.message.sender);
    QString text = offer.message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    TEXT->setPlainText(text);
    FlashSMS->setChecked(offer.message.flash);
    Translit->setChecked(offer.message.translit);
    m_runContacts = offer.recipients.size() - offer.skips.skipped.size();
    return offer;
}

QList<MailingRecipient> MailingDialog::groupRows() const
{
    QList<MailingRecipient> rows;
    rows.reserve(m_book.count());
    for (int i = 0; i < int(m_book.count()); ++i)
        rows.append({i, m_book.contact(i).phone, m_book.contact(i).checked, m_book.contact(i).fio});
    return rows;
}

void MailingDialog::countSendable()
{
    // The group can't change while the dialog is open over the main window. A stop list
    // that can't be read leaves everyone counted: no run starts then, and says why.
    QList<MailingRecipient> ticked;
    for (int i = 0; i < int(m_book.count()); ++i) {
        if (m_book.ticked(i))
            ticked.append({i, m_book.phone(i), true, {}});
    }
    const std::optional<RunSkips> skips = m_runs->skipsOf(ticked);
    m_passedOver = skips ? skips->skipped.size() : 0;
}
