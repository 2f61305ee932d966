// Runs with their reports and journals against the gateway simulator's faults, the
// repeat for the contacts left unsent, and a run killed midway and continued: nobody
// gets the message twice, and every ticked contact either got it or is listed as not
// sent.
#include "mailing/runrecord.h"
#include "mailing/mailingrun.h"
#include "mailing/recordedruns.h"
#include "mailing/runjournal.h"
#include "mailing/smssize.h"
#include "mailing/testsend.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/programfolder.h"
#include "tests/support/runrows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQueue>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

const QString kGroup = QStringLiteral("Друзья");
const RunMessage kMessage{QStringLiteral("Shop"), QStringLiteral("Hello"), false, false};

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
        record->settle();  // as an answer «Нет» to the repeat would
        return record;
    }

    QString folder;
    MailingRun run;
    MailingVerdict verdict;
};

// The phone and status of every contact line of every report in the folder.
QList<QPair<QString, QString>> allReportLines(const QString& folder)
{
    QList<QPair<QString, QString>> lines;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files))
        lines += reportLines(folder + name);
    return lines;
}

// The core of the mailing dialog's runs, its questions answered from a queue (Yes when
// it is empty) and its texts kept.
struct Runs {
    Runs(unsigned short port, const QString& folder, int connections = 1)
        : runs(run, hooks())
    {
        run.setKey(QStringLiteral("demo"));
        run.setProxy(ProxySettings{QStringLiteral("127.0.0.1"), port, {}, {}});
        run.setConnections(connections);
        run.setMessageSource([] {
            return MailingMessage{kMessage.sender, PrepareMessage(kMessage.text, false, false)};
        });
        runs.setFolder(folder);
    }
    RecordedRuns::Hooks hooks()
    {
        RecordedRuns::Hooks h;
        h.ask = [this](const QString& text) {
            asked.append(text);
            return answers.isEmpty() ? RecordedRuns::Answer::Yes : answers.dequeue();
        };
        h.tell = [this](const QString& text, bool) { told.append(text); };
        h.message = [] { return kMessage; };
        h.run = [this](const QList<MailingRecipient>& recipients) { return run.run(recipients); };
        h.stopped = [this] { return stopList; };
        h.confirm = [this](const RunMessage&, const QList<MailingRecipient>&, const RunSkips& skips) {
            summaries.append(skips);
            return true;
        };
        return h;
    }
    RecordedRuns::Offer offer(const QList<MailingRecipient>& groupNow)
    {
        return runs.offer(kGroup, [&] { return groupNow; });
    }

    MailingRun run;
    RecordedRuns runs;
    QQueue<RecordedRuns::Answer> answers;
    QStringList asked;
    QStringList told;
    StoppedNumbers stopList;
    QList<RunSkips> summaries;  // what each summary was told to leave out
};

// The runs on a fresh folder, through a simulator that refuses every second message.
struct RefusingEverySecond {
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    GatewaySimulator sim{{QStringLiteral("--refuse-every"), QStringLiteral("2")}};
    Runs runs{sim.port(), reports};
};

// The keys of the numbers the simulator took a message for, with how often each came.
QHash<QString, int> deliveredKeys(GatewaySimulator& sim)
{
    QHash<QString, int> count;
    for (const QString& line : sim.messages()) {
        const qsizetype from = line.indexOf(QLatin1String("recipient=")) + qsizetype(qstrlen("recipient="));
        ++count[phonekey::key(line.mid(from, line.indexOf(QLatin1String(" sender=")) - from))];
    }
    return count;
}

// The contact lines of the reports in the folder, by row (from 1, as the report names
// it): status and answer of each line.
using Line = QPair<QString, QString>;
QHash<int, QList<Line>> reportsByRow(const QString& folder)
{
    QHash<int, QList<Line>> rows;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files)) {
        QFile file(folder + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool contacts = false;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
            if (contacts && !line.isEmpty()) {
                const QStringList f = line.split(QLatin1Char(';'));
                rows[f.value(1).toInt()].append({f.value(4), f.value(5)});
            }
            contacts = contacts || line.startsWith(QStringLiteral("Время;Строка;"));
        }
    }
    return rows;
}

// A group of phones, each ticked unless it begins with "-".
QList<MailingRecipient> groupOf(const QStringList& phones)
{
    QList<MailingRecipient> group;
    for (int row = 0; row < phones.size(); ++row) {
        const bool ticked = !phones[row].startsWith(QLatin1Char('-'));
        group.append({row, ticked ? phones[row] : phones[row].mid(1), ticked, QStringLiteral("Контакт %1").arg(row)});
    }
    return group;
}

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
    void killedAtAnyMoment_nobodyTwiceEveryBilledInAReport_data();
    void killedAtAnyMoment_nobodyTwiceEveryBilledInAReport();
    void laterKeepsTheRepeatOffer();
    void duplicatesAndStopped_eachNumberOnceAcrossRepeats();
    void continuedRun_passesOverWhatTheRunGotTo();
    void oldJournal_continuedWithoutItsRepeats();
    void unreadableStopList_nothingStarts();
    void secondCopy_neverSendsToTheGroupAtOnce();
    void secondProcess_heldOutWhileTheRunAndItsQuestionLast();
    void renamed_offerFollowsAndOtherNamesSendNobodyTwice();
    void killedThenNo_everyContactInTheReportAsSent();
    void startUp_completesReportsAndEndsTestSends();
    void testSend_nameWithBraces_takenOnce();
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

    // Nobody twice; a contact got it exactly when its latest report line says so. The
    // simulator's log is read as it comes: awaited until it holds as many as were sent.
    QHash<QString, QString> latest;
    for (const auto& [phone, status] : reportLines(first->reportPath()) + reportLines(second->reportPath()))
        latest[phone] = status;
    const auto sentCount = std::count(latest.cbegin(), latest.cend(), QStringLiteral("Отправлено"));
    QTRY_VERIFY(sim.messages().size() >= sentCount);
    const QHash<QString, int> got = delivered(sim);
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
    QCOMPARE(
        repeatQuestion(plan),
        QStringLiteral(
            "Отправить то же сообщение ещё раз только контактам с ошибкой, не отправленным или не обработанным (2)?"));

    runs.start(recipientsOf(plan));
    QTRY_COMPARE(sim.messages().size(), 4);
    QCOMPARE(delivered(sim).keys().size(), 4);
}

// Starts runrecord_child on `contacts` contacts; false when it did not start.
bool startChild(QProcess& child, const QString& reports, unsigned short port, int contacts, int connections = 1,
                const QString& text = {})
{
    child.setProgram(QStringLiteral(RUNRECORD_CHILD_BINARY));
    QStringList arguments{reports, QString::number(port), QString::number(contacts), QString::number(connections)};
    if (!text.isEmpty())
        arguments.append(text);
    child.setArguments(arguments);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setReadChannel(QProcess::StandardOutput);
    child.start();
    return child.waitForStarted();
}

QList<MailingRecipient> groupOf(int contacts)
{
    QList<bool> ticks(contacts, true);
    return recipientsOf(ticks);
}

void RunRecordTest::killedMidway_continuedFromJournal()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    // The third send is taken and its answer held: the child is then inside that request.
    GatewaySimulator sim({"--hold-send", "3"});
    QVERIFY(sim.port() > 0);
    QProcess child;
    QVERIFY(startChild(child, reports, sim.port(), 6));
    QTRY_VERIFY_WITH_TIMEOUT(sim.messages().size() == 3, 60000);
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished());

    // The report keeps every line written before the end: the two contacts judged.
    QString report;
    {
        const std::unique_ptr<UnfinishedJournal> journal = UnfinishedJournal::find(reports, kGroup);
        QVERIFY(journal);
        report = reports + journal->state().report;
        QCOMPARE(journal->state().message.sender, kMessage.sender);
        QCOMPARE(journal->state().message.text, kMessage.text);
    }
    QCOMPARE(reportLines(report),
             (QList<QPair<QString, QString>>{{phoneOf(0), QStringLiteral("Отправлено")},
                                             {phoneOf(1), QStringLiteral("Отправлено")}}));

    // At the next opening the contact whose request was under way goes into the report
    // as in doubt, and the question names it and the report; it is left out.
    Runs runs(sim.port(), reports);
    const RecordedRuns::Offer offer = runs.offer(groupOf(6));
    QCOMPARE(offer.kind, RecordedRuns::Offer::Kind::Continue);
    QCOMPARE(reportLines(report).size(), 3);
    QCOMPARE(reportLines(report).last(), (QPair<QString, QString>{phoneOf(2), QStringLiteral("Без ответа")}));
    QVERIFY(folder.read(report.mid(folder.path().size()))
                .contains(QStringLiteral(";3;%1;Контакт 2;Без ответа;;Латиница;1\r\n").arg(phoneOf(2)).toUtf8()));
    QCOMPARE(runs.asked.size(), 1);
    QVERIFY2(runs.asked[0].contains(QStringLiteral("Контакты без ответа (1) не войдут")), qPrintable(runs.asked[0]));
    QVERIFY2(
        runs.asked[0].contains(
            QStringLiteral("\nБез ответа: %1 (Контакт 2). Весь список — в отчёте \"%2\".").arg(phoneOf(2), report)),
        qPrintable(runs.asked[0]));
    QCOMPARE(offer.recipients.size(), 3);
    QVERIFY(!UnfinishedJournal::find(reports, kGroup));

    runs.runs.runs(kGroup, offer.recipients);
    sim.release();
    QCOMPARE(runs.told.size(), 1);
    QVERIFY2(runs.told[0].startsWith(QStringLiteral("Рассылка успешно завершена !\nОтчёт: \"%1").arg(reports)),
             qPrintable(runs.told[0]));

    QTRY_COMPARE(sim.messages().size(), 6);
    const QHash<QString, int> got = delivered(sim);
    for (int row = 0; row < 6; ++row)
        QCOMPARE(got.value(phoneOf(row)), 1);
    QCOMPARE(allReportLines(reports).size(), 6);
    QVERIFY(!UnfinishedJournal::find(reports, kGroup));
}

// Killed at moments picked from a fixed seed (as progress points: so many messages
// taken by the gateway), or while the repeat question is open, with one connection and
// with several. Whenever the kill came: nobody gets the message twice, every contact the
// gateway took is in a report, and every ticked contact it did not take is offered again
// or listed in a report as in doubt.
void RunRecordTest::killedAtAnyMoment_nobodyTwiceEveryBilledInAReport_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("killAfter");  // messages taken; 0: at the repeat question
    constexpr int kContacts = 30;
    QRandomGenerator moments(20261217);
    for (const int connections : {1, 4, 16}) {
        for (int i = 0; i < 2; ++i) {
            const int after = int(moments.bounded(1, kContacts * 2 / 3));
            QTest::addRow("%d connections, after %d", connections, after) << connections << after;
        }
        QTest::addRow("%d connections, at the question", connections) << connections << 0;
    }
}

void RunRecordTest::killedAtAnyMoment_nobodyTwiceEveryBilledInAReport()
{
    QFETCH(int, connections);
    QFETCH(int, killAfter);
    constexpr int kContacts = 30;
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    // Refusals make the repeat question come; dropped answers leave contacts in doubt.
    GatewaySimulator sim({"--delay-ms", "20", "--refuse-every", "7", "--drop-after-send", "5"});
    QVERIFY(sim.port() > 0);
    QProcess child;
    QVERIFY(startChild(child, reports, sim.port(), kContacts, connections));
    // Until so many messages are taken, or the run has ended at its question before that
    // (answers dropped in a row end it as an outage, sooner with more connections).
    QByteArray said;
    QDeadlineTimer deadline(60000);
    while (!said.contains("question") && (killAfter == 0 || sim.messages().size() < killAfter)
           && !deadline.hasExpired()) {
        child.waitForReadyRead(30);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);  // the simulator's output
        said += child.readAllStandardOutput();
    }
    QVERIFY(said.contains("question") || (killAfter > 0 && sim.messages().size() >= killAfter));
    child.kill();
    QVERIFY(child.waitForFinished());
    // Stopped, the simulator has said all it took: it prints a message as it takes it.
    sim.stop();
    const QHash<QString, int> taken = delivered(sim);

    GatewaySimulator after({"--delay-ms", "20"});
    QVERIFY(after.port() > 0);
    Runs runs(after.port(), reports, connections);
    runs.answers.enqueue(RecordedRuns::Answer::Yes);  // the offer
    runs.answers.enqueue(RecordedRuns::Answer::No);   // the repeat after it
    const RecordedRuns::Offer offer = runs.offer(groupOf(kContacts));
    if (killAfter == 0) {
        // The question that was open comes again.
        QCOMPARE(runs.asked.size(), 1);
        QVERIFY2(runs.asked[0].contains(QStringLiteral("закончилась, а на вопрос о повторе ответа не было.")),
                 qPrintable(runs.asked[0]));
    }
    QSet<QString> offered;
    for (const MailingRecipient& r : offer.recipients)
        offered.insert(r.phone);
    QHash<QString, QString> reported;
    for (const auto& [phone, status] : allReportLines(reports))
        reported.insert(phone, status);
    for (const MailingRecipient& r : groupOf(kContacts)) {
        if (taken.contains(r.phone)) {
            QVERIFY2(reported.contains(r.phone), qPrintable(r.phone));
            QVERIFY2(!offered.contains(r.phone), qPrintable(r.phone));
        } else {
            QVERIFY2(offered.contains(r.phone) || reported.value(r.phone) == QStringLiteral("Без ответа"),
                     qPrintable(r.phone + QLatin1Char(' ') + reported.value(r.phone)));
        }
    }

    if (offer.kind == RecordedRuns::Offer::Kind::Continue)
        runs.runs.runs(kGroup, offer.recipients);
    QVERIFY(!UnfinishedJournal::find(reports, kGroup));
    QTRY_COMPARE(after.messages().size(), offer.recipients.size());
    const QHash<QString, int> again = delivered(after);
    for (auto it = again.cbegin(); it != again.cend(); ++it)
        QVERIFY2(it.value() == 1 && !taken.contains(it.key()), qPrintable(it.key()));
}

// «Позже» keeps the offer of the final question: the next opening asks it again, until
// «Нет» ends it.
void RunRecordTest::laterKeepsTheRepeatOffer()
{
    RefusingEverySecond on;
    auto& [folder, reports, sim, runs] = on;
    QVERIFY(sim.port() > 0);
    for (const auto answer : {RecordedRuns::Answer::Later, RecordedRuns::Answer::Later, RecordedRuns::Answer::No})
        runs.answers.enqueue(answer);
    const QList<MailingRecipient> group = groupOf(4);
    runs.runs.runs(kGroup, group);
    QCOMPARE(runs.asked.size(), 1);
    QVERIFY(runs.asked[0].endsWith(QStringLiteral(
        "Отправить то же сообщение ещё раз только контактам с ошибкой, не отправленным или не обработанным (2)?")));

    QCOMPARE(runs.offer(group).kind, RecordedRuns::Offer::Kind::Later);
    QCOMPARE(runs.asked.size(), 2);
    QVERIFY2(runs.asked[1].contains(QStringLiteral("закончилась, а на вопрос о повторе ответа не было.")),
             qPrintable(runs.asked[1]));
    QVERIFY(runs.asked[1].contains(QStringLiteral(
        "Отправить то же сообщение ещё раз только контактам с ошибкой, не отправленным или не обработанным (2)?")));
    // The report was whole: nothing is added to it.
    QCOMPARE(allReportLines(reports).size(), 4);

    QCOMPARE(runs.offer(group).kind, RecordedRuns::Offer::Kind::None);
    QCOMPARE(runs.asked.size(), 3);
    QCOMPARE(runs.offer(group).kind, RecordedRuns::Offer::Kind::None);
    QCOMPARE(runs.asked.size(), 3);
    QCOMPARE(sim.messages().size(), 2);
}

// A group with a number written in several ways and stopped numbers: each number gets
// the message once, a stopped one never, across the repeats of the refused; the skipped
// rows are in the report with the row they repeat, and no repeat offers them.
void RunRecordTest::duplicatesAndStopped_eachNumberOnceAcrossRepeats()
{
    RefusingEverySecond on;
    auto& [folder, reports, sim, runs] = on;
    QVERIFY(sim.port() > 0);
    runs.stopList.keys = keysOf({QStringLiteral("8 900 100 00 03")});
    const QList<MailingRecipient> group =
        groupOf({"+7 (916) 111-22-33", "8 916 111 22 33", "79001000002", "79001000003", "-89161112233",
                 "7 900 100 00 02", "79001000006", "79001000007", "+79001000003"});

    QVERIFY(runs.runs.runs(kGroup, group));

    // Sent: rows 1, 3, 7, 8 (from 1); the refused 3 and 8 offered again, and 8 once more.
    QCOMPARE(runs.summaries.size(), 3);
    QCOMPARE(runs.summaries[0].duplicates, 2);
    QCOMPARE(runs.summaries[0].stopListed, 2);
    QVERIFY(runs.summaries[1].isEmpty() && runs.summaries[2].isEmpty());
    QCOMPARE(runs.asked.size(), 2);
    QVERIFY2(runs.asked[0].contains(QStringLiteral("Пропущено: повторы номеров — 2, в стоп-листе — 2.")),
             qPrintable(runs.asked[0]));
    QVERIFY2(runs.asked[0].endsWith(QStringLiteral("не отправленным или не обработанным (2)?")),
             qPrintable(runs.asked[0]));
    QVERIFY2(runs.asked[1].endsWith(QStringLiteral("не отправленным или не обработанным (1)?")),
             qPrintable(runs.asked[1]));
    QTRY_COMPARE(sim.messages().size(), 4);
    const QHash<QString, int> got = deliveredKeys(sim);
    QCOMPARE(got.size(), 4);
    for (const MailingRecipient& r : group) {
        const QString key = phonekey::key(r.phone);
        QVERIFY2(got.value(key) <= 1, qPrintable(r.phone));
        if (runs.stopList.keys.contains(key))
            QVERIFY2(!got.contains(key), qPrintable(r.phone));
    }
    const QHash<int, QList<Line>> reported = reportsByRow(reports);
    QCOMPARE(reported.value(2), (QList<Line>{{QStringLiteral("Повтор номера"), QStringLiteral("повтор строки 1")}}));
    QCOMPARE(reported.value(4), (QList<Line>{{QStringLiteral("В стоп-листе"), QString()}}));
    QCOMPARE(reported.value(6), (QList<Line>{{QStringLiteral("Повтор номера"), QStringLiteral("повтор строки 3")}}));
    QCOMPARE(reported.value(9), (QList<Line>{{QStringLiteral("В стоп-листе"), QString()}}));
    QVERIFY(!reported.contains(5));
    QVERIFY(!UnfinishedJournal::find(reports, kGroup));
}

// Continued at the next opening, a run passes over the numbers it got to and the ones
// stopped since: the contact refused then added to the stop list gets nothing.
void RunRecordTest::continuedRun_passesOverWhatTheRunGotTo()
{
    RefusingEverySecond on;
    auto& [folder, reports, sim, runs] = on;
    QVERIFY(sim.port() > 0);
    runs.stopList.keys = keysOf({QStringLiteral("79001000003")});
    const QList<MailingRecipient> group =
        groupOf({"79001000000", "79001000001", "8 900 100 00 00", "79001000003", "79001000004", "79001000005"});
    runs.answers.enqueue(RecordedRuns::Answer::Later);
    runs.runs.runs(kGroup, group);
    // Sent 0 and 4, refused 1 and 5 (rows from 0); 2 repeats 0, 3 is stopped.
    QTRY_COMPARE(sim.messages().size(), 2);

    runs.stopList.keys.insert(QStringLiteral("79001000005"));
    const RecordedRuns::Offer offer = runs.offer(group);
    QCOMPARE(offer.kind, RecordedRuns::Offer::Kind::Continue);
    QCOMPARE(offer.recipients.size(), 2);
    QCOMPARE(runs.summaries.size(), 2);
    QCOMPARE(runs.summaries[1].stopListed, 1);
    QCOMPARE(runs.summaries[1].duplicates, 0);
    runs.runs.runs(kGroup, offer.recipients, &offer);

    QTRY_COMPARE(sim.messages().size(), 3);
    const QHash<QString, int> got = deliveredKeys(sim);
    QCOMPARE(
        QSet<QString>(got.keyBegin(), got.keyEnd()),
        (QSet<QString>{QStringLiteral("79001000000"), QStringLiteral("79001000001"), QStringLiteral("79001000004")}));
    QVERIFY(std::all_of(got.cbegin(), got.cend(), [](int n) { return n == 1; }));
    QCOMPARE(runs.told.size(), 1);
    QVERIFY2(runs.told[0].startsWith(QStringLiteral("Рассылка успешно завершена !\nПропущено: в стоп-листе — 1.")),
             qPrintable(runs.told[0]));
    QVERIFY(!UnfinishedJournal::find(reports, kGroup));
}

// A journal of a run that marked no repeats (written before they were passed over), cut
// off after one number was sent and another's request began: continued, the rows that
// repeat those numbers get nothing, and their report lines name the rows.
void RunRecordTest::oldJournal_continuedWithoutItsRepeats()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    QDir().mkpath(reports);
    const QList<MailingRecipient> group =
        groupOf({"79161112233", "79001000001", "79001000002", "8 916 111-22-33", "+7 900 100 00 01"});
    {
        RunJournalState run;
        run.group = kGroup;
        run.message = kMessage;
        run.start = QDateTime::currentDateTime();
        run.report = QStringLiteral("old.csv");
        for (const MailingRecipient& r : group)
            run.contacts.append({r.row, r.phone});
        RunJournal journal(reports + QStringLiteral("old.journal"), run);
        QVERIFY(journal.sendStarting(0, group[0].phone));
        journal.judged(0, ContactOutcome::Sent);
        QVERIFY(journal.sendStarting(1, group[1].phone));
        journal.close();
    }
    GatewaySimulator sim;
    QVERIFY(sim.port() > 0);
    Runs runs(sim.port(), reports);
    const RecordedRuns::Offer offer = runs.offer(group);
    QCOMPARE(offer.kind, RecordedRuns::Offer::Kind::Continue);
    QCOMPARE(offer.recipients.size(), 3);
    QCOMPARE(runs.summaries.size(), 1);
    QCOMPARE(runs.summaries[0].duplicates, 2);
    runs.runs.runs(kGroup, offer.recipients, &offer);

    QTRY_COMPARE(sim.messages().size(), 1);
    QCOMPARE(deliveredKeys(sim).keys(), QStringList{QStringLiteral("79001000002")});
    const QHash<int, QList<Line>> reported = reportsByRow(reports);
    QCOMPARE(reported.value(2).value(0).first, QStringLiteral("Без ответа"));  // added to the old report
    QCOMPARE(reported.value(3).value(0).first, QStringLiteral("Отправлено"));
    QCOMPARE(reported.value(4), (QList<Line>{{QStringLiteral("Повтор номера"), QStringLiteral("повтор строки 1")}}));
    QCOMPARE(reported.value(5), (QList<Line>{{QStringLiteral("Повтор номера"), QStringLiteral("повтор строки 2")}}));
    QVERIFY(!UnfinishedJournal::find(reports, kGroup));
}

// A stop list that can't be read starts no run and says why; an offer waits for it.
void RunRecordTest::unreadableStopList_nothingStarts()
{
    RefusingEverySecond on;
    auto& [folder, reports, sim, runs] = on;
    QVERIFY(sim.port() > 0);
    runs.stopList.failure = QStringLiteral("Стоп-лист \"stop.txt\" не прочитан: отказано в доступе.");
    const QList<MailingRecipient> group = groupOf(4);

    QVERIFY(!runs.runs.runs(kGroup, group));
    QCOMPARE(runs.told.size(), 1);
    QVERIFY2(runs.told[0].endsWith(QStringLiteral("\nСтоп-лист \"stop.txt\" не прочитан: отказано в доступе.")),
             qPrintable(runs.told[0]));
    QVERIFY(runs.summaries.isEmpty());
    QVERIFY(!QDir(reports).exists() || QDir(reports).isEmpty());

    // Read, it lets the run go; its repeat offer then waits while the list can't be read.
    runs.stopList.failure.clear();
    runs.answers.enqueue(RecordedRuns::Answer::Later);
    QVERIFY(runs.runs.runs(kGroup, group));
    runs.stopList.failure = QStringLiteral("нет доступа");
    QCOMPARE(runs.offer(group).kind, RecordedRuns::Offer::Kind::Later);
    QCOMPARE(runs.told.size(), 2);
    runs.stopList.failure.clear();
    const RecordedRuns::Offer offer = runs.offer(group);
    QCOMPARE(offer.kind, RecordedRuns::Offer::Kind::Continue);
    QCOMPARE(offer.recipients.size(), 2);
    QTRY_COMPARE(sim.messages().size(), 2);
}

// Two copies of the program on one folder (two runs' cores here, each with its own
// locks): while one holds the group's mailing, the other neither offers nor runs on it,
// and says why; a journal the other is writing is an offer that waits.
void RunRecordTest::secondCopy_neverSendsToTheGroupAtOnce()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    GatewaySimulator sim;
    QVERIFY(sim.port() > 0);
    Runs a(sim.port(), reports);
    Runs b(sim.port(), reports);
    const QList<MailingRecipient> group = groupOf(4);

    // Both at the opening of the mailing: the second waits.
    QCOMPARE(a.offer(group).kind, RecordedRuns::Offer::Kind::None);
    QCOMPARE(b.offer(group).kind, RecordedRuns::Offer::Kind::Later);
    QCOMPARE(b.told.size(), 1);
    QVERIFY2(b.told[0].contains(QStringLiteral("другая копия программы")), qPrintable(b.told[0]));
    QVERIFY(!b.runs.runs(kGroup, group));
    QVERIFY(b.summaries.isEmpty());
    // Another group is free.
    QCOMPARE(b.runs.offer(QStringLiteral("Другие"), [&] { return group; }).kind, RecordedRuns::Offer::Kind::None);

    // The first copy closes its window: the second may open.
    a.runs.releaseGroup();
    b.runs.releaseGroup();
    QCOMPARE(b.offer(group).kind, RecordedRuns::Offer::Kind::None);
    b.runs.releaseGroup();

    // A run under way in a copy that holds no group (an older program): its journal,
    // locked while it is written, still keeps the other from the group.
    MailingRun other;
    RunRecord underWay(other, reports, kGroup, kMessage, group);
    QCOMPARE(b.offer(group).kind, RecordedRuns::Offer::Kind::Later);
    QVERIFY2(b.told.last().contains(QStringLiteral("другая копия программы")), qPrintable(b.told.last()));
    QVERIFY(b.asked.isEmpty());
    QVERIFY(sim.messages().isEmpty());
}

// Another copy of the program as a process of its own on the same folder: while its run
// is under way, and while it sits at the question of the repeat, this copy's opening of
// the group is told the group is held and neither asks nor sends. Killed there, its run is
// offered at the next opening, and nobody gets the message twice.
void RunRecordTest::secondProcess_heldOutWhileTheRunAndItsQuestionLast()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    // Every second send refused, so that the end asks about a repeat; the third send's
    // answer held, so that the run lasts until it is let go.
    GatewaySimulator sim({"--refuse-every", "2", "--hold-send", "3"});
    QVERIFY(sim.port() > 0);
    constexpr int kContacts = 6;
    const QList<MailingRecipient> group = groupOf(kContacts);
    QProcess child;
    QVERIFY(startChild(child, reports, sim.port(), kContacts));

    const auto heldOut = [&](const char* when) {
        Runs other(sim.port(), reports);
        const RecordedRuns::Offer offer = other.offer(group);
        QVERIFY2(offer.kind == RecordedRuns::Offer::Kind::Later, when);
        QVERIFY2(offer.recipients.isEmpty(), when);
        QVERIFY2(other.told.size() == 1 && other.told[0] == heldElsewhereText(kGroup),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), other.told.join(QLatin1Char('|')))));
        QVERIFY2(!other.runs.runs(kGroup, group), when);
        QVERIFY2(other.asked.isEmpty(), when);
        QVERIFY2(other.summaries.isEmpty(), when);
    };

    // The first send taken, the second refused, the third taken and its answer held: the
    // child is inside that request.
    QTRY_VERIFY_WITH_TIMEOUT(sim.messages().size() == 2, 60000);
    heldOut("during the run");
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sim.messages().size(), 2);

    sim.release();
    QByteArray said;
    const QDeadlineTimer deadline(60000);
    while (!said.contains("question") && !deadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(30);
        said += child.readAllStandardOutput();
    }
    QVERIFY2(said.contains("question"), said.constData());
    heldOut("at the question");
    if (QTest::currentTestFailed())
        return;
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished());
    // Stopped, the simulator has said all it took: it prints a message as it takes it.
    sim.stop();
    const QHash<QString, int> taken = delivered(sim);
    QCOMPARE(taken.size(), kContacts / 2);
    for (auto it = taken.cbegin(); it != taken.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));

    // The next opening offers the repeat left unanswered; it runs to the refused alone.
    GatewaySimulator after;
    QVERIFY(after.port() > 0);
    Runs later(after.port(), reports);
    const RecordedRuns::Offer offer = later.offer(group);
    QCOMPARE(offer.kind, RecordedRuns::Offer::Kind::Continue);
    QCOMPARE(later.asked.size(), 1);
    QVERIFY2(later.asked[0].contains(QStringLiteral("закончилась, а на вопрос о повторе ответа не было.")),
             qPrintable(later.asked[0]));
    QVERIFY(later.runs.runs(kGroup, offer.recipients, &offer));
    QVERIFY(!UnfinishedJournal::find(reports, kGroup));
    QTRY_COMPARE(after.messages().size(), kContacts - int(taken.size()));
    const QHash<QString, int> again = delivered(after);
    for (const MailingRecipient& r : group)
        QVERIFY2(taken.value(r.phone) + again.value(r.phone) == 1, qPrintable(r.phone));
}

// A group renamed in the program takes its unfinished run along; under any other name
// (renamed outside, copied), a run passes over whoever that run got to, and says so.
void RunRecordTest::renamed_offerFollowsAndOtherNamesSendNobodyTwice()
{
    RefusingEverySecond on;
    auto& [folder, reports, sim, runs] = on;
    QVERIFY(sim.port() > 0);
    const QList<MailingRecipient> group = groupOf(6);
    runs.answers.enqueue(RecordedRuns::Answer::Later);  // the repeat waits
    QVERIFY(runs.runs.runs(kGroup, group));
    runs.runs.releaseGroup();
    QTRY_COMPARE(sim.messages().size(), 3);

    // A copy of the group under another name: the three sent are passed over.
    runs.answers.enqueue(RecordedRuns::Answer::No);
    QVERIFY(runs.runs.runs(QStringLiteral("Копия"), group));
    runs.runs.releaseGroup();
    QVERIFY2(runs.told.size() >= 1 && runs.told[0].contains(QStringLiteral("группа «Друзья»")),
             qPrintable(runs.told.value(0)));
    QCOMPARE(runs.summaries.last().duplicates, 3);
    // Rows 1, 3 and 5 tried again; the simulator refuses every second send still.
    QTRY_COMPARE(sim.messages().size(), 5);
    const QHash<QString, int> got = deliveredKeys(sim);
    for (int row = 0; row < 6; ++row)
        QVERIFY2(got.value(phonekey::key(phoneOf(row))) <= 1, qPrintable(phoneOf(row)));

    // Renamed in the program: the offer comes on the new name, and no more on the old.
    QCOMPARE(renameJournals(reports, kGroup, QStringLiteral("Новое имя")), 1);
    runs.answers.enqueue(RecordedRuns::Answer::Later);
    QCOMPARE(runs.offer(group).kind, RecordedRuns::Offer::Kind::None);
    runs.runs.releaseGroup();
    const qsizetype asked = runs.asked.size();
    QCOMPARE(runs.runs.offer(QStringLiteral("Новое имя"), [&] { return group; }).kind,
             RecordedRuns::Offer::Kind::Later);
    QCOMPARE(runs.asked.size(), asked + 1);
    QVERIFY2(runs.asked.last().contains(QStringLiteral("Отправитель: Shop")), qPrintable(runs.asked.last()));
}

// Killed midway with a text of each contact's own; «Нет» at the next opening: the
// report lists every contact, the one in doubt with the type and parts its own text
// went with (though its name changed since), those never reached «Не обработано».
void RunRecordTest::killedThenNo_everyContactInTheReportAsSent()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    GatewaySimulator sim({"--hold-send", "3"});
    QVERIFY(sim.port() > 0);
    QProcess child;
    QVERIFY(startChild(child, reports, sim.port(), 6, 1, QStringLiteral("Hi {ФИО}")));
    QTRY_VERIFY_WITH_TIMEOUT(sim.messages().size() == 3, 60000);
    child.kill();
    QVERIFY(child.waitForFinished());
    QString report;
    {
        const std::unique_ptr<UnfinishedJournal> journal = UnfinishedJournal::find(reports, kGroup);
        QVERIFY(journal);
        report = reports + journal->state().report;
    }

    Runs runs(sim.port(), reports);
    runs.answers.enqueue(RecordedRuns::Answer::No);
    QCOMPARE(runs.offer(groupOf(6)).kind, RecordedRuns::Offer::Kind::None);
    sim.release();
    QCOMPARE(reportLines(report),
             (QList<QPair<QString, QString>>{{phoneOf(0), QStringLiteral("Отправлено")},
                                             {phoneOf(1), QStringLiteral("Отправлено")},
                                             {phoneOf(2), QStringLiteral("Без ответа")},
                                             {phoneOf(3), QStringLiteral("Не обработано")},
                                             {phoneOf(4), QStringLiteral("Не обработано")},
                                             {phoneOf(5), QStringLiteral("Не обработано")}}));
    const QByteArray bytes = folder.read(report.mid(folder.path().size()));
    QVERIFY2(bytes.contains(QStringLiteral(";3;%1;Контакт 2;Без ответа;;Латиница;1\r\n").arg(phoneOf(2)).toUtf8()),
             bytes.constData());
    QVERIFY(!UnfinishedJournal::find(reports, kGroup));
}

// At start-up every unfinished journal's report is completed, whatever its group is
// called; a test send's journal ends there, a run's stays offered and is told of.
void RunRecordTest::startUp_completesReportsAndEndsTestSends()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    QVERIFY(QDir().mkpath(reports));
    const auto journalOf = [&](const QString& group, const QString& base) {
        RunJournalState state;
        state.group = group;
        state.message = kMessage;
        state.start = QDateTime::currentDateTime();
        state.report = base + QStringLiteral(".csv");
        state.contacts = {{0, phoneOf(0)}, {1, phoneOf(1)}};
        RunJournal journal(journalPath(reports + base), state);
        // Killed in flight: the send began, no verdict came.
        QVERIFY(journal.sendStarting(0, phoneOf(0), SentAs{QStringLiteral("Латиница"), 1}));
    };
    journalOf(kTestSendGroup, QStringLiteral("2026-01-01 10-00-00 Пробное сообщение"));
    journalOf(kGroup, QStringLiteral("2026-01-01 11-00-00 Друзья"));

    const QList<RunJournalState> left = completeAtStartup(reports);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].group, kGroup);
    const QString text = unfinishedRunsText(left);
    QVERIFY2(text.contains(QStringLiteral("группа «Друзья»")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("контактов 2, обработано 1, без ответа 1")), qPrintable(text));
    const QString testReport = reports + QStringLiteral("2026-01-01 10-00-00 Пробное сообщение.csv");
    QCOMPARE(reportLines(testReport),
             (QList<QPair<QString, QString>>{{phoneOf(0), QStringLiteral("Без ответа")},
                                             {phoneOf(1), QStringLiteral("Не обработано")}}));
    QCOMPARE(reportLines(reports + QStringLiteral("2026-01-01 11-00-00 Друзья.csv")),
             (QList<QPair<QString, QString>>{{phoneOf(0), QStringLiteral("Без ответа")}}));
    QVERIFY(!UnfinishedJournal::find(reports, kTestSendGroup));
    QVERIFY(UnfinishedJournal::find(reports, kGroup));
    // Told once: a second start-up finds only the run's journal.
    QCOMPARE(completeAtStartup(reports).size(), 1);
}

// A test send's greeting takes the name once: a name that itself holds braces goes on the
// wire and into the report as written, and the report counts the parts of that text.
void RunRecordTest::testSend_nameWithBraces_takenOnce()
{
    RefusingEverySecond on;
    auto& [folder, reports, sim, runs] = on;
    QVERIFY(sim.port() > 0);
    const QString name = QStringLiteral("Ян {ФИО}{ФИО}{ФИО}{Телефон}");
    RunMessage message = kMessage;
    message.text = QStringLiteral("Привет, {ФИО}!");
    const QString sent = QStringLiteral("Привет, Ян {ФИО}{ФИО}{ФИО}{Телефон}!");
    // Its braces read a second time, the text would need two parts.
    QCOMPARE(smsSize(sent, false).parts, 1);

    const TestSendResult result =
        sendTestMessage(runs.run, reports, QStringLiteral("79990000001"), name, message, [&](const QString& text) {
            return MailingMessage{message.sender, PrepareMessage(text, false, false)};
        });
    QCOMPARE(result.outcome, std::optional(ContactOutcome::Sent));
    QCOMPARE(sim.messages().size(), 1);
    QVERIFY2(sim.messages()[0].endsWith(QStringLiteral(" text=") + sent), qPrintable(sim.messages()[0]));
    QFile report(result.reportPath);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString line =
        QString::fromUtf8(report.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).constLast();
    const QStringList fields = line.split(QLatin1Char(';'));
    QCOMPARE(fields.mid(1, 4), (QStringList{"1", "79990000001", name, "Отправлено"}));
    QCOMPARE(fields.constLast(), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(RunRecordTest)
#include "runrecord_test.moc"
