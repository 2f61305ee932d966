// A mailing over several connections at once, against the gateway simulator and its
// faults: what the simulator took is what the rows show, nothing is taken twice, and the
// counts add up. One cookie jar for every connection.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "mailing/gatewayclient.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/mailingrun.h"
#include "tests/support/fakeui.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/loopbackpeer.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"
#include "tests/support/runrows.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>

namespace {

// Rows in each simulated mailing; with every fifth unticked (row % 5 == 4), 160 of the 200 are
// ticked.
constexpr int kRows = 200;

// Every fifth row unticked.
bool tickedRow(int row) { return row % 5 != 4; }

// What the simulator printed, per phone.
struct GatewayLog {
    // One phone may appear in more than one map, for example delivered and then unanswered when
    // the simulator drops the connection after taking the message.
    QHash<QString, int> delivered;   // "message recipient=..."
    QHash<QString, int> refused;     // "refused recipient=..."
    QHash<QString, int> unanswered;  // "unanswered recipient=..."

    // Parses the simulator's output line by line; lines with any other prefix are ignored.
    explicit GatewayLog(const QByteArray& printed)
    {
        for (const QByteArray& line : printed.split('\n')) {
            const QString text = QString::fromUtf8(line);
            // The phone is the text after the prefix up to the first space: "refused recipient=123
            // x" gives "123".
            const auto phone = [&](const QString& prefix) {
                return text.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
            };
            if (text.startsWith(QLatin1String("message recipient=")))
                ++delivered[phone(QStringLiteral("message recipient="))];
            else if (text.startsWith(QLatin1String("refused recipient=")))
                ++refused[phone(QStringLiteral("refused recipient="))];
            else if (text.startsWith(QLatin1String("unanswered recipient=")))
                ++unanswered[phone(QStringLiteral("unanswered recipient="))];
        }
    }
};

}  // namespace

class ParallelSendsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyContactTakenAtMostOnce_data();
    void everyContactTakenAtMostOnce();
    void connectionsShareOneCookieJar();
    void connectionsFromSettingsFile_reachTheWindowsRun();
};

// Every fault runs with 1, 2 and 8 connections, 21 rows in all, named like "8: refuse every 7th".
void ParallelSendsTest::everyContactTakenAtMostOnce_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<int>("stopAfter");         // judged contacts before a stop; 0: none
    QTest::addColumn<bool>("balanceAnswered");  // every balance request is answered

    struct Fault {
        const char* name;
        QStringList options;
        bool viaProxy;
        int stopAfter;
        bool balanceAnswered;
    };
    const QList<Fault> faults{
        {"no fault", {}, false, 0, true},
        {"refuse every 7th", {"--refuse-every", "7"}, false, 0, true},
        {"close every 5th", {"--close-every", "5"}, false, 0, false},
        {"deliver then drop every 6th", {"--drop-after-send", "6"}, false, 0, true},
        {"stop after 30 answers", {}, false, 30, true},
        {"limit of 3 connections", {"--max-connections", "3"}, false, 0, false},
        {"proxy closes after an answer", {"--close-after-answer"}, true, 0, false},
    };
    for (const int connections : {1, 2, 8}) {
        for (const Fault& fault : faults) {
            // Every row passes --delay-ms 2 to the simulator ahead of the fault's own options.
            QTest::addRow("%d: %s", connections, fault.name)
                << connections << (QStringList{"--delay-ms", "2"} + fault.options) << fault.viaProxy << fault.stopAfter
                << fault.balanceAnswered;
        }
    }
}

void ParallelSendsTest::everyContactTakenAtMostOnce()
{
    QFETCH(int, connections);
    QFETCH(QStringList, options);
    QFETCH(bool, viaProxy);
    QFETCH(int, stopAfter);
    QFETCH(bool, balanceAnswered);

    GatewaySimulator sim(options);
    QVERIFY(sim.port() > 0);
    MailingRun run;
    run.setKey(QStringLiteral("demo"));
    // Through a proxy, the run reaches the simulator's port by proxy settings rather than by a
    // gateway address.
    if (viaProxy)
        run.setProxy(ProxySettings{QStringLiteral("127.0.0.1"), sim.port(), {}, {}});
    else
        run.setGatewayAddress(GatewayAddress{"127.0.0.1", sim.port()});
    run.setConnections(connections);
    // The run takes its message from this callback, which always gives sender "Shop" and the
    // prepared text "Hi".
    run.setMessageSource([] {
        return MailingMessage{QStringLiteral("Shop"), PrepareMessage(QStringLiteral("Hi"), false, false)};
    });

    QList<MailingRecipient> recipients;
    int ticked = 0;
    for (int row = 0; row < kRows; ++row) {
        // Recipient fields in order: row, phone, ticked, and an empty name.
        recipients.append({row, phoneOf(row), tickedRow(row), {}});
        ticked += tickedRow(row) ? 1 : 0;
    }

    // One character per row keeps the last status reported: S sent, R refused, D no answer, N not
    // sent, P any other, '-' never reported.
    QString finalStatus(kRows, QLatin1Char('-'));
    QList<int> started(kRows, 0);
    QList<int> judged(kRows, 0);
    QHash<int, ContactOutcome> outcomes;
    int underWay = 0;
    int mostUnderWay = 0;
    int judgedCount = 0;
    QStringList balances;
    QObject::connect(&run, &MailingRun::statusChanged, &run, [&](int row, ContactOutcome status) {
        finalStatus[row] = status == ContactOutcome::Sent ? QLatin1Char('S')
            : status == ContactOutcome::Refused           ? QLatin1Char('R')
            : status == ContactOutcome::NoAnswer          ? QLatin1Char('D')
            : status == ContactOutcome::NotSent           ? QLatin1Char('N')
                                                          : QLatin1Char('P');
    });
    // sendStarting and contactJudged bracket each send, so underWay counts sends in flight and
    // mostUnderWay its peak, which must come to exactly the connection count.
    QObject::connect(&run, &MailingRun::sendStarting, &run, [&](int row, const QString& phone) {
        QCOMPARE(phone, phoneOf(row));
        ++started[row];
        mostUnderWay = std::max(mostUnderWay, ++underWay);
    });
    QObject::connect(&run, &MailingRun::contactJudged, &run, [&](int row, ContactOutcome outcome, const QByteArray&) {
        ++judged[row];
        --underWay;
        outcomes[row] = outcome;
        // The stop is asked from inside the judgement that reaches stopAfter; with stopAfter 0 it
        // never matches, since judgedCount is at least 1 here.
        if (++judgedCount == stopAfter)
            run.stop();
    });
    QObject::connect(&run, &MailingRun::balanceChanged, &run, [&](const QString& b) { balances.append(b); });

    QElapsedTimer elapsed;
    elapsed.start();
    const MailingVerdict verdict = run.run(recipients);
    // The elapsed time sets the most balance updates allowed further down.
    const qint64 ms = elapsed.elapsed();
    // Everything the simulator printed came before the answer (or the close) that ended
    // each request; it is all in the pipe by now.
    sim.stop();
    const GatewayLog log(sim.printed());

    int sent = 0, refused = 0, noAnswer = 0, notSent = 0, reached = 0, delivered = 0;
    // A gateway that turns connections away may look like an outage: the run then ends
    // as after a stop.
    const bool halted = !verdict.unreachable.isEmpty();
    for (int row = 0; row < kRows; ++row) {
        const QString phone = phoneOf(row);
        // Failure messages carry the row and its final status letter, such as "row 12 (S)".
        const QByteArray where = QStringLiteral("row %1 (%2)").arg(row).arg(finalStatus[row]).toUtf8();
        // Whatever the fault, the gateway took or refused each phone at most once, and each row
        // started at most once.
        QVERIFY2(log.delivered.value(phone) + log.refused.value(phone) <= 1, where);
        QVERIFY2(started[row] <= 1, where);
        if (!tickedRow(row)) {
            // Unticked rows never start and never get a status.
            QVERIFY2(started[row] == 0 && finalStatus[row] == QLatin1Char('-'), where);
            continue;
        }
        delivered += log.delivered.value(phone);
        // Each started send was judged exactly once.
        QCOMPARE(judged[row], started[row]);
        if (started[row] == 0) {
            // Only a stop (or an outage) leaves a ticked row untouched.
            QVERIFY2((stopAfter > 0 || halted) && finalStatus[row] == QLatin1Char('-'), where);
            QVERIFY2(!log.delivered.contains(phone) && !log.refused.contains(phone), where);
            continue;
        }
        ++reached;
        // The order of branches matters: a phone delivered and also logged unanswered skips the
        // first branch and can then pass only as NoAnswer.
        if (log.delivered.contains(phone) && !log.unanswered.contains(phone)) {
            QVERIFY2(finalStatus[row] == QLatin1Char('S') && outcomes[row] == ContactOutcome::Sent, where);
            ++sent;
        } else if (log.refused.contains(phone)) {
            QVERIFY2(finalStatus[row] == QLatin1Char('R') && outcomes[row] == ContactOutcome::Refused, where);
            ++refused;
        } else if (finalStatus[row] == QLatin1Char('N')) {
            // Never left: the gateway can't have it.
            QVERIFY2(outcomes[row] == ContactOutcome::NotSent && !log.delivered.contains(phone), where);
            ++notSent;
        } else {
            // Taken and left unanswered, or perhaps not taken: in doubt, never asked again.
            QVERIFY2(finalStatus[row] == QLatin1Char('D') && outcomes[row] == ContactOutcome::NoAnswer, where);
            ++noAnswer;
        }
    }

    // The verdict must match the counts rebuilt from the rows, and its five counts together must
    // cover every ticked contact.
    QCOMPARE(verdict.sent, sent);
    QCOMPARE(verdict.refused, refused);
    QCOMPARE(verdict.noAnswer, noAnswer);
    QCOMPARE(verdict.notSent, notSent);
    QCOMPARE(verdict.notProcessed, ticked - reached);
    QCOMPARE(verdict.sent + verdict.refused + verdict.noAnswer + verdict.notSent + verdict.notProcessed, ticked);
    QCOMPARE(verdict.stopped, stopAfter > 0);
    // processed counts only sent and refused contacts, while progress reaches all 200 rows,
    // unticked and unreached ones included.
    QCOMPARE(run.processed(), sent + refused);
    QCOMPARE(run.progress(), kRows);
    QCOMPARE(mostUnderWay, connections);
    if (stopAfter > 0) {
        // The sends under way at the stop finish; no other starts.
        QVERIFY(reached >= stopAfter);
        // With 8 connections and a stop after 30 judgements, at most 7 other sends are still under
        // way, so at most 37 contacts are reached.
        QVERIFY2(reached <= stopAfter + connections - 1, QByteArray::number(reached));
    } else if (!halted) {
        QCOMPARE(reached, ticked);
    }
    if (!log.delivered.isEmpty() && balanceAnswered && stopAfter == 0) {
        // The panel ends with the balance after the last message taken (a stop asks none).
        QVERIFY(!balances.isEmpty());
        // The expected balance is 1000 less the messages delivered: 160 deliveries give "840.00".
        QCOMPARE(balances.last(), QStringLiteral("%1.00").arg(1000 - delivered));
    }
    if (connections > 1) {
        // One balance request a second at most, and one after the last send.
        QVERIFY2(balances.size() <= ms / 1000 + 2, QByteArray::number(balances.size()));
    }
}

void ParallelSendsTest::connectionsShareOneCookieJar()
{
    // Every request gets a balance of 100.00; only the first connection (index 0) also sets a
    // cookie, and returning false closes each connection after its answer.
    LoopbackPeer peer([](LoopbackPeer&, int fd, int index) {
        LoopbackPeer::sendAll(fd,
                              LoopbackPeer::okAnswer("100.00", index == 0 ? "Set-Cookie: sid=abc; Path=/\r\n" : ""));
        return false;  // a connection of its own for every request
    });
    // first and second share this jar; alone is built without one.
    const std::shared_ptr<GatewayCookies> jar = makeGatewayCookies();
    GatewayClient first(GatewayAddress{"127.0.0.1", peer.port()}, jar);
    GatewayClient second(GatewayAddress{"127.0.0.1", peer.port()}, jar);
    GatewayClient alone(GatewayAddress{"127.0.0.1", peer.port()});

    QCOMPARE(first.RequestBalance(QStringLiteral("k")).text, QStringLiteral("100.00"));
    second.RequestBalance(QStringLiteral("k"));
    alone.RequestBalance(QStringLiteral("k"));

    const QList<QByteArray> requests = peer.requests();
    QCOMPARE(requests.size(), 3);
    QVERIFY(!requests[0].contains("Cookie"));
    // The second client, on a new connection, sends the cookie the first client received, as its
    // last header line.
    QVERIFY2(requests[1].endsWith("\r\nCookie: sid=abc\r\n\r\n"), requests[1]);
    // A client outside the shared jar sends no cookie.
    QVERIFY2(!requests[2].contains("Cookie"), requests[2]);
}

void ParallelSendsTest::connectionsFromSettingsFile_reachTheWindowsRun()
{
    GatewaySimulator sim({"--delay-ms", "2"});
    QVERIFY(sim.port() > 0);
    ProgramFolder folder;
    constexpr int contacts = 12;
    QByteArray group;
    // Each contact is written in the program's group file format and ticked with Checked=1.
    for (int i = 0; i < contacts; ++i)
        group +=
            "[" + QByteArray::number(i + 1) + "]\r\nTelefon=" + phoneOf(i).toLatin1() + "\r\nFio=X\r\nChecked=1\r\n";
    folder.writeGroup(QStringLiteral("Group"), group);
    // Connections=4 in the settings file must reach the window's run: the peak of sends in flight
    // is checked to be 4.
    folder.write(QStringLiteral("Settings.ini"),
                 "[Settings]\r\nServer=127.0.0.1\r\nPort=" + QByteArray::number(sim.port())
                     + "\r\nKey=demo\r\nConnections=4\r\n");
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Mailing});
    MainWindow* main = windows.main();
    auto* form = dialogOf<MailingDialog>(main, "TForm3");
    auto* run = form->findChild<MailingRun*>();
    QVERIFY(run);
    int underWay = 0;
    int mostUnderWay = 0;
    QObject::connect(run, &MailingRun::sendStarting, run, [&] { mostUnderWay = std::max(mostUnderWay, ++underWay); });
    QObject::connect(run, &MailingRun::contactJudged, run, [&] { --underWay; });
    // When the dialog opens, this fills in the sender and text and presses start; the checks after
    // bulkClick expect the run finished by then.
    fake.onDialog = [&](QDialog*) {
        controlOf<QLineEdit>(form, "from")->setText(QStringLiteral("Shop"));
        controlOf<QPlainTextEdit>(form, "TEXT")->setPlainText(QStringLiteral("Hi"));
        form->startClick();
        return 0;
    };

    main->bulkClick();

    QCOMPARE(mostUnderWay, 4);
    for (int row = 0; row < contacts; ++row)
        QCOMPARE(main->contactPane()->BaseModel->statusText(row), QStringLiteral("Отправлено"));
    QCOMPARE(form->panelText(0), QStringLiteral("Обработано: 12"));
    // Twelve messages taken from the starting 1000 leave 988.00.
    QCOMPARE(form->panelText(1), QStringLiteral("Ваш баланс: 988.00"));
    QVERIFY2(fake.lastText().startsWith(QStringLiteral("Рассылка успешно завершена !\nОтчёт: ")),
             qPrintable(fake.lastText()));
}

// A full application object is created, which the windows of the settings-file test need.
QTEST_MAIN(ParallelSendsTest)

#include "parallelsends_test.moc"
