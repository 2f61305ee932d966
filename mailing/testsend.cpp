/*
 * Sends one message to a single typed number through a MailingRun and turns the outcome into the
 * window's text. sendTestMessage installs a message source and a contactJudged connection on the
 * run it is given, runs it to one recipient, and then removes both before finishing the record.
 * Both lambdas capture this function's locals by reference, so removing them keeps later runs on
 * the same object from calling into them. testPhoneOf checks the typed number before a send, and
 * testSendText reports the result afterwards.
 */
#include "mailing/testsend.h"

#include "mailing/gatewayclient.h"
#include "mailing/placeholders.h"
#include "mailing/runrecord.h"

#include <QDir>

TestSendResult sendTestMessage(MailingRun& run, const QString& folder, const QString& phone, const QString& name,
                               const RunMessage& message, std::function<MailingMessage(const QString& text)> source)
{
    TestSendResult result;
    // One recipient built from the typed phone and name; the same list goes to the record and to
    // the run, so the report names the contact the run sends to.
    const QList<MailingRecipient> recipients{{0, phone, true, name}};
    // The record and the report make the contact's own text from the message as written,
    // as in a run: a name that itself holds braces is never read a second time.
    RunRecord record(run, folder, kTestSendGroup, message, recipients);
    // Called when the run asks for a contact's message: it tells the record first, then
    // personalises the text as written and lets `source` build what the gateway gets.
    run.setMessageSource([&record, &message, &source](const MailingRecipient& r) {
        record.messageAsked(message);
        return source(placeholders::personalText(message.text, r.name, r.phone));
    });
    // The handle is kept so that exactly this connection is dropped after the run; each signal
    // overwrites the result, so the last judgement wins, and an empty answer stays empty instead
    // of being decoded.
    const QMetaObject::Connection judged =
        QObject::connect(&run, &MailingRun::contactJudged, &run,
                         [&result](int, ContactOutcome outcome, const QByteArray& answer, const QString& reason) {
                             result.outcome = outcome;
                             result.reason = reason;
                             result.answer = answer.isEmpty() ? QString() : decodeAnswer(answer).trimmed();
                         });
    // The result is read only after this returns; if contactJudged never fired, outcome stays
    // nullopt and the text says the message was not sent.
    run.run(recipients);
    QObject::disconnect(judged);
    run.setMessageSource(std::function<MailingMessage(const MailingRecipient&)>());
    // finish comes before settle, and both come after the source is cleared, so nothing more
    // reaches the record once it is closed.
    record.finish();
    // A test send is never offered again: its journal gets its last line at once.
    record.settle();
    result.reportPath = record.reportPath();
    result.failure = record.failureText();
    return result;
}

QString testSendText(const QString& phone, const TestSendResult& result)
{
    QString text;
    // No judgement came at all: the plain "not sent" text.
    if (!result.outcome) {
        text = QStringLiteral("Пробное сообщение на номер %1 не отправлено.").arg(phone);
    } else {
        switch (*result.outcome) {
        case ContactOutcome::Sent: text = QStringLiteral("Пробное сообщение на номер %1 отправлено.").arg(phone); break;
        case ContactOutcome::Refused:
            text = QStringLiteral("Шлюз не принял пробное сообщение на номер %1.").arg(phone);
            break;
        case ContactOutcome::NoAnswer:
            text = QStringLiteral("Шлюз не ответил на пробное сообщение на номер %1: оно могло дойти.").arg(phone);
            break;
        case ContactOutcome::NotSent:
            text = QStringLiteral("Пробное сообщение на номер %1 не отправлено: шлюз недоступен.").arg(phone);
            break;
        // Outcomes that are not a gateway's verdict on this send fall back to the plain "not sent"
        // text.
        case ContactOutcome::NotProcessed:
        case ContactOutcome::Processing:
        case ContactOutcome::Duplicate:
        case ContactOutcome::StopListed:
            text = QStringLiteral("Пробное сообщение на номер %1 не отправлено.").arg(phone);
            break;
        }
    }
    // The answer is kept to one line; "нет" when the gateway said nothing or nothing was decoded.
    text += QStringLiteral("\nОтвет шлюза: ")
        + (result.answer.isEmpty() ? QStringLiteral("нет") : csvreport::oneLine(result.answer));
    if (!result.reason.isEmpty())
        text += QStringLiteral("\nПричина: ") + result.reason;
    if (!result.reportPath.isEmpty())
        text += QStringLiteral("\nОтчёт: \"%1\"").arg(QDir::toNativeSeparators(result.reportPath));
    if (!result.failure.isEmpty())
        text += QStringLiteral("\n\n") + result.failure;
    return text;
}

// Example: " +79161112233 " gives "+79161112233"; "+7 916 111" fails on its spaces, a lone "+" has
// zero digits, and 16 digits are too many.
std::optional<QString> testPhoneOf(const QString& typed)
{
    const QString phone = typed.trimmed();
    const qsizetype digitsFrom = phone.startsWith(QLatin1Char('+')) ? 1 : 0;
    // The '+' is not counted, so at most 15 digits may follow it.
    const qsizetype digits = phone.size() - digitsFrom;
    if (digits < 1 || digits > 15)
        return std::nullopt;
    // Only ASCII '0' to '9' pass; any other character, a second '+' included, rejects the number.
    for (qsizetype i = digitsFrom; i < phone.size(); ++i) {
        if (phone[i] < QLatin1Char('0') || phone[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    return phone;
}
