// The mailing dialog's side of the runs with their reports (RecordedRuns): it shows what
// they ask and tell, puts a continued run into the fields and runs each run.
#include "contacts/contactbook.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/gui/smssizelabel.h"
#include "mailing/runrecord.h"
#include "mailing/runstoplist.h"
#include "settings/programsettings.h"
#include "widgets/uiseam.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString kOpenReport = QStringLiteral("Открыть отчёт");

// Opens the run's report in the desktop's program for CSV files.
void openReport(QWidget* parent, const QString& report)
{
    if (!ui::openUrl(QUrl::fromLocalFile(report)))
        ui::warning(parent, QStringLiteral("Не удалось открыть отчёт \"%1\".").arg(QDir::toNativeSeparators(report)));
}

// «Да», «Нет» and «Позже»: Enter, Escape and the close box press «Позже», which keeps
// the offer; only a press on «Да» or «Нет» decides it. With a report, «Открыть отчёт»
// opens it and asks again.
RecordedRuns::Answer askWithLater(QWidget* parent, const QString& text, const QString& report)
{
    UiBackend::Buttons buttons{QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore,
                               QMessageBox::Ignore,
                               {{QMessageBox::Ignore, QStringLiteral("Позже")}},
                               QMessageBox::Ignore};
    if (!report.isEmpty()) {
        buttons.buttons |= QMessageBox::Open;
        buttons.texts.insert(QMessageBox::Open, kOpenReport);
    }
    for (;;) {
        const QMessageBox::StandardButton pressed = ui::ask(parent, text, buttons);
        if (pressed == QMessageBox::Open) {
            openReport(parent, report);
            continue;
        }
        if (pressed == QMessageBox::Yes)
            return RecordedRuns::Answer::Yes;
        if (pressed == QMessageBox::No)
            return RecordedRuns::Answer::No;
        return RecordedRuns::Answer::Later;
    }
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
    // The first word after a run is its final message, which offers its report.
    hooks.ask = [this](const QString& text) {
        return askWithLater(boxParent(), text, std::exchange(m_endedReport, {}));
    };
    hooks.tell = [this](const QString& text, bool warning) {
        const QString report = std::exchange(m_endedReport, {});
        const QMessageBox::Icon icon = warning ? QMessageBox::Warning : QMessageBox::Information;
        if (report.isEmpty()) {
            ui::tell(boxParent(), icon, text, {});
            return;
        }
        // «Закрыть» is Enter's: the box only tells.
        if (ui::tell(boxParent(), icon, text,
                     {QMessageBox::Close | QMessageBox::Open,
                      QMessageBox::Close,
                      {{QMessageBox::Open, kOpenReport}},
                      QMessageBox::Close})
            == QMessageBox::Open)
            openReport(boxParent(), report);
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
        MailingVerdict verdict = runOnce(recipients);
        const RunRecord* record = m_runs->record();
        m_endedReport = record && QFileInfo(record->reportPath()).isFile() ? record->reportPath() : QString();
        return verdict;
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
