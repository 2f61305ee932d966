// Sends that get no verdict, with one connection and with several: a request that never
// left (refused, a name not found, a certificate refused, a connection closed before the
// request, a tunnel refused) is not sent and offered again; one that left and got no
// answer is in doubt and left out. An outage ends the run before it burns the list; a
// stop starts no balance request and gives one under way a short grace; a record that
// can't be written lets no further send start.
#include "mailing/mailingrun.h"
#include "mailing/runrecord.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/loopbackpeer.h"
#include "tests/support/ports.h"
#include "tests/support/programfolder.h"
#include "tests/support/runrows.h"
#include "tests/support/testcertificates.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <tuple>

namespace {

const QString kGroup = QStringLiteral("Друзья");
const RunMessage kMessage{QStringLiteral("Shop"), QStringLiteral("Hello"), false, false};

QList<MailingRecipient> ticked(int count)
{
    QList<MailingRecipient> list;
    for (int row = 0; row < count; ++row)
        list.append({row, phoneOf(row), true, QStringLiteral("Контакт %1").arg(row)});
    return list;
}

// A run with its record in a folder of its own; the rows' last statuses as letters.
struct Recorded {
    explicit Recorded(int connections)
    {
        run.setKey(QStringLiteral("demo"));
        run.setConnections(connections);
        run.setMessageSource([] {
            return MailingMessage{kMessage.sender, PrepareMessage(kMessage.text, false, false)};
        });
        QObject::connect(&run, &MailingRun::statusChanged, &run,
                         [this](int row, ContactOutcome status, const QString& reason) {
                             statuses[row] = QLatin1Char(letterOf(status));
                             reasons[row] = reason;
                         });
        QObject::connect(&run, &MailingRun::sendStarting, &run, [this] { ++started; });
    }

    MailingVerdict start(int contacts)
    {
        statuses = QString(contacts, QLatin1Char('-'));
        record = std::make_unique<RunRecord>(run, reports(), kGroup, kMessage, ticked(contacts));
        const MailingVerdict verdict = run.run(ticked(contacts));
        record->finish();
        return verdict;
    }

    QString reports() const { return folder.path() + QStringLiteral("Reports/"); }

    // The journal as the disk holds it, read back as a resume would.
    RunJournalState journal() const
    {
        QFile file(reports() + QFileInfo(record->reportPath()).completeBaseName() + QStringLiteral(".journal"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return parseJournal(file.readAll()).value_or(RunJournalState{});
    }

    // The report's contact lines, in the order written, split into their fields.
    QList<QStringList> reportLines() const
    {
        QFile file(record->reportPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> lines;
        const QStringList texts = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        // The contact lines follow the line that names the columns.
        const qsizetype columns = texts.indexOf(QRegularExpression(QStringLiteral("^Время;.*")));
        for (qsizetype i = columns + 1; columns >= 0 && i < texts.size(); ++i) {
            if (!texts[i].isEmpty())
                lines.append(texts[i].split(QLatin1Char(';')));
        }
        return lines;
    }

    // The report's status column, a letter per contact line, in the order written.
    QString reportStatuses() const
    {
        QFile file(record->reportPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        QString letters;
        const QHash<QString, QChar> letter{{QStringLiteral("Отправлено"), QLatin1Char('S')},
                                           {QStringLiteral("Ошибка"), QLatin1Char('R')},
                                           {QStringLiteral("Без ответа"), QLatin1Char('D')},
                                           {QStringLiteral("Не отправлено"), QLatin1Char('N')},
                                           {QStringLiteral("Не обработано"), QLatin1Char('-')}};
        for (const QString& line : lines) {
            const QString status = line.section(QLatin1Char(';'), 4, 4);
            if (letter.contains(status))
                letters += letter[status];
        }
        return letters;
    }

    ProgramFolder folder;
    MailingRun run;
    std::unique_ptr<RunRecord> record;
    QString statuses;
    QHash<int, QString> reasons;  // the last reason each row was given
    int started = 0;
};

enum Failure { Refused, NameNotFound, Certificate, ClosedBeforeRequest, TunnelRefused, ClosedAfterRequest };

}  // namespace

class SendFailuresTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestCertificates> m_certs;

    GatewayAddress localhostTls(unsigned short port) const
    {
        GatewayAddress address("localhost", port, true);
        address.testCaFile = m_certs->caFile().toStdString();
        return address;
    }

private Q_SLOTS:
    void initTestCase();
    void failedSends_judgedByWhetherTheyLeft_data();
    void failedSends_judgedByWhetherTheyLeft();
    void gatewayDiesMidRun_runEndsAndOffersTheUnsent_data();
    void gatewayDiesMidRun_runEndsAndOffersTheUnsent();
    void stop_startsNoBalanceAndCutsOneUnderWay_data();
    void stop_startsNoBalanceAndCutsOneUnderWay();
    void recordNotWritable_noFurtherSend_journalKept_data();
    void recordNotWritable_noFurtherSend_journalKept();
    void answersWithoutVerdict_endTheRunAfterThree_data();
    void answersWithoutVerdict_endTheRunAfterThree();
    void refusals_endTheRunOnlyWhenTheyRepeat_data();
    void refusals_endTheRunOnlyWhenTheyRepeat();
    void failedSends_reasonOnRowInReportAndCommonestInMessage_data();
    void failedSends_reasonOnRowInReportAndCommonestInMessage();
};

void SendFailuresTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_certs = std::make_unique<TestCertificates>(m_dir.path());
    QVERIFY2(m_certs->error().isEmpty(), qPrintable(m_certs->error()));
}

void SendFailuresTest::failedSends_judgedByWhetherTheyLeft_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QChar>("status");  // of every contact tried
    QTest::addColumn<int>("fewest");    // contacts tried before the run ends
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("reason");  // in the final message

    struct Case {
        const char* name;
        Failure failure;
        char status;
        const char* reason;
    };
    const QList<Case> cases{
        {"connection refused", Refused, 'N', "соединение отклонено."},
        {"name not found", NameNotFound, 'N', "такое имя не найдено."},
        {"certificate refused", Certificate, 'N', "сертификат шлюза не принят: "},
        {"closed before the request", ClosedBeforeRequest, 'N', "защищённое соединение не установлено: "},
        {"tunnel refused by the proxy", TunnelRefused, 'N',
         "прокси-сервер отказал в соединении со шлюзом (статус 403)."},
        {"closed after the request", ClosedAfterRequest, 'D', "соединение закрыто без ответа."},
    };
    for (const Case& c : cases) {
        for (const int connections : {1, 4}) {
            // Three failures in a row end the run, a refused certificate the first; with
            // several connections the sends under way then are judged too; after a failure
            // no further send starts until they are.
            const int fewest = c.failure == Certificate ? 1 : MailingRun::kFailuresInRow;
            const int most = std::max(fewest, connections);
            QTest::addRow("%d: %s", connections, c.name)
                << connections << int(c.failure) << QChar::fromLatin1(c.status) << std::max(fewest, connections) << most
                << QString::fromUtf8(c.reason);
        }
    }
}

void SendFailuresTest::failedSends_judgedByWhetherTheyLeft()
{
    QFETCH(int, connections);
    QFETCH(int, failure);
    QFETCH(QChar, status);
    QFETCH(int, fewest);
    QFETCH(int, most);
    QFETCH(QString, reason);
    constexpr int kContacts = 10;

    Recorded r(connections);
    ClosedPort closed;
    ClosingPeer closing;
    std::unique_ptr<GatewaySimulator> untrusted;
    // Takes each request, then closes without a word.
    LoopbackPeer silent([](LoopbackPeer&, int, int) { return false; });
    LoopbackPeer refusingProxy([](LoopbackPeer&, int fd, int) {
        LoopbackPeer::sendAll(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        return false;
    });
    switch (failure) {
    case Refused: r.run.setGatewayAddress(GatewayAddress("127.0.0.1", closed.port())); break;
    case NameNotFound: r.run.setGatewayAddress(GatewayAddress("gateway.invalid", 80)); break;
    case Certificate:
        untrusted = std::make_unique<GatewaySimulator>(
            QStringList{"--tls-cert", m_certs->unknownCa().cert, "--tls-key", m_certs->unknownCa().key});
        QVERIFY(untrusted->port() > 0);
        r.run.setGatewayAddress(localhostTls(untrusted->port()));
        break;
    case ClosedBeforeRequest: r.run.setGatewayAddress(localhostTls(closing.port())); break;
    case TunnelRefused:
        r.run.setGatewayAddress(localhostTls(closed.port()));
        r.run.setProxy(ProxySettings{QStringLiteral("127.0.0.1"), refusingProxy.port(), {}, {}});
        break;
    case ClosedAfterRequest: r.run.setGatewayAddress(GatewayAddress("127.0.0.1", silent.port())); break;
    }

    const MailingVerdict verdict = r.start(kContacts);

    const int tried = int(r.statuses.count(status));
    QVERIFY2(tried >= fewest && tried <= most, qPrintable(r.statuses));
    const QString rows = QString(tried, status) + QString(kContacts - tried, QLatin1Char('-'));
    QCOMPARE(r.statuses, rows);
    QCOMPARE(r.reportStatuses(), rows);
    QCOMPARE(verdict.notSent, int(rows.count(QLatin1Char('N'))));
    QCOMPARE(verdict.noAnswer, int(rows.count(QLatin1Char('D'))));
    QCOMPARE(verdict.notProcessed, int(rows.count(QLatin1Char('-'))));
    QVERIFY2(verdict.message().startsWith(QStringLiteral("Шлюз недоступен, рассылка прервана: ")),
             qPrintable(verdict.message()));
    QVERIFY2(verdict.message().contains(reason), qPrintable(verdict.message()));
    // In Russian, the certificate's fault too.
    QVERIFY2(!QString(verdict.unreachable)
                  .remove(QStringLiteral("gateway.invalid"))
                  .contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))),
             qPrintable(verdict.unreachable));
    // The journal on the disk: those whose request never left are offered again.
    const RunJournalState journal = r.journal();
    QCOMPARE(journal.contacts.size(), kContacts);
    const RepeatPlan plan = repeatPlan(journal);
    const int inDoubt = int(rows.count(QLatin1Char('D')));
    QCOMPARE(plan.contacts.size(), kContacts - inDoubt);
    QCOMPARE(plan.leftOut, inDoubt);
    QCOMPARE(repeatPlan(r.record->state()).contacts, plan.contacts);
    if (failure == ClosedAfterRequest)
        QCOMPARE(silent.requests().size(), r.started);
}

void SendFailuresTest::gatewayDiesMidRun_runEndsAndOffersTheUnsent_data()
{
    QTest::addColumn<int>("connections");
    QTest::newRow("one connection") << 1;
    QTest::newRow("eight connections") << 8;
}

void SendFailuresTest::gatewayDiesMidRun_runEndsAndOffersTheUnsent()
{
    QFETCH(int, connections);
    constexpr int kContacts = 300;
    constexpr int kBeforeOutage = 40;

    GatewaySimulator sim({"--delay-ms", "5"});
    QVERIFY(sim.port() > 0);
    Recorded r(connections);
    r.run.setGatewayAddress(GatewayAddress("127.0.0.1", sim.port()));
    QElapsedTimer sinceOutage;
    // The gateway dies once it has taken so many messages.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!sinceOutage.isValid() && sim.messages().size() >= kBeforeOutage) {
            sim.stop();
            sinceOutage.start();
        }
    });
    watch.start(1);

    const MailingVerdict verdict = r.start(kContacts);
    const qint64 stopMs = sinceOutage.isValid() ? sinceOutage.elapsed() : -1;
    watch.stop();

    QVERIFY(sinceOutage.isValid());
    QVERIFY2(!verdict.unreachable.isEmpty(), qPrintable(verdict.message()));
    QSet<QString> received;
    for (const QString& line : sim.messages())
        received.insert(line.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('='), 1));
    // The run ends soon after the outage: the sends under way and a few more (each answer
    // that still came in between, at most one per connection, starts the count anew).
    QVERIFY2(r.started <= received.size() + 3 * connections + MailingRun::kFailuresInRow, qPrintable(r.statuses));
    const RepeatPlan plan = repeatPlan(r.journal());
    QSet<QString> offered;
    for (const JournalContact& c : plan.contacts)
        offered.insert(c.phone);
    int inDoubt = 0;
    for (int row = 0; row < kContacts; ++row) {
        const QString phone = phoneOf(row);
        const QByteArray where = QStringLiteral("row %1 (%2)").arg(row).arg(r.statuses[row]).toUtf8();
        // Nobody who got it is offered it again; everybody who didn't is offered or in doubt.
        if (received.contains(phone))
            QVERIFY2(!offered.contains(phone), where);
        else if (!offered.contains(phone))
            QVERIFY2(r.statuses[row] == QLatin1Char('D'), where);
        inDoubt += r.statuses[row] == QLatin1Char('D') ? 1 : 0;
    }
    QCOMPARE(plan.leftOut, inDoubt);
    qInfo(
        "outage after %d messages, %d connections: the run ended %lld ms later; %lld contacts offered again, "
        "%d in doubt, %d started after the outage",
        kBeforeOutage, connections, stopMs, qsizetype(plan.contacts.size()), inDoubt, r.started - int(received.size()));
}

void SendFailuresTest::stop_startsNoBalanceAndCutsOneUnderWay_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<bool>("duringBalance");  // else during a send
    for (const int connections : {1, 4}) {
        QTest::addRow("%d: stop during a send", connections) << connections << false;
        QTest::addRow("%d: stop during a balance request", connections) << connections << true;
    }
}

void SendFailuresTest::stop_startsNoBalanceAndCutsOneUnderWay()
{
    QFETCH(int, connections);
    QFETCH(bool, duringBalance);

    std::atomic<bool> stopped{false};
    std::atomic<bool> balanceAsked{false};
    std::atomic<bool> sendTaken{false};
    // Sends are answered (after the stop, when the stop is to come during one); a balance
    // request gets a byte now and then, never a whole answer, until the test ends.
    LoopbackPeer peer([&](LoopbackPeer& self, int fd, int index) {
        const QByteArray request = self.requests().value(index);
        if (request.startsWith("GET /getbalance.php")) {
            balanceAsked = true;
            if (!LoopbackPeer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"))
                return false;
            while (!self.stopping() && LoopbackPeer::sendAll(fd, "1"))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return false;
        }
        sendTaken = true;
        // Held until the stop: every send when the stop comes during one; when it comes
        // during a balance request, the sends after the first balance request, so that
        // the list can't run out before the stop, however slowly the stop is given.
        while ((!duringBalance || balanceAsked) && !stopped && !self.stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        LoopbackPeer::sendAll(fd, LoopbackPeer::okAnswer("Сообщение успешно отправлено"));
        return false;
    });
    MailingRun run;
    run.setKey(QStringLiteral("demo"));
    run.setConnections(connections);
    run.setGatewayAddress(GatewayAddress("127.0.0.1", peer.port()));
    run.setMessageSource([] { return MailingMessage{kMessage.sender, PrepareMessage(kMessage.text, false, false)}; });
    QElapsedTimer sinceStop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!stopped && (duringBalance ? balanceAsked.load() : sendTaken.load())) {
            run.stop();
            sinceStop.start();
            stopped = true;
        }
    });
    watch.start(1);

    const MailingVerdict verdict = run.run(ticked(20));
    const qint64 stopMs = sinceStop.isValid() ? sinceStop.elapsed() : -1;
    watch.stop();

    QVERIFY(verdict.stopped);
    // A stop during a send comes before the list is through; a balance request may come
    // after the last send.
    if (!duringBalance)
        QVERIFY(verdict.notProcessed > 0);
    int balances = 0;
    for (const QByteArray& request : peer.requests())
        balances += request.startsWith("GET /getbalance.php") ? 1 : 0;
    // No balance request starts after the stop; the one under way had its grace and no
    // more (the gateway would have gone on for minutes).
    QCOMPARE(balances, duringBalance ? 1 : 0);
    QVERIFY2(stopMs >= 0 && stopMs < 60000, QByteArray::number(stopMs));
    qInfo("%d connections, stop during %s: the run ended %lld ms after the stop", connections,
          duringBalance ? "a balance request" : "a send", stopMs);
}

void SendFailuresTest::recordNotWritable_noFurtherSend_journalKept_data()
{
    QTest::addColumn<int>("connections");
    QTest::newRow("one connection") << 1;
    QTest::newRow("four connections") << 4;
}

void SendFailuresTest::recordNotWritable_noFurtherSend_journalKept()
{
    QFETCH(int, connections);
    constexpr int kContacts = 60;

    GatewaySimulator sim;
    QVERIFY(sim.port() > 0);
    Recorded r(connections);
    r.run.setGatewayAddress(GatewayAddress("127.0.0.1", sim.port()));
    MailingVerdict verdict;
    QString failure;
    {
        // The report or the journal fills the room some 30 contacts in.
        const FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        verdict = r.start(kContacts);
        failure = r.record->failureText();
    }

    QVERIFY(verdict.recordFailed);
    QVERIFY2(verdict.message().startsWith(QStringLiteral("Рассылка прервана: без записи в отчёт и журнал ничего "
                                                         "не отправляется.\n")),
             qPrintable(verdict.message()));
    QVERIFY2(failure.contains(QStringLiteral(" не записан: не удаётся записать файл \"%1").arg(r.reports())),
             qPrintable(failure));
    QVERIFY2(failure.endsWith(QStringLiteral("Файл слишком велик.")), qPrintable(failure));
    QVERIFY(verdict.notProcessed > 0);
    // The journal stays, unfinished, and a resume offers exactly those never sent.
    const std::unique_ptr<UnfinishedJournal> journal = UnfinishedJournal::find(r.reports(), kGroup);
    QVERIFY(journal);
    // Every message the gateway took was answered: its lines come through the pipe.
    QTRY_COMPARE(int(sim.messages().size()), verdict.sent);
    QSet<QString> received;
    for (const QString& line : sim.messages())
        received.insert(line.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('='), 1));
    QCOMPARE(int(received.size()), verdict.sent);
    QVERIFY(received.size() < kContacts);
    // Those the gateway took may be in doubt for it (a verdict that could not be written).
    const RepeatPlan plan = repeatPlan(journal->state());
    QCOMPARE(int(plan.contacts.size()), kContacts - int(received.size()));
    for (const JournalContact& c : plan.contacts)
        QVERIFY2(!received.contains(c.phone), qPrintable(c.phone));
}

void SendFailuresTest::answersWithoutVerdict_endTheRunAfterThree_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<QByteArray>("answer");  // what a peer answers every request with; empty: --garbage
    QTest::addColumn<QString>("reason");     // in the final message

    const QList<std::tuple<const char*, QByteArray, const char*>> cases{
        {"garbage", QByteArray(), "ответ шлюза не прочитан: он не в кодировке UTF-8."},
        {"empty body", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
         "шлюз ответил пустым ответом."},
        {"redirect",
         "HTTP/1.1 200 OK\r\nLocation: http://127.0.0.1:1/\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
         "шлюз ответил перенаправлением"},
        {"redirect status",
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
         "шлюз ответил перенаправлением"},
        {"bad status line", "HTTQ/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
         "ответ шлюза не по правилам HTTP"},
    };
    for (const auto& [name, answer, reason] : cases) {
        for (const int connections : {1, 4})
            QTest::addRow("%d: %s", connections, name) << connections << answer << QString::fromUtf8(reason);
    }
}

void SendFailuresTest::answersWithoutVerdict_endTheRunAfterThree()
{
    QFETCH(int, connections);
    QFETCH(QByteArray, answer);
    QFETCH(QString, reason);
    constexpr int kContacts = 300;

    std::unique_ptr<GatewaySimulator> garbage;
    LoopbackPeer peer([answer](LoopbackPeer&, int fd, int) {
        LoopbackPeer::sendAll(fd, answer);
        return false;
    });
    Recorded r(connections);
    if (answer.isEmpty()) {
        garbage = std::make_unique<GatewaySimulator>(QStringList{"--garbage"});
        QVERIFY(garbage->port() > 0);
        r.run.setGatewayAddress(GatewayAddress("127.0.0.1", garbage->port()));
    } else {
        r.run.setGatewayAddress(GatewayAddress("127.0.0.1", peer.port()));
    }

    const MailingVerdict verdict = r.start(kContacts);

    // Every send under way when the third failure came is in doubt, and none started
    // after the first failure while others were under way.
    const int sends = std::max(MailingRun::kFailuresInRow, connections);
    qInfo("%d connection(s), %d contacts: %d sends before the run ended", connections, kContacts, r.started);
    QCOMPARE(r.started, sends);
    const QString rows = QString(sends, QLatin1Char('D')) + QString(kContacts - sends, QLatin1Char('-'));
    QCOMPARE(r.statuses, rows);
    QCOMPARE(r.reportStatuses(), rows);
    QCOMPARE(verdict.notProcessed, kContacts - sends);
    QVERIFY2(verdict.message().startsWith(QStringLiteral("Шлюз недоступен, рассылка прервана: ") + reason),
             qPrintable(verdict.message()));
    // The row says why, in Russian.
    QVERIFY2(r.reasons.value(0).startsWith(reason), qPrintable(r.reasons.value(0)));
    // Russian, but for the names of standards (UTF-8, HTTP).
    QVERIFY2(!verdict.message().contains(QRegularExpression(QStringLiteral("[a-z]{3,}"))),
             qPrintable(verdict.message()));
}

void SendFailuresTest::refusals_endTheRunOnlyWhenTheyRepeat_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<QStringList>("options");  // the simulator's
    QTest::addColumn<QString>("statuses");
    QTest::addColumn<QString>("refusal");   // the gateway's answer on the refused rows
    QTest::addColumn<QString>("sentence");  // in the final message

    const QString key = QStringLiteral("Ошибка: неверный ключ");
    const QString operatorRefused = QStringLiteral("Ошибка: сообщение отклонено оператором");
    const QString keyOutage = QStringLiteral("Шлюз отклоняет запросы: неверный ключ. Рассылка прервана.");
    const auto rows = [](const char* start, int sent, int left) {
        return QString::fromLatin1(start) + QString(sent, QLatin1Char('S')) + QString(left, QLatin1Char('-'));
    };
    QTest::newRow("1: wrong key") << 1 << QStringList{"--key", "other"} << rows("RRR", 0, 27) << key << keyOutage;
    QTest::newRow("4: wrong key") << 4 << QStringList{"--key", "other"} << rows("RRRR", 0, 26) << key << keyOutage;
    QTest::newRow("two bad numbers at the start")
        << 1 << QStringList{"--refuse-sends", "1:2"} << rows("RR", 28, 0) << operatorRefused
        << QStringLiteral("\nЧаще всего шлюз отвечал: сообщение отклонено оператором (2).");
    QTest::newRow("nine refusals in a row later")
        << 1 << QStringList{"--refuse-sends", "5:9"} << rows("SSSSRRRRRRRRR", 17, 0) << operatorRefused
        << QStringLiteral("\nЧаще всего шлюз отвечал: сообщение отклонено оператором (9).");
    QTest::newRow("ten refusals in a row later")
        << 1 << QStringList{"--refuse-sends", "5:100"} << rows("SSSSRRRRRRRRRR", 0, 16) << operatorRefused
        << QStringLiteral("Шлюз отклоняет запросы: сообщение отклонено оператором. Рассылка прервана.");
}

void SendFailuresTest::refusals_endTheRunOnlyWhenTheyRepeat()
{
    QFETCH(int, connections);
    QFETCH(QStringList, options);
    QFETCH(QString, statuses);
    QFETCH(QString, refusal);
    QFETCH(QString, sentence);

    GatewaySimulator sim(options);
    QVERIFY(sim.port() > 0);
    Recorded r(connections);
    r.run.setGatewayAddress(GatewayAddress("127.0.0.1", sim.port()));

    const MailingVerdict verdict = r.start(int(statuses.size()));

    QCOMPARE(r.statuses, statuses);
    QCOMPARE(r.reportStatuses(), statuses);
    QVERIFY2(verdict.message().contains(sentence), qPrintable(verdict.message()));
    QCOMPARE(verdict.refused, int(statuses.count(QLatin1Char('R'))));
    for (int row = 0; row < statuses.size(); ++row) {
        // An «Ошибка» row shows the gateway's answer.
        QCOMPARE(r.reasons.value(row), statuses[row] == QLatin1Char('R') ? refusal : QString());
    }
    // The refused and the unreached are offered again.
    const RepeatPlan plan = repeatPlan(r.journal());
    QCOMPARE(plan.contacts.size(), statuses.count(QLatin1Char('R')) + statuses.count(QLatin1Char('-')));
}

void SendFailuresTest::failedSends_reasonOnRowInReportAndCommonestInMessage_data()
{
    QTest::addColumn<bool>("refusedPort");  // else a peer that answers by the contact
    QTest::addColumn<QString>("statuses");
    QTest::addColumn<QStringList>("answers");  // the report's answer column; %1: the port
    QTest::addColumn<QString>("message");

    const QString refused = QStringLiteral("не удаётся подключиться к 127.0.0.1:%1: соединение отклонено.");
    QTest::newRow("not sent: port refused")
        << true << "NN" << QStringList{refused, refused}
        << QStringLiteral(
               "Рассылка завершена с ошибками. Отправлено: 0, ошибок: 0, без ответа: 0, не отправлено: 2.\n"
               "Чаще всего: не удаётся подключиться к 127.0.0.1:%1: соединение отклонено (2).");
    // Rows 0 and 2: the connection closes after the request; row 1 is sent; row 3 gets
    // an error status. The answer between them keeps the run from taking it for an outage.
    const QString closed = QStringLiteral("соединение закрыто без ответа.");
    QTest::newRow("in doubt: closed, and a status")
        << false << "DSDD"
        << QStringList{closed, QStringLiteral("Сообщение успешно отправлено"), closed,
                       QStringLiteral("шлюз ответил статусом 500.")}
        << QStringLiteral(
               "Рассылка завершена с ошибками. Отправлено: 1, ошибок: 0, без ответа: 3.\n"
               "Чаще всего: соединение закрыто без ответа (2).");
}

void SendFailuresTest::failedSends_reasonOnRowInReportAndCommonestInMessage()
{
    QFETCH(bool, refusedPort);
    QFETCH(QString, statuses);
    QFETCH(QStringList, answers);
    QFETCH(QString, message);
    const int contacts = int(statuses.size());

    ClosedPort closedPort;
    LoopbackPeer peer([](LoopbackPeer& p, int fd, int index) {
        const QByteArray request = p.requests().value(index);
        if (request.contains("getbalance"))
            return LoopbackPeer::sendAll(fd, LoopbackPeer::okAnswer("999.00"));
        if (request.contains(phoneOf(1).toLatin1()))
            return LoopbackPeer::sendAll(
                fd, LoopbackPeer::okAnswer(QStringLiteral("Сообщение успешно отправлено").toUtf8()));
        if (request.contains(phoneOf(3).toLatin1()))
            LoopbackPeer::sendAll(fd, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
        return false;
    });
    const unsigned short port = refusedPort ? closedPort.port() : peer.port();
    Recorded r(1);
    r.run.setGatewayAddress(GatewayAddress("127.0.0.1", port));

    const MailingVerdict verdict = r.start(contacts);

    QCOMPARE(r.statuses, statuses);
    const QList<QStringList> lines = r.reportLines();
    QCOMPARE(lines.size(), contacts);
    for (int row = 0; row < contacts; ++row) {
        const QString answer = answers[row].contains(QLatin1String("%1")) ? answers[row].arg(port) : answers[row];
        QCOMPARE(lines[row].value(5), answer);
        // The row's reason is the report's, for a contact without an answer only.
        QCOMPARE(r.reasons.value(row), statuses[row] == QLatin1Char('S') ? QString() : answer);
    }
    QCOMPARE(verdict.message(), message.contains(QLatin1String("%1")) ? message.arg(port) : message);
}

QTEST_GUILESS_MAIN(SendFailuresTest)
#include "sendfailures_test.moc"
