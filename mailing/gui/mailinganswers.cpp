// The mailing dialog's answers to the session: the fields, the summary before money is
// spent, the questions and messages of the runs, and the test send and the reports
// folder, which the user asks for here.
#include "base/fileerror.h"
#include "base/fileerrortext.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/gui/smssizelabel.h"
#include "mailing/placeholders.h"
#include "settings/programsettings.h"
#include "settings/settingsfile.h"
#include "widgets/uiseam.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

namespace {

const QString kOpenReport = QStringLiteral("Открыть отчёт");

// Opens the run's report in the desktop's program for CSV files.
void openReport(QWidget* parent, const QString& report)
{
    if (!ui::openUrl(QUrl::fromLocalFile(report)))
        ui::warning(parent, QStringLiteral("Не удалось открыть отчёт \"%1\".").arg(QDir::toNativeSeparators(report)));
}

}  // namespace

RunMessage MailingDialog::memoFields() const
{
    return RunMessage{from->text(), memoLines(TEXT->toPlainText()), FlashSMS->isChecked(), Translit->isChecked()};
}

QWidget* MailingDialog::boxParent() { return isVisible() ? this : parentWidget(); }

std::optional<RunMessage> MailingDialog::fields(bool check)
{
    if (check && !fieldsReady())
        return std::nullopt;
    return memoFields();
}

bool MailingDialog::confirmSummary(const RunSummary& summary)
{
    const QMessageBox::StandardButton pressed =
        ui::ask(boxParent(), summaryText(summary),
                {QMessageBox::Ok | QMessageBox::Cancel,
                 QMessageBox::Cancel,
                 {{QMessageBox::Ok, QStringLiteral("Начать")}, {QMessageBox::Cancel, QStringLiteral("Отмена")}},
                 QMessageBox::Cancel});
    if (pressed != QMessageBox::Ok)
        return false;
    // A gateway that refused the balance will most likely refuse the sends: asked once
    // more, No by default.
    if (summary.balanceRefused()) {
        return ui::ask(boxParent(), refusedBalanceQuestion(summary),
                       {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, {}, QMessageBox::No})
            == QMessageBox::Yes;
    }
    return true;
}

// «Да», «Нет» and «Позже»: Enter, Escape and the close box press «Позже», which keeps
// the offer; only a press on «Да» or «Нет» decides it. With a report, «Открыть отчёт»
// opens it and asks again.
MailingSession::Answer MailingDialog::ask(const QString& text, const QString& report)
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
        const QMessageBox::StandardButton pressed = ui::ask(boxParent(), text, buttons);
        if (pressed == QMessageBox::Open) {
            openReport(boxParent(), report);
            continue;
        }
        if (pressed == QMessageBox::Yes)
            return MailingSession::Answer::Yes;
        if (pressed == QMessageBox::No)
            return MailingSession::Answer::No;
        return MailingSession::Answer::Later;
    }
}

void MailingDialog::tell(const QString& text, bool warning, const QString& report)
{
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
}

void MailingDialog::fillTestPhone()
{
    if (!testPhone->text().isEmpty())
        return;
    try {
        testPhone->setText(settingsfile::readTestPhone(m_settings.path()));
    } catch (const FileError&) {
        // The field stays empty; the settings window tells about the file.
    }
}

void MailingDialog::testSendClick()
{
    if (inRun() || !fieldsReady())
        return;
    const std::optional<QString> phone = testPhoneOf(testPhone->text());
    if (!phone) {
        ui::warning(this, QStringLiteral("Введите пробный номер: только цифры, можно с «+» в начале."));
        testPhone->setFocus();
        return;
    }
    testPhone->setText(*phone);
    const GatewaySnapshot gateway = readGatewaySettings(m_settings);
    if (!gateway.settings) {
        ui::warning(this, gateway.problem);
        return;
    }
    // A greeting by name goes with the longest name among the ticked contacts, and the
    // number typed as the phone.
    const RunMessage message = memoFields();
    const placeholders::Use use = placeholders::scan(message.text);
    const QString sampleName = smsSizeLabel->sample().name;
    const SmsSize size = smsSize(placeholders::personalText(message.text, sampleName, *phone), message.translit);
    QString question = QStringLiteral("Отправить пробное сообщение на номер %1? SMS: %2. Группа не меняется.")
                           .arg(*phone)
                           .arg(size.parts);
    if (use.name)
        question += QStringLiteral(" Вместо {ФИО} будет «%1».").arg(sampleName);
    if (!ui::askYesNo(this, question))
        return;
    QString notSaved;
    try {
        settingsfile::saveTestPhone(m_settings.path(), *phone);
    } catch (const FileError& e) {
        notSaved = cannotCreateText(e);
    }

    start->setEnabled(false);
    testSend->setEnabled(false);
    // The report names the contact by the name the greeting took, or as a test send.
    const TestSendResult result =
        m_session->testSend(*phone, use.name ? sampleName : kTestSendGroup, message, *gateway.settings);
    start->setEnabled(true);
    testSend->setEnabled(true);

    QString text = testSendText(*phone, result);
    if (!notSaved.isEmpty())
        text += QStringLiteral("\n\nПробный номер не запомнен: ") + notSaved;
    if (result.outcome == ContactOutcome::Sent && result.failure.isEmpty() && notSaved.isEmpty())
        ui::information(this, text);
    else
        ui::warning(this, text);
}

void MailingDialog::openReportsFolder()
{
    const QString folder = m_session->reportsFolder();
    if (folder.isEmpty())
        return;
    // The folder appears with the first report; the file manager may open it before that.
    QDir().mkpath(folder);
    if (!ui::openUrl(QUrl::fromLocalFile(folder)))
        ui::warning(this,
                    QStringLiteral("Не удалось открыть папку отчётов \"%1\".").arg(QDir::toNativeSeparators(folder)));
}
