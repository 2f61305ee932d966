// The mailing run without windows: whole runs against the gateway simulator, reached
// through the proxy settings; what the run reports, what it counts and what went out.
#include "mailing/mailingrun.h"
#include "mailing/runstoplist.h"
#include "settings/stoplist.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/ports.h"
#include "tests/support/runrows.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QList<MailingRecipient> recipients(const QList<bool>& ticks)
{
    QList<MailingRecipient> list;
    for (int i = 0; i < ticks.size(); ++i)
        list.append({i, phoneOf(i), ticks[i], {}});
    return list;
}

// A run through the simulator (or a port where nothing listens), with a message source
// the test can change during the run, and a record of everything the run reported.
struct Mailing {
    explicit Mailing(const QStringList& options = {}, bool reachable = true)
        : sim(options)
    {
        run.setKey(QStringLiteral("demo"));
        run.setProxy(ProxySettings{QStringLiteral("127.0.0.1"), reachable ? sim.port() : closed.port(), {}, {}});
        run.setMessageSource([this] { return MailingMessage{sender, PrepareMessage(text, false, translit)}; });
        QObject::connect(&run, &MailingRun::statusChanged, [this](int row, ContactOutcome status) {
            statuses.append(QStringLiteral("%1%2").arg(row).arg(QLatin1Char(letterOf(status))));
            finalStatus[row] = QLatin1Char(letterOf(status));
        });
        QObject::connect(&run, &MailingRun::progressChanged, [this](int value, int maximum) {
            progress.append(value);
            progressMaximum = maximum;
        });
        QObject::connect(&run, &MailingRun::processedChanged, [this](int n) { processed.append(n); });
        QObject::connect(&run, &MailingRun::balanceChanged, [this](const QString& b) { balances.append(b); });
        QObject::connect(&run, &MailingRun::sendAnswerChanged, [this](const QByteArray&) { ++sendAnswers; });
        QObject::connect(&run, &MailingRun::finished, [this](const MailingVerdict&) { ++finished; });
    }

    MailingVerdict start(const QList<bool>& ticks)
    {
        finalStatus = QString(ticks.size(), QLatin1Char('-'));
        return run.run(recipients(ticks));
    }

    GatewaySimulator sim;
    ClosedPort closed;  // where an unreachable gateway is
    MailingRun run;
    QString sender = QStringLiteral("Shop");
    QString text = QStringLiteral("Hello");
    bool translit = false;

    QStringList statuses;  // "<row><letter>" in order
    QString finalStatus;   // a letter per row, '-' for a row never touched
    QList<int> progress;
    int progressMaximum = -1;
    QList<int> processed;
    QStringList balances;
    int sendAnswers = 0;
    int finished = 0;
};

}  // namespace

class MailingRunTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsWarning_data();
    void fieldsWarning();
    void tickedRows_sentInOrderAndCounted();
    void badAnswers_judgedAndCounted_data();
    void badAnswers_judgedAndCounted();
    void stopDuringRequest_finishesContactPassesOverRest();
    void messageAskedForEachContact_data();
    void messageAskedForEachContact();
    void refreshBalance_reportsOrKeepsBalance();
    void skipped_judgedFirstNeverSent();
    void stopList_asTheFileIsAtEachSend();
};

void MailingRunTest::fieldsWarning_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("translit");
    QTest::addColumn<QString>("warning");

    QTest::newRow("both empty: sender first") << ""
                                              << "" << false << "Вы не заполнили поле \"Отправитель\" !";
    QTest::newRow("empty text") << "Shop"
                                << "" << false << "Введите текст сообщения !";
    QTest::newRow("sender outside the code page before the text")
        << "Shop ω"
        << "😀" << true
        << "Поле \"Отправитель\" содержит символы, которые нельзя отправить: «ω» (U+03C9). "
           "Отправитель может состоять только из символов кодировки Windows-1251.";
    QTest::newRow("translit text with emoji")
        << "Shop"
        << "Привет 😀" << true
        << "Текст сообщения содержит символы, которые нельзя передать транслитом: «😀» (U+1F600). "
           "Уберите их или снимите флажок \"Translit\".";
    QTest::newRow("unicode text with emoji") << "Shop"
                                             << "Привет 😀" << false << "";
    QTest::newRow("lone surrogate") << "Shop" << QString(QChar(0xD800)) << false
                                    << "Текст сообщения содержит символы, которые нельзя отправить: U+D800.";
}

void MailingRunTest::fieldsWarning()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(bool, translit);
    QFETCH(QString, warning);
    QCOMPARE(mailingFieldsWarning(sender, text, translit), warning);
}

void MailingRunTest::tickedRows_sentInOrderAndCounted()
{
    Mailing m;
    QVERIFY(m.sim.port() > 0);
    m.text = QStringLiteral("Скидки\r\nдо 50%");

    const MailingVerdict verdict = m.start({true, false, true, true, false});

    QVERIFY(verdict.success());
    QCOMPARE(verdict.sent, 3);
    QCOMPARE(verdict.message(), QStringLiteral("Рассылка успешно завершена !"));
    QCOMPARE(m.statuses, (QStringList{"0P", "0S", "2P", "2S", "3P", "3S"}));
    QCOMPARE(m.finalStatus, QStringLiteral("S-SS-"));
    // Up by one for each contact judged, full at the end.
    QCOMPARE(m.progress, (QList<int>{0, 1, 2, 3, 5}));
    QCOMPARE(m.progressMaximum, 5);
    QCOMPARE(m.processed, (QList<int>{1, 2, 3}));
    QCOMPARE(m.balances, (QStringList{"999.00", "998.00", "997.00"}));
    QCOMPARE(m.sendAnswers, 1);  // the same answer three times
    QCOMPARE(m.finished, 1);
    QVERIFY(!m.run.inRun());
    QVERIFY(!m.run.running());

    QTRY_COMPARE(m.sim.messages().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m.sim.messages()[i],
                 QStringLiteral("message recipient=%1 sender=Shop type=2 text=Скидки\\r\\nдо 50%")
                     .arg(phoneOf(QList<int>{0, 2, 3}[i])));
    }
}

void MailingRunTest::badAnswers_judgedAndCounted_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<QString>("finalStatus");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<QStringList>("balances");
    QTest::addColumn<QString>("message");

    QTest::newRow("second refused") << QStringList{"--refuse-every", "2"} << true << QList<bool>{true, true, true}
                                    << "SRS" << QList<int>{0, 1, 2, 3, 3} << QStringList{"999.00", "999.00", "998.00"}
                                    << "Рассылка завершена с ошибками. Отправлено: 2, ошибок: 1, без ответа: 0.\n"
                                       "Чаще всего шлюз отвечал: сообщение отклонено оператором (1).";
    // No connection: nothing was sent, no balance is reported, and the third failure in a
    // row says that the gateway (here the proxy) can't be reached: the bar is full at
    // once, as after a stop.
    QTest::newRow("unreachable") << QStringList{} << false << QList<bool>{true, false, true, true} << "N-NN"
                                 << QList<int>{0, 4, 4} << QStringList{}
                                 << "Шлюз недоступен, рассылка прервана: не удаётся подключиться к 127.0.0.1:%1: "
                                    "соединение отклонено.\nОтправлено: 0, ошибок: 0, без ответа: 0, не отправлено: "
                                    "3, не обработано: 0.";
    // A send answer that is not UTF-8 is no verdict (the gateway took the request), but
    // the balance is still asked; three in a row are an outage.
    QTest::newRow("not utf-8") << QStringList{"--garbage"} << true << QList<bool>{true, false, true, true} << "D-DD"
                               << QList<int>{0, 4, 4} << QStringList{"999.00", "998.00", "997.00"}
                               << "Шлюз недоступен, рассылка прервана: ответ шлюза не прочитан: он не в кодировке "
                                  "UTF-8.\nОтправлено: 0, ошибок: 0, без ответа: 3, не обработано: 0.";
}

void MailingRunTest::badAnswers_judgedAndCounted()
{
    QFETCH(QStringList, options);
    QFETCH(bool, reachable);
    QFETCH(QList<bool>, ticks);
    QFETCH(QString, finalStatus);
    QFETCH(QList<int>, progress);
    QFETCH(QStringList, balances);
    QFETCH(QString, message);

    Mailing m(options, reachable);
    QVERIFY(m.sim.port() > 0);

    const MailingVerdict verdict = m.start(ticks);

    QCOMPARE(m.finalStatus, finalStatus);
    QCOMPARE(m.progress, progress);
    QCOMPARE(m.processed.size(), int(finalStatus.count(QLatin1Char('S')) + finalStatus.count(QLatin1Char('R'))));
    QCOMPARE(m.balances, balances);
    QVERIFY(!verdict.success());
    QVERIFY(!verdict.stopped);
    QCOMPARE(verdict.message(), message.contains(QLatin1String("%1")) ? message.arg(m.closed.port()) : message);
}

void MailingRunTest::stopDuringRequest_finishesContactPassesOverRest()
{
    // The gateway holds its answer to the first contact until the test has stopped the
    // run and tried a second start.
    Mailing m({"--hold-send", "1"});
    QVERIFY(m.sim.port() > 0);
    bool reachedGateway = false;
    bool stopped = false;
    int progressAtStop = -1;
    MailingVerdict second{1, 1, 1, 1, true, 1, QStringLiteral("x"), true, QStringLiteral("y"), 1};
    QObject::connect(&m.run, &MailingRun::statusChanged, &m.run, [&](int row, ContactOutcome status) {
        if (row != 0 || status != ContactOutcome::Processing)
            return;
        QTimer::singleShot(0, &m.run, [&] {
            reachedGateway = QTest::qWaitFor([&] { return m.sim.messages().size() == 1; });
            m.run.stop();
            stopped = !m.run.running() && m.run.inRun();
            progressAtStop = m.run.progress();
            second = m.run.run(recipients({true}));
            m.sim.release();
        });
    });

    const MailingVerdict verdict = m.start(QList<bool>(10, true));

    QVERIFY(reachedGateway);
    QVERIFY(stopped);
    QCOMPARE(progressAtStop, 10);
    // A start during the run starts nothing.
    QCOMPARE(second.sent + second.refused + second.noAnswer + second.notProcessed + second.notSent, 0);
    QVERIFY(second.unreachable.isEmpty() && !second.recordFailed);
    QVERIFY(!second.stopped);
    // The contact under way was finished and judged; the bar could not move past full.
    QCOMPARE(m.statuses, (QStringList{"0P", "0S"}));
    QCOMPARE(m.progress, (QList<int>{0, 10, 10, 10}));
    QCOMPARE(m.processed, QList<int>{1});
    QVERIFY(verdict.stopped);
    QCOMPARE(verdict.message(),
             QStringLiteral("Рассылка остановлена. Отправлено: 1, ошибок: 0, без ответа: 0, не обработано: 9."));
    QCOMPARE(m.finished, 1);
    QCOMPARE(m.sim.messages().size(), 1);
}

void MailingRunTest::messageAskedForEachContact_data()
{
    QTest::addColumn<QString>("sender");  // from the second contact on
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("translit");
    QTest::addColumn<QString>("finalStatus");
    QTest::addColumn<QString>("later");  // the message the later contacts got; empty: none went out

    QTest::newRow("new text, transliterated") << "Shop"
                                              << "Новый текст" << true << "SSS"
                                              << "sender=Shop type=1 text=Novyi' tekst";
    QTest::newRow("new sender") << "Lena"
                                << "Hello" << false << "SSS"
                                << "sender=Lena type=1 text=Hello";
    // Never sent with '?' in place of what the message cannot carry.
    QTest::newRow("sender outside the code page") << "Shop ω"
                                                  << "Hello" << false << "SNN"
                                                  << "";
    QTest::newRow("text Translit cannot carry") << "Shop"
                                                << "Привет ω" << true << "SNN"
                                                << "";
}

void MailingRunTest::messageAskedForEachContact()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(bool, translit);
    QFETCH(QString, finalStatus);
    QFETCH(QString, later);

    Mailing m;
    QVERIFY(m.sim.port() > 0);
    QObject::connect(&m.run, &MailingRun::statusChanged, &m.run, [&](int row, ContactOutcome status) {
        if (row == 0 && status == ContactOutcome::Sent) {
            m.sender = sender;
            m.text = text;
            m.translit = translit;
        }
    });

    const MailingVerdict verdict = m.start({true, true, true});

    QCOMPARE(m.finalStatus, finalStatus);
    QCOMPARE(verdict.notSent, int(finalStatus.count(QLatin1Char('N'))));
    QVERIFY(verdict.unreachable.isEmpty());  // the message, not the gateway
    QTRY_COMPARE(m.sim.messages().size(), later.isEmpty() ? 1 : 3);
    QCOMPARE(m.sim.messages()[0], QStringLiteral("message recipient=%1 sender=Shop type=1 text=Hello").arg(phoneOf(0)));
    for (int row = 1; row < m.sim.messages().size(); ++row)
        QCOMPARE(m.sim.messages()[row], QStringLiteral("message recipient=%1 %2").arg(phoneOf(row), later));
}

void MailingRunTest::refreshBalance_reportsOrKeepsBalance()
{
    Mailing reachable;
    QVERIFY(reachable.sim.port() > 0);
    reachable.run.RefreshBalance();
    QCOMPARE(reachable.balances, QStringList{"1000.00"});

    Mailing unreachable({}, false);
    unreachable.run.RefreshBalance();
    QVERIFY(unreachable.balances.isEmpty());
}

// The rows a run passes over are judged before its first send, with their reasons, and
// count as neither sent nor failed; a stop never counts them as not reached.
void MailingRunTest::skipped_judgedFirstNeverSent()
{
    Mailing m;
    QVERIFY(m.sim.port() > 0);
    QList<MailingRecipient> list = recipients({true, true, true, false, true, true});
    list[2].phone = QStringLiteral("+7 900 100-00-00");  // row 0's number
    list[4].phone = QStringLiteral("8 900 100 00 01");   // stopped, as row 1 is
    phonekey::KeySet stopped;
    stopped.insert(phonekey::key(phoneOf(1)));
    QStringList reasons;
    QObject::connect(&m.run, &MailingRun::contactJudged,
                     [&](int row, ContactOutcome, const QByteArray&, const QString& reason) {
                         reasons.append(QStringLiteral("%1 %2").arg(row).arg(reason));
                     });
    m.finalStatus = QStringLiteral("------");
    m.run.setSkips(decideSkips(list, stopped));
    const MailingVerdict verdict = m.run.run(list);

    QCOMPARE(m.statuses, (QStringList{"1X", "2C", "4X", "0P", "0S", "5P", "5S"}));
    QCOMPARE(reasons, (QStringList{"1 ", "2 повтор строки 1", "4 ", "0 ", "5 "}));
    QCOMPARE(m.progress, (QList<int>{0, 3, 4, 5, 6}));
    QVERIFY(verdict.success());
    QCOMPARE(verdict.sent, 2);
    QCOMPARE(verdict.duplicates, 1);
    QCOMPARE(verdict.stopListed, 2);
    QCOMPARE(verdict.message(),
             QStringLiteral("Рассылка успешно завершена !\nПропущено: повторы номеров — 1, в стоп-листе — 2."));
    QTRY_COMPARE(m.sim.messages().size(), 2);
    // The next run takes no skips of its own: taken once.
    QVERIFY(m.run.skips().isEmpty());

    // Stopped at its first send, the run leaves only the ticked rows it would send to.
    Mailing stopping;
    QVERIFY(stopping.sim.port() > 0);
    QObject::connect(&stopping.run, &MailingRun::sendStarting, &stopping.run, [&] { stopping.run.stop(); });
    stopping.finalStatus = QStringLiteral("------");
    stopping.run.setSkips(decideSkips(list, stopped));
    const MailingVerdict stoppedVerdict = stopping.run.run(list);
    QCOMPARE(stoppedVerdict.notProcessed, 1);
    QCOMPARE(stoppedVerdict.stopListed + stoppedVerdict.duplicates, 3);
    QCOMPARE(stoppedVerdict.message(),
             QStringLiteral("Рассылка остановлена. Отправлено: 1, ошибок: 0, без ответа: 0, не обработано: 1.\n"
                            "Пропущено: повторы номеров — 1, в стоп-листе — 2."));
}

// A number put on the stop-list during the run stops its contact; a list that turns
// unreadable ends the run before the next send.
void MailingRunTest::stopList_asTheFileIsAtEachSend()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString settings = dir.filePath(QStringLiteral("Settings.ini"));
    const QString listPath = stoplist::pathBeside(settings);
    const auto write = [&](const QByteArray& bytes) {
        QFile file(listPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    Mailing m;
    QVERIFY(m.sim.port() > 0);
    RunStopList list(settings);
    m.run.setStopCheck([&list](const QString& phone) { return list.check(phone); });
    QObject::connect(&m.run, &MailingRun::sendStarting, &m.run, [&](int row) {
        if (row == 1)
            write(phoneOf(3).toLatin1() + " просил не писать\n");
        if (row == 4)
            write("\xC8\xE2\n");
    });

    const MailingVerdict verdict = m.start({true, true, true, true, true, true, true});

    QCOMPARE(m.finalStatus, QStringLiteral("SSSXSN-"));
    QCOMPARE(verdict.stopListed, 1);
    QCOMPARE(verdict.notSent, 1);
    QCOMPARE(verdict.notProcessed, 1);
    QVERIFY2(verdict.message().startsWith(QStringLiteral("Рассылка прервана: без стоп-листа рассылать нельзя.\n")),
             qPrintable(verdict.message()));
    QVERIFY2(verdict.message().contains(listPath), qPrintable(verdict.message()));
    QVERIFY2(verdict.message().contains(QStringLiteral("Пропущено: в стоп-листе — 1.")), qPrintable(verdict.message()));
    QTRY_COMPARE(m.sim.messages().size(), 4);
    for (const QString& line : m.sim.messages())
        QVERIFY2(!line.contains(phoneOf(3)), qPrintable(line));
}

QTEST_GUILESS_MAIN(MailingRunTest)
#include "mailingrun_test.moc"
