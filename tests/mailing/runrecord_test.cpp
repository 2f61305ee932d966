// Runs with their reports and journals against the gateway simulator's faults, the
// repeat for the contacts left unsent, and a run killed midway and continued: nobody
// gets the message twice, and every ticked contact either got it or is listed as not
// sent.
#include "mailing/runrecord.h"
#include "mailing/mailingrun.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

const QString kGroup = QStringLiteral("Друзья");
const RunMessage kMessage{QStringLiteral("Shop"), QStringLiteral("Hello"), false, false};

QString phoneOf(int row) { return QString::number(79001000000LL + row); }

QList<MailingRecipient> recipientsOf(const QList<bool>& ticks)
{
    QList<MailingRecipient> list;
    for (int row = 0; row < ticks.size(); ++row)
        list.append({row, phoneOf(row), ticks[row], QStringLiteral("Контакт %1").arg(row)});
    return list;
}

// The phones in the simulator's log of delivered messages, with how often each came.
QHash<QString, int> delivered(GatewaySimulator& sim)
{
    QHash<QString, int> count;
    for (const QString& line : sim.messages())
        ++count[line.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('='), 1)];
    return count;
}

// The contact lines of a report: phone -> status, in the order written.
QList<QPair<QString, QString>> reportLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    const qsizetype head =
        lines.indexOf(QStringLiteral("Время;Строка;Телефон;Имя;Статус;Ответ шлюза;Тип сообщения;Частей"));
    QList<QPair<QString, QString>> out;
    for (qsizetype i = head + 1; head >= 0 && i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            out.append({lines[i].section(QLatin1Char(';'), 2, 2), lines[i].section(QLatin1Char(';'), 4, 4)});
    }
    return out;
}

// A run through the simulator with its record in the test's own process.
struct RecordedRun {
    RecordedRun(unsigned short port, const QString& folder)
        : folder(folder)
    {
        run.setKey(QStringLiteral("demo"));
        run.setProxy(ProxySettings{QStringLiteral("127.0.0.1"), port, {}, {}});
        run.setMessageSource([] {
            return MailingMessage{kMessage.sender, PrepareMessage(kMessage.text, false, false)};
        });
    }

    // One run on these recipients; its record, finished.
    std::unique_ptr<RunRecord> start(const QList<MailingRecipient>& recipients)
    {
        auto record = std::make_unique<RunRecord>(run, folder, kGroup, kMessage, recipients);
        verdict = run.run(recipients);
        record->finish();
        return record;
    }

    QString folder;
    MailingRun run;
    MailingVerdict verdict;
};

QList<MailingRecipient> recipientsOf(const RepeatPlan& plan)
{
    QList<MailingRecipient> list;
    for (const JournalContact& c : plan.contacts)
        list.append({c.row, c.phone, true, {}});
    return list;
}

}  // namespace

class RunRecordTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void faults_repeatSendsNobodyTwice_data();
    void faults_repeatSendsNobodyTwice();
    void stop_notReachedListedAndRepeated();
    void killedMidway_continuedFromJournal();
};

void RunRecordTest::faults_repeatSendsNobodyTwice_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("firstStatuses");  // of the ticked rows 0, 1, 3, 4, 5, 6 in turn

    const QString s = QStringLiteral("Отправлено"), r = QStringLiteral("Ошибка"), n = QStringLiteral("Без ответа");
    QTest::newRow("refusals") << QStringList{"--refuse-every", "2"} << QStringList{s, r, s, r, s, r};
    // Every third request (sends and balance requests alike) loses its connection
    // without an answer: every second send gets none.
    QTest::newRow("dropped connections") << QStringList{"--close-every", "3"} << QStringList{s, n, s, n, s, n};
    // A balance request that loses its connection is asked once more, which moves the
    // count of requests on.
    QTest::newRow("both") << QStringList{"--refuse-every", "2", "--close-every", "4"} << QStringList{s, r, s, n, r, s};
}

void RunRecordTest::faults_repeatSendsNobodyTwice()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, firstStatuses);

    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    GatewaySimulator sim(options);
    QVERIFY(sim.port() > 0);
    RecordedRun runs(sim.port(), reports);
    const QList<MailingRecipient> all = recipientsOf({true, true, false, true, true, true, true});

    const std::unique_ptr<RunRecord> first = runs.start(all);
    QList<QPair<QString, QString>> expected;
    for (int i = 0; i < firstStatuses.size(); ++i)
        expected.append({phoneOf(QList<int>{0, 1, 3, 4, 5, 6}[i]), firstStatuses[i]});
    QCOMPARE(reportLines(first->reportPath()), expected);

    // The repeat: the refused alone; those without an answer are left out and counted.
    const RepeatPlan plan = repeatPlan(first->state());
    QCOMPARE(plan.leftOut, int(firstStatuses.count(QStringLiteral("Без ответа"))));
    QCOMPARE(plan.contacts.size(), firstStatuses.count(QStringLiteral("Ошибка")));
    const std::unique_ptr<RunRecord> second = runs.start(recipientsOf(plan));
    QVERIFY(second->reportPath() != first->reportPath());

    // Nobody twice; a contact got it exactly when its latest report line says so.
    QTRY_VERIFY(!sim.messages().isEmpty());
    const QHash<QString, int> got = delivered(sim);
    QHash<QString, QString> latest;
    for (const auto& [phone, status] : reportLines(first->reportPath()) + reportLines(second->reportPath()))
        latest[phone] = status;
    for (const MailingRecipient& r : all) {
        QVERIFY2(got.value(r.phone) <= 1, qPrintable(r.phone));
        if (r.ticked)
            QCOMPARE(got.value(r.phone) == 1, latest.value(r.phone) == QStringLiteral("Отправлено"));
        else
            QVERIFY(!latest.contains(r.phone));
    }
    // Both journals end: neither run is offered to be continued.
    QVERIFY(!UnfinishedJournal::find(reports, kGroup));
}

void RunRecordTest::stop_notReachedListedAndRepeated()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    GatewaySimulator sim;
    QVERIFY(sim.port() > 0);
    RecordedRun runs(sim.port(), reports);
    QObject::connect(&runs.run, &MailingRun::contactJudged, &runs.run, [&](int row) {
        if (row == 1)
            runs.run.stop();
    });

    const std::unique_ptr<RunRecord> first = runs.start(recipientsOf({true, true, false, true, true}));
    const QString s = QStringLiteral("Отправлено"), n = QStringLiteral("Не обработано");
    QCOMPARE(reportLines(first->reportPath()),
             (QList<QPair<QString, QString>>{{phoneOf(0), s}, {phoneOf(1), s}, {phoneOf(3), n}, {phoneOf(4), n}}));
    const RepeatPlan plan = repeatPlan(first->state());
    QCOMPARE(plan.contacts, (QList<JournalContact>{{3, phoneOf(3)}, {4, phoneOf(4)}}));
    QCOMPARE(plan.leftOut, 0);
    QCOMPARE(repeatQuestion(plan),
             QStringLiteral("Отправить то же сообщение ещё раз только контактам с ошибкой или не обработанным (2)?"));

    runs.start(recipientsOf(plan));
    QTRY_COMPARE(sim.messages().size(), 4);
    QCOMPARE(delivered(sim).keys().size(), 4);
}

void RunRecordTest::killedMidway_continuedFromJournal()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    // The third send is taken and its answer held: the child is then inside that request.
    GatewaySimulator sim({"--hold-send", "3"});
    QVERIFY(sim.port() > 0);
    QProcess child;
    child.setProgram(QStringLiteral(RUNRECORD_CHILD_BINARY));
    child.setArguments({reports, QString::number(sim.port()), QStringLiteral("6")});
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start();
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(sim.messages().size() == 3, 60000);
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished());

    // The report keeps every line written before the end: the two contacts judged.
    std::unique_ptr<UnfinishedJournal> journal = UnfinishedJournal::find(reports, kGroup);
    QVERIFY(journal);
    const QString report = reports + journal->state().report;
    QCOMPARE(reportLines(report),
             (QList<QPair<QString, QString>>{{phoneOf(0), QStringLiteral("Отправлено")},
                                             {phoneOf(1), QStringLiteral("Отправлено")}}));
    QCOMPARE(journal->state().message.sender, kMessage.sender);
    QCOMPARE(journal->state().message.text, kMessage.text);

    // The contact whose request was under way may have got it: left out, and said so.
    QList<JournalContact> groupNow;
    for (int row = 0; row < 6; ++row)
        groupNow.append({row, phoneOf(row)});
    const ResumeCheck check = checkResume(journal->state(), groupNow);
    QVERIFY(check.mismatch.isEmpty());
    QCOMPARE(check.plan.leftOut, 1);
    QCOMPARE(check.plan.contacts.size(), 3);
    QVERIFY(resumeQuestion(journal->state(), check).contains(QStringLiteral("Контакты без ответа (1) не войдут")));
    QVERIFY(journal->close());
    journal.reset();
    QVERIFY(!UnfinishedJournal::find(reports, kGroup));

    RecordedRun continued(sim.port(), reports);
    const std::unique_ptr<RunRecord> record = continued.start(recipientsOf(check.plan));
    sim.release();
    QVERIFY(continued.verdict.success());

    QTRY_COMPARE(sim.messages().size(), 6);
    const QHash<QString, int> got = delivered(sim);
    for (int row = 0; row < 6; ++row)
        QCOMPARE(got.value(phoneOf(row)), 1);
    QCOMPARE(reportLines(record->reportPath()).size(), 3);
}

QTEST_GUILESS_MAIN(RunRecordTest)
#include "runrecord_test.moc"
