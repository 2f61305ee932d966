#include "mailing/runsummary.h"

#include "mailing/placeholders.h"

#include <algorithm>

bool RunSummary::balanceExhausted() const { return balance && balanceAtOrBelowZero(*balance); }

bool RunSummary::balanceRefused() const { return balance && !balanceUnreadable && !balanceBeginsWithNumber(*balance); }

QString refusedBalanceQuestion(const RunSummary& summary)
{
    return QStringLiteral(
               "Шлюз ответил ошибкой на запрос баланса: «%1». Скорее всего, он так же отклонит "
               "и сообщения.\n\nВсё равно начать?")
        .arg(summary.balance.value_or(QString()).simplified());
}

bool balanceBeginsWithNumber(const QString& answer)
{
    const QString text = answer.trimmed();
    qsizetype at = 0;
    if (at < text.size() && (text[at] == QLatin1Char('-') || text[at] == QChar(0x2212) || text[at] == QLatin1Char('+')))
        ++at;
    return at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9');
}

RunSummary summarizeRun(const QList<MailingRecipient>& recipients, const SmsSize& size, const RunSkips& skips)
{
    RunSummary summary;
    summary.ticked =
        std::count_if(recipients.cbegin(), recipients.cend(), [](const MailingRecipient& r) { return r.ticked; });
    summary.duplicates = skips.duplicates;
    summary.stopListed = skips.stopListed;
    summary.smsPerContact = size.parts;
    summary.countedAsUnicode = !size.outsideGsm.isEmpty();
    return summary;
}

void addPersonalCounts(RunSummary& summary, const QList<MailingRecipient>& recipients, const QString& text,
                       bool translit, const RunSkips& skips)
{
    if (!placeholders::scan(text).personal())
        return;
    QList<MailingRecipient> sentTo = recipients;
    for (const RunSkip& skip : skips.skipped)
        sentTo[skip.at].ticked = false;
    const placeholders::PersonalTotal total = placeholders::personalTotal(sentTo, text, translit);
    summary.personalSms = total.sms;
    summary.smsPerContact = total.mostParts;
    summary.fewestPerContact = total.fewestParts;
    summary.countedAsUnicode = total.outsideGsm;
    summary.emptyNames = total.emptyNames;
}

bool balanceAtOrBelowZero(const QString& answer)
{
    const QString text = answer.trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size()
        && (text[at] == QLatin1Char('-') || text[at] == QChar(0x2212) || text[at] == QLatin1Char('+'))) {
        negative = text[at] != QLatin1Char('+');
        ++at;
    }
    const qsizetype digitsFrom = at;
    bool nonZero = false;
    const auto digits = [&] {
        while (at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9')) {
            nonZero = nonZero || text[at] != QLatin1Char('0');
            ++at;
        }
    };
    digits();
    if (at == digitsFrom)
        return false;  // no number in front
    if (at < text.size() && (text[at] == QLatin1Char('.') || text[at] == QLatin1Char(',')))
        ++at, digits();
    return negative || !nonZero;
}

QString summaryText(const RunSummary& summary)
{
    QString text = QStringLiteral("Получателей: %1").arg(summary.recipients());
    QStringList less;
    if (summary.duplicates > 0)
        less.append(QStringLiteral("повторы номеров: %1").arg(summary.duplicates));
    if (summary.stopListed > 0)
        less.append(QStringLiteral("в стоп-листе: %1").arg(summary.stopListed));
    if (!less.isEmpty())
        text += QStringLiteral(" (отмечено %1, не войдут %2)").arg(summary.ticked).arg(less.join(QStringLiteral(", ")));
    const bool varies = summary.personalSms && summary.fewestPerContact != summary.smsPerContact;
    text += QStringLiteral("\nSMS на контакт: %1%2%3\nВсего SMS: %4")
                .arg(varies ? QStringLiteral("%1–%2").arg(summary.fewestPerContact).arg(summary.smsPerContact)
                            : QString::number(summary.smsPerContact))
                .arg(summary.personalSms ? QStringLiteral(" (у каждого свой текст)") : QString())
                .arg(summary.countedAsUnicode ? QStringLiteral(" (как Unicode)") : QString())
                .arg(summary.smsTotal());
    if (summary.emptyNames > 0)
        text += QStringLiteral("\nБез ФИО: %1 (вместо {ФИО} у них будет пусто)").arg(summary.emptyNames);
    if (summary.balanceRefused())
        text += QStringLiteral("\nБаланс: неизвестен, шлюз отказал: ") + summary.balance->simplified();
    else
        text += QStringLiteral("\nБаланс: ") + summary.balance.value_or(QStringLiteral("неизвестен"));
    if (summary.balanceRefused())
        text += QStringLiteral("\n\nВнимание: шлюз ответил ошибкой, сообщения он, скорее всего, тоже отклонит.");
    else if (summary.balanceExhausted())
        text += QStringLiteral("\n\nВнимание: на счёте нет денег, шлюз может не отправить сообщения или уйти в минус.");
    text += QStringLiteral("\n\nНачать рассылку?");
    return text;
}
