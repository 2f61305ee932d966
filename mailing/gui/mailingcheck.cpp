// The mailing dialog's checks before money is spent: the summary before every run, the
// test send to one number, and the folder where the reports lie.
#include "base/fileerror.h"
#include "base/fileerrortext.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/gui/smssizelabel.h"
#include "mailing/placeholders.h"
#include "mailing/runsummary.h"
#include "mailing/testsend.h"
#include "settings/programsettings.h"
#include "settings/settingsfile.h"
#include "widgets/uiseam.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

bool MailingDialog::confirmRun(const RunMessage& message, const QList<MailingRecipient>& recipients,
                               const RunSkips& skips)
{
    const GatewayChoice gateway = gatewayChoice();
    if (!gateway.address) {
        ui::warning(boxParent(), gateway.problem);
        return false;
    }
    QString text = message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    RunSummary summary = summarizeRun(recipients, memoSmsSize(text, message.translit), skips);
    addPersonalCounts(summary, recipients, message.text, message.translit, skips);
    // Asked first, so the summary shows what the money is now; never longer than the bound.
    const std::optional<GatewayAnswer> balance =
        askBalanceWithin(*gateway.address, m_settings.proxy(), m_settings.gatewayKey(), kSummaryBalanceLimit);
    if (balance) {
        summary.balance = balanceText(*balance);
        summary.balanceUnreadable = balance->text.isEmpty();
        showBalance(*summary.balance);
    }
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
    if (m_inRun || !fieldsReady())
        return;
    const std::optional<QString> phone = testPhoneOf(testPhone->text());
    if (!phone) {
        ui::warning(this, QStringLiteral("Введите пробный номер: только цифры, можно с «+» в начале."));
        testPhone->setFocus();
        return;
    }
    testPhone->setText(*phone);
    if (!takeSettings(*m_testRun)) {
        ui::warning(this, gatewayChoice().problem);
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

    m_inRun = true;
    start->setEnabled(false);
    testSend->setEnabled(false);
    // The report names the contact by the name the greeting took, or as a test send.
    const QString name = use.name ? sampleName : kTestSendGroup;
    const TestSendResult result =
        sendTestMessage(*m_testRun, m_runs->folder(), *phone, name, message, [&message](const QString& text) {
            return MailingMessage{message.sender, PrepareMessage(text, message.flash, message.translit)};
        });
    m_inRun = false;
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
    const QString folder = m_runs->folder();
    if (folder.isEmpty())
        return;
    // The folder appears with the first report; the file manager may open it before that.
    QDir().mkpath(folder);
    if (!ui::openUrl(QUrl::fromLocalFile(folder)))
        ui::warning(this,
                    QStringLiteral("Не удалось открыть папку отчётов \"%1\".").arg(QDir::toNativeSeparators(folder)));
}
