// greeting-summary: the exact SMS total before a run that greets each of 1,000,000 ticked
// contacts by name (each contact's own parts summed, the empty names counted), and
// greeting-plain: the same summary of a text without placeholders, as it is counted
// for every run.
#include "tools/bench/bench.h"

#include "mailing/mailingrun.h"
#include "mailing/runsummary.h"
#include "mailing/smssize.h"

#include <QList>

#include <cstdlib>

namespace {

constexpr int kContacts = 1000000;
constexpr int kRuns = 5;

QList<MailingRecipient> recipients()
{
    // Names of several lengths and alphabets, some empty, one in seven with a character
    // that GSM lacks.
    const QStringList names{QStringLiteral("Иванов Иван Иванович"),
                            QStringLiteral("Anna Smith"),
                            QString(),
                            QStringLiteral("Константинопольский Константин"),
                            QStringLiteral("Пётр"),
                            QStringLiteral("ООО «Ромашка»"),
                            QStringLiteral("Li")};
    QList<MailingRecipient> list;
    list.reserve(kContacts);
    for (int row = 0; row < kContacts; ++row)
        list.append({row, QString::number(79000000000LL + row), true, names[row % names.size()]});
    return list;
}

void run()
{
    const QList<MailingRecipient> all = recipients();
    const QString personal = QStringLiteral("Здравствуйте, {ФИО}! Для номера {Телефон} скидка 10% до конца недели.");
    const QString plain = QStringLiteral("Здравствуйте! Скидка 10% до конца недели.");
    qint64 total = 0;
    const double personalMs = bench::medianMs(kRuns, {}, [&] {
        RunSummary summary = summarizeRun(all, memoSmsSize(personal, false));
        addPersonalCounts(summary, all, personal, false);
        total += summary.smsTotal();
    });
    const double plainMs = bench::medianMs(kRuns, {}, [&] {
        RunSummary summary = summarizeRun(all, memoSmsSize(plain, false));
        addPersonalCounts(summary, all, plain, false);
        total += summary.smsTotal();
    });
    if (total == 0)
        std::abort();
    bench::report("greeting-summary", kContacts, personalMs);
    bench::report("greeting-plain", kContacts, plainMs);
}

const bench::Register r("greeting", 55, run);

}  // namespace
