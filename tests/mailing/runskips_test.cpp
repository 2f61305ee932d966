// Whom a run passes over: repeated numbers in any of their written forms, stopped
// numbers, and numbers an earlier run of the message got to; the summary's counts; the
// journal's words for them, read back.
#include "mailing/runskips.h"
#include "mailing/mailingrun.h"
#include "mailing/runjournal.h"
#include "mailing/runsummary.h"
#include "tests/support/programfolder.h"
#include "tests/support/runrows.h"

#include <QTest>

namespace {

// "row:phone" -> a journal's contact
QList<JournalContact> contactsOf(const QStringList& pairs)
{
    QList<JournalContact> contacts;
    for (const QString& pair : pairs)
        contacts.append({pair.section(QLatin1Char(':'), 0, 0).toInt(), pair.section(QLatin1Char(':'), 1)});
    return contacts;
}

}  // namespace

class RunSkipsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decide_data();
    void decide();
    void summary_leavesPassedOverOut();
    void journal_skipsReadBackNeverOffered();
};

void RunSkipsTest::decide_data()
{
    QTest::addColumn<QStringList>("phones");  // in list order, rows 10..: a part of the group
    QTest::addColumn<QString>("ticks");       // '1' ticked, '0' not, per row
    QTest::addColumn<QStringList>("stopped");
    QTest::addColumn<QStringList>("taken");  // "row:phone" an earlier run got to
    // Per row: "" sent (or unticked), "стоп" stopped, otherwise a duplicate's reason.
    QTest::addColumn<QStringList>("expected");

    const QString stop = QStringLiteral("стоп");
    // The reason naming the list's place `at`, as the user sees its row.
    const auto of = [](int at) { return QStringLiteral("повтор строки %1").arg(10 + at + 1); };
    QTest::newRow("forms of one number") << QStringList{"+7 (916) 111-22-33", "8 916 111 22 33", "89161112233",
                                                        "79161112233",        "916.111.22.33",   "+1 916 111 22 33"}
                                         << "111111" << QStringList{} << QStringList{}
                                         << QStringList{"", of(0), of(0), of(0), of(0), ""};
    QTest::newRow("unticked rows never count")
        << QStringList{"89161112233", "+79161112233", "79161112233", "79161112233"} << "0110" << QStringList{}
        << QStringList{} << QStringList{"", "", of(1), ""};
    QTest::newRow("stop beats duplicate")
        << QStringList{"79001234567", "79161112233", "+7 916 111-22-33", "8 (900) 123-45-67"} << "1111"
        << QStringList{"8 916 111 22 33"} << QStringList{} << QStringList{"", stop, stop, of(0)};
    QTest::newRow("a plus keeps other numbers apart")
        << QStringList{"+8 916 111 22 33", "89161112233", "+9161112233", "9161112233", "+380501112233", "380501112233"}
        << "111111" << QStringList{} << QStringList{} << QStringList{"", "", "", of(1), "", of(4)};
    QTest::newRow("empty phones equal only their own text")
        << QStringList{"", " - ", "", " - ", "()", "+"} << "111111" << QStringList{""} << QStringList{}
        << QStringList{"", "", of(0), of(1), "", ""};
    QTest::newRow("not numbers compare as written") << QStringList{"abc", "ABC", "a-b-c", "79161112233"} << "1111"
                                                    << QStringList{} << QStringList{} << QStringList{"", "", of(0), ""};
    QTest::newRow("an earlier run's numbers come first")
        << QStringList{"8 916 111-22-33", "79001234567", "79001234567", "79005550000"} << "1111"
        << QStringList{"79005550000"} << QStringList{"3:79161112233", "5:+7 900 123 45 67"}
        << QStringList{"повтор строки 4", "повтор строки 6", "повтор строки 6", stop};
}

void RunSkipsTest::decide()
{
    QFETCH(QStringList, phones);
    QFETCH(QString, ticks);
    QFETCH(QStringList, stopped);
    QFETCH(QStringList, taken);
    QFETCH(QStringList, expected);

    QList<MailingRecipient> recipients;
    for (int i = 0; i < phones.size(); ++i)
        recipients.append({10 + i, phones[i], ticks[i] == QLatin1Char('1'), {}});
    const RunSkips skips = decideSkips(recipients, keysOf(stopped), contactsOf(taken));

    QStringList got(phones.size());
    for (const RunSkip& skip : skips.skipped) {
        QCOMPARE(skip.row, recipients[skip.at].row);
        got[skip.at] = skip.outcome == ContactOutcome::StopListed ? QStringLiteral("стоп") : skipReason(skip);
    }
    QCOMPARE(got, expected);
    QCOMPARE(skips.stopListed, expected.count(QStringLiteral("стоп")));
    QCOMPARE(skips.duplicates, skips.skipped.size() - skips.stopListed);
}

void RunSkipsTest::summary_leavesPassedOverOut()
{
    const QList<MailingRecipient> recipients{
        {0, QStringLiteral("89161112233"), true, {}},  {1, QStringLiteral("+7 916 111-22-33"), true, {}},
        {2, QStringLiteral("79001234567"), true, {}},  {3, QStringLiteral("79005550000"), true, {}},
        {4, QStringLiteral("79005550000"), false, {}}, {5, QStringLiteral("79007770000"), true, {}}};
    const RunSkips skips = decideSkips(recipients, keysOf({QStringLiteral("79001234567")}));
    RunSummary summary = summarizeRun(recipients, smsSize(QStringLiteral("Hello"), false), skips);
    QCOMPARE(summary.ticked, 5);
    QCOMPARE(summary.recipients(), 3);
    QCOMPARE(summary.smsTotal(), 3);
    QVERIFY2(summaryText(summary).startsWith(QStringLiteral(
                 "Получателей: 3 (отмечено 5, не войдут повторы номеров: 1, в стоп-листе: 1)\nSMS на контакт: 1\n"
                 "Всего SMS: 3\n")),
             qPrintable(summaryText(summary)));
    // Nobody passed over: nothing said of it.
    summary = summarizeRun(recipients.mid(2, 2), smsSize(QStringLiteral("Hello"), false),
                           decideSkips(recipients.mid(2, 2), {}));
    QVERIFY(summaryText(summary).startsWith(QStringLiteral("Получателей: 2\n")));
}

void RunSkipsTest::journal_skipsReadBackNeverOffered()
{
    ProgramFolder folder;
    RunJournalState run;
    run.group = QStringLiteral("Друзья");
    run.contacts = {{0, QStringLiteral("79161112233")},
                    {1, QStringLiteral("89161112233")},
                    {2, QStringLiteral("79001234567")},
                    {3, QStringLiteral("79005550000")}};
    const QString path = folder.path() + QStringLiteral("run.journal");
    {
        RunJournal journal(path, run);
        journal.judged(1, ContactOutcome::Duplicate);
        journal.judged(2, ContactOutcome::StopListed);
        QVERIFY(journal.sendStarting(0, run.contacts[0].phone));
        journal.judged(0, ContactOutcome::Refused);
        journal.close();  // a run that ended without its last lines
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<RunJournalState> state = parseJournal(file.readAll());
    QVERIFY(state);
    QCOMPARE(state->verdicts.value(1), ContactOutcome::Duplicate);
    QCOMPARE(state->verdicts.value(2), ContactOutcome::StopListed);
    // Offered again: the refused and the one never reached; the skipped ones never, and
    // they are not counted as in doubt.
    const RepeatPlan plan = repeatPlan(*state);
    QCOMPARE(plan.contacts, (QList<JournalContact>{run.contacts[0], run.contacts[3]}));
    QCOMPARE(plan.leftOut, 0);
    QVERIFY(inDoubt(*state).isEmpty());
    QVERIFY(sentOrInDoubt(*state).isEmpty());
}

QTEST_GUILESS_MAIN(RunSkipsTest)
#include "runskips_test.moc"
