// skips: whom a run passes over (repeated and stopped numbers), decided over 100,000 and
// 1,000,000 ticked contacts before the run's first send and before its summary. One in
// ten numbers repeats an earlier one written otherwise, one in a hundred is stopped.
#include "tools/bench/bench.h"

#include "mailing/mailingrun.h"
#include "mailing/runskips.h"

#include <cstdio>

namespace {

void run(int n)
{
    QList<MailingRecipient> recipients;
    recipients.reserve(n);
    phonekey::KeySet stopped;
    for (int i = 0; i < n; ++i) {
        const qint64 number = 9000000000LL + (i % 10 == 9 ? i - 5 : i);
        recipients.append(
            {i, (i % 2 ? QStringLiteral("8") : QStringLiteral("+7 ")) + QString::number(number), true, {}});
        if (i % 100 == 42)
            stopped.insert(QStringLiteral("7") + QString::number(number));
    }
    qsizetype skipped = 0;
    const double ms = bench::medianMs(3, nullptr, [&] { skipped = decideSkips(recipients, stopped).skipped.size(); });
    if (skipped == 0)
        std::fprintf(stderr, "bench skips: nobody was passed over\n");
    bench::report("skips", n, ms);
}

const bench::Register skips("skips", 52, [] {
    run(100000);
    run(1000000);
});

}  // namespace
