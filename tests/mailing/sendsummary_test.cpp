// The careful send, in the running program: the gateway that Settings.ini names and the
// key that goes only where it was saved, the summary before a run, the test send, the
// reports folder and the line that says no gateway is set.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/codepage.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/gui/smssizelabel.h"
#include "settings/gui/settingsdialog.h"
#include "settings/programsettings.h"
#include "settings/settingsfile.h"
#include "tests/support/fakeui.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/loopbackpeer.h"
#include "tests/support/mailingprogram.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <algorithm>

namespace {

QString urlOf(const GatewaySimulator& sim) { return QStringLiteral("http://127.0.0.1:%1").arg(sim.port()); }

// Tells the pre-run summary apart from other message boxes by its Ok button being relabelled
// «Начать»; every test that answers or counts summaries relies on this one mark.
bool isSummary(const FakeUi::Message& m) { return m.buttonTexts.value(QMessageBox::Ok) == QStringLiteral("Начать"); }

// The group «Друзья» (ticked as given) and Settings.ini as given, and the main window with
// the mailing and settings dialogs on them.
struct Program : MailingProgram {
    Program(const QList<bool>& ticks, const QByteArray& settings)
        : MailingProgram(ticks)
    {
        // A null QByteArray writes no Settings.ini here at all, while an empty but non-null array
        // would still write an empty file.
        if (!settings.isNull())
            folder.write(QStringLiteral("Settings.ini"), settings);
        // Tests that change the folder afterwards, as the hand-edited gateway and the rewritten
        // group do, call open() again so the program sees the new files.
        open();
    }

    void open() { MailingProgram::open({ProgramWindows::Dialog::Mailing, ProgramWindows::Dialog::Settings}); }

    // Opens the mailing and runs `body` while it shows, the fields filled.
    void whileMailing(const std::function<void()>& body, const QString& text = QStringLiteral("Привет"))
    {
        // The hook sees every dialog shown while the click is handled; only the mailing form is
        // filled and runs body, and any other dialog is answered with 0 at once. Body runs while
        // the form is modal, so its calls act as a user's clicks inside it.
        fake.onDialog = [&](QDialog* d) {
            if (d == form) {
                controlOf<QLineEdit>(form, "from")->setText(QStringLiteral("Shop"));
                controlOf<QPlainTextEdit>(form, "TEXT")->setPlainText(text);
                body();
            }
            return 0;
        };
        main->bulkClick();
        // Cleared right after the click because the lambda captures body and the caller's locals
        // by reference, which would dangle if a later dialog reached it.
        fake.onDialog = {};
    }

    // Keeps the summaries in the order shown, so index 0 is the first run's and index 1 a
    // repeat's.
    QList<FakeUi::Message> summaries() const
    {
        QList<FakeUi::Message> found;
        for (const FakeUi::Message& m : fake.messages) {
            if (isSummary(m))
                found.append(m);
        }
        return found;
    }

    QStringList reports() const
    {
        // Only .csv files directly inside Reports count; the name is joined to folder.path() with
        // no separator, so that path must end with a slash.
        return QDir(folder.path() + QStringLiteral("Reports")).entryList({QStringLiteral("*.csv")}, QDir::Files);
    }
};

QByteArray plainSettings(const QString& gateway)
{
    // Minimal settings with key "demo", the key most simulators here are started with; an empty
    // gateway yields a bare "Gateway=" line.
    return "[Settings]\r\nKey=demo\r\nGateway=" + gateway.toLatin1() + "\r\n";
}

}  // namespace

class SendSummaryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void invalidGateway_blocksMailing_data();
    void invalidGateway_blocksMailing();
    void handChangedGateway_keyWaitsForSave();
    void gatewayNote_onlyForTheReservedAddress();
    void summary_countsAndCancelDefault();
    void summary_balanceThatNeverComes_isUnknown();
    void summaryCancel_keepsRepeatOffer();
    void refusedBalance_asksAgainAndTheRefusalEndsTheRun();
    void testSend_oneMessageGroupUntouchedReportWritten();
    void reportsFolder_openedThroughShell();
    void repeatedNumber_leftOutOfSizeLineSummaryAndRun();
};

// Each row is a Gateway value the program must refuse before the mailing form opens: wrong scheme,
// a path, an empty host, a port above 65535, no scheme and a non-ASCII host.
void SendSummaryTest::invalidGateway_blocksMailing_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::newRow("other scheme") << "ftp://sms.example.ru";
    QTest::newRow("path") << "http://sms.example.ru/api";
    QTest::newRow("no host") << "http://";
    QTest::newRow("port out of range") << "https://sms.example.ru:70000";
    QTest::newRow("no scheme") << "sms.example.ru";
    QTest::newRow("Cyrillic host") << "http://шлюз.рф";
}

void SendSummaryTest::invalidGateway_blocksMailing()
{
    QFETCH(QString, gateway);
    // The value goes through codepage::fromUnicode rather than toLatin1, so the Cyrillic host
    // reaches the file as bytes in the program's codepage.
    Program p({true}, "[Settings]\r\nKey=demo\r\nGateway=" + codepage::fromUnicode(gateway) + "\r\n");
    p.main->bulkClick();
    // No dialog and exactly one warning: the bad gateway stops the click before the form, and the
    // warning quotes the value in double quotes as written.
    QVERIFY(p.fake.dialogs.isEmpty());
    QCOMPARE(p.fake.messages.size(), 1);
    QCOMPARE(p.fake.messages[0].icon, QMessageBox::Warning);
    QVERIFY2(p.fake.lastText().contains(QLatin1Char('"') + gateway + QLatin1Char('"')), qPrintable(p.fake.lastText()));
}

void SendSummaryTest::handChangedGateway_keyWaitsForSave()
{
    // Two simulators with the same key and request logging: seen is saved through the settings
    // code, unseen is written in later by hand. A port of 0 fails the check below.
    GatewaySimulator seen({QStringLiteral("--key"), QStringLiteral("demo"), QStringLiteral("--log-requests")});
    GatewaySimulator unseen({QStringLiteral("--key"), QStringLiteral("demo"), QStringLiteral("--log-requests")});
    QVERIFY(seen.port() && unseen.port());

    Program p({true, true}, QByteArray());
    // The settings window saved the key with the first gateway; a hand then named the other.
    const QString path = p.folder.path() + QStringLiteral("Settings.ini");
    settingsfile::Texts texts;
    texts.key = QStringLiteral("demo");
    texts.gateway = urlOf(seen);
    // Saving through settingsfile ties the key to the seen gateway; the byte replace after it
    // changes only the address, as a text editor would, leaving the rest as saved.
    settingsfile::save(path, settingsfile::open(path), texts);
    QByteArray bytes = p.folder.read(QStringLiteral("Settings.ini"));
    QVERIFY(bytes.contains("Gateway=" + urlOf(seen).toLatin1()));
    bytes.replace("Gateway=" + urlOf(seen).toLatin1(), "Gateway=" + urlOf(unseen).toLatin1());
    p.folder.write(QStringLiteral("Settings.ini"), bytes);
    p.open();

    // With the gateway changed outside the settings window, the click is refused with a hint to
    // press «Сохранить» and no form opens.
    p.main->bulkClick();
    QVERIFY(p.fake.dialogs.isEmpty());
    QVERIFY2(p.fake.lastText().contains(QStringLiteral("нажмите «Сохранить»")), qPrintable(p.fake.lastText()));
    // Asks for the balance while the key is not yet cleared for unseen; the final check that
    // unseen's first request is the summary's balance shows this call sent nothing.
    p.form->RefreshBalance();

    // The settings window shows the new address; its save lets the key go there.
    auto* settings = dialogOf<SettingsDialog>(p.main, "TForm5");
    QString shown;
    // The settings dialog is modal, so the hook reads its gateway field and presses save from
    // inside it.
    p.fake.onDialog = [&](QDialog*) {
        shown = settings->gateway->text();
        settings->SaveClick();
        return 0;
    };
    settings->openSettings();
    QCOMPARE(shown, urlOf(unseen));

    // After the save a run goes through: unseen gets one message for each of the two ticked
    // contacts and seen gets nothing.
    p.whileMailing([&] { p.form->startClick(); });
    QTRY_COMPARE(unseen.messages().size(), 2);
    QVERIFY(seen.printed().isEmpty());
    // Before the save not one request reached the gateway the user had not seen: the
    // first it got is the summary's balance.
    QVERIFY2(unseen.printed().startsWith("request GET /getbalance.php"), unseen.printed().constData());
}

void SendSummaryTest::gatewayNote_onlyForTheReservedAddress()
{
    GatewaySimulator sim({QStringLiteral("--key"), QStringLiteral("demo")});
    // Two passes, an empty gateway and a working one: the note shows only for the empty one, and
    // neither pass may raise a message box.
    for (const QString& gateway : {QString(), urlOf(sim)}) {
        Program p({true}, plainSettings(gateway));
        bool shown = false;
        QString note;
        p.whileMailing([&] {
            shown = controlOf<QLabel>(p.form, "gatewayNote")->isVisible();
            note = controlOf<QLabel>(p.form, "gatewayNote")->text();
        });
        QCOMPARE(shown, gateway.isEmpty());
        if (gateway.isEmpty()) {
            QVERIFY(note.startsWith(QStringLiteral("Шлюз не задан")));
            QVERIFY(note.contains(QStringLiteral("Gateway=")));
        }
        QVERIFY(p.fake.messages.isEmpty());
    }
}

void SendSummaryTest::summary_countsAndCancelDefault()
{
    GatewaySimulator sim({QStringLiteral("--key"), QStringLiteral("demo")});
    // Five contacts with three ticked, so the unticked two must not be counted or sent to.
    Program p({true, false, true, true, false}, plainSettings(urlOf(sim)));
    // 200 Latin characters: two SMS for each of the three ticked contacts.
    const QString text(200, QLatin1Char('a'));
    int summaries = 0;
    // The first summary is cancelled and the second accepted, so one test covers both a cancel
    // that leaves the form open with nothing sent and a full run.
    p.fake.answerFor = [&](const FakeUi::Message& m) -> std::optional<QMessageBox::StandardButton> {
        if (!isSummary(m))
            return std::nullopt;
        return ++summaries == 1 ? QMessageBox::Cancel : QMessageBox::Ok;
    };
    bool openAfterCancel = false;
    p.whileMailing(
        [&] {
            p.form->startClick();
            // Checked between the two clicks: after Cancel the form still shows and the simulator
            // has received no message.
            openAfterCancel = p.form->isVisible() && sim.messages().isEmpty();
            p.form->startClick();
        },
        text);

    QVERIFY(openAfterCancel);
    const QList<FakeUi::Message> shown = p.summaries();
    QCOMPARE(shown.size(), 2);
    const FakeUi::Message& m = shown[0];
    // Cancel is the default, so pressing Enter on the summary does not start a run. The counts
    // trace as 3 ticked recipients × 2 SMS each = 6.
    QCOMPARE(m.defaultButton, QMessageBox::Cancel);
    QCOMPARE(m.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(m.buttonTexts.value(QMessageBox::Cancel), QStringLiteral("Отмена"));
    QVERIFY2(m.text.contains(QStringLiteral("Получателей: 3\n")), qPrintable(m.text));
    QVERIFY(m.text.contains(QStringLiteral("SMS на контакт: 2\n")));
    QVERIFY(m.text.contains(QStringLiteral("Всего SMS: 6\n")));
    // The balance shown is the one the simulator reports, and with it no «Внимание» line is
    // expected.
    QVERIFY(m.text.contains(QStringLiteral("Баланс: 1000.00")));
    QVERIFY(!m.text.contains(QStringLiteral("Внимание")));

    // Only the accepted run sent anything; the simulator records one entry per recipient, so 3
    // here, not the 6 SMS.
    QCOMPARE(sim.messages().size(), 3);
    // The final message names the run's report.
    QCOMPARE(p.reports().size(), 1);
    QVERIFY2(p.fake.lastText().contains(p.reports()[0]), qPrintable(p.fake.lastText()));
}

void SendSummaryTest::summary_balanceThatNeverComes_isUnknown()
{
    // A gateway that takes the balance request and never answers it.
    LoopbackPeer silent([](LoopbackPeer& peer, int, int) {
        while (!peer.stopping())
            QThread::msleep(20);
        return false;
    });
    Program p({true}, plainSettings(QStringLiteral("http://127.0.0.1:%1").arg(silent.port())));
    p.fake.answerFor = [](const FakeUi::Message& m) {
        return isSummary(m) ? std::optional(QMessageBox::Cancel) : std::nullopt;
    };
    p.whileMailing([&] { p.form->startClick(); });
    const QList<FakeUi::Message> shown = p.summaries();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("Баланс: неизвестен")), qPrintable(shown[0].text));
    QCOMPARE(silent.requests().size(), 1);
    QVERIFY(silent.requests()[0].startsWith("GET /getbalance.php"));
}

void SendSummaryTest::summaryCancel_keepsRepeatOffer()
{
    // Started with --refuse-every 2, so with two contacts one send is refused and a repeat to it
    // is offered.
    GatewaySimulator sim(
        {QStringLiteral("--key"), QStringLiteral("demo"), QStringLiteral("--refuse-every"), QStringLiteral("2")});
    Program p({true, true}, plainSettings(urlOf(sim)));
    // The first summary starts the run, the repeat's is cancelled.
    int summaries = 0;
    p.fake.answerFor = [&](const FakeUi::Message& m) -> std::optional<QMessageBox::StandardButton> {
        if (!isSummary(m))
            return std::nullopt;
        return ++summaries == 1 ? QMessageBox::Ok : QMessageBox::Cancel;
    };
    // Yes to the repeat offer brings a second summary for the one refused contact, which is
    // cancelled, so the simulator keeps only the first run's accepted message.
    p.fake.answers.enqueue(QMessageBox::Yes);  // send again to the one refused
    p.whileMailing([&] { p.form->startClick(); });
    QCOMPARE(summaries, 2);
    // left(16) is "Получателей: 1" (14 chars), the newline and "S": the next line starts straight
    // away with the SMS count, with no note about repeats.
    QCOMPARE(p.summaries()[1].text.left(16), QStringLiteral("Получателей: 1\nS"));
    QCOMPARE(sim.messages().size(), 1);

    // The offer stays: the next opening asks again.
    p.fake.messages.clear();
    // Ignore stands for «Позже»; the reopening asks again, so the cancelled repeat left the offer
    // pending.
    p.fake.answers.enqueue(QMessageBox::Ignore);  // «Позже»
    p.main->bulkClick();
    QVERIFY(!p.fake.messages.isEmpty());
    QVERIFY2(p.fake.messages[0].text.contains(QStringLiteral("Рассылка группы \"Друзья\"")),
             qPrintable(p.fake.messages[0].text));
}

void SendSummaryTest::testSend_oneMessageGroupUntouchedReportWritten()
{
    GatewaySimulator sim({QStringLiteral("--key"), QStringLiteral("demo")});
    Program p({true, true}, plainSettings(urlOf(sim)));
    // The group file and the first row's status are taken before the send to prove a test send
    // changes neither.
    const QByteArray group = p.folder.readGroup(QStringLiteral("Друзья"));
    const QString status0 = p.main->contactPane()->BaseModel->statusText(0);
    QString statusDuring;
    p.whileMailing([&] {
        // Typed with spaces around it; the simulator must get the trimmed number, and Settings.ini
        // keeps the trimmed form too.
        controlOf<QLineEdit>(p.form, "testPhone")->setText(QStringLiteral(" +79990000001 "));
        p.form->testSendClick();
        statusDuring = p.main->contactPane()->BaseModel->statusText(0);
    });

    const QStringList messages = sim.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("message recipient=+79990000001 sender=Shop")),
             qPrintable(messages[0]));
    QCOMPARE(p.folder.readGroup(QStringLiteral("Друзья")), group);
    QCOMPARE(statusDuring, status0);

    // The question came first, No its default; then the gateway's answer and the report.
    QCOMPARE(p.fake.messages.size(), 2);
    QCOMPARE(p.fake.messages[0].defaultButton, QMessageBox::No);
    QVERIFY(p.fake.messages[0].text.contains(QStringLiteral("+79990000001")));
    const QString told = p.fake.messages[1].text;
    QVERIFY2(told.contains(QStringLiteral("Ответ шлюза: Сообщение успешно отправлено")), qPrintable(told));
    QCOMPARE(p.reports().size(), 1);
    QVERIFY(told.contains(p.reports()[0]));
    const QString report = QString::fromUtf8(p.folder.read(QStringLiteral("Reports/") + p.reports()[0]));
    QVERIFY(report.contains(QStringLiteral("+79990000001")));
    QVERIFY(report.contains(QStringLiteral("Отправлено")));

    // The number is remembered for the next opening; nothing is offered for a test send.
    QVERIFY(p.folder.read(QStringLiteral("Settings.ini")).contains("TestPhone=+79990000001"));
    // Reopening reads Settings.ini again: the test phone is filled in, and no repeat is offered
    // because a test send leaves nothing refused.
    p.open();
    p.fake.messages.clear();
    QString filled;
    p.whileMailing([&] { filled = controlOf<QLineEdit>(p.form, "testPhone")->text(); });
    QCOMPARE(filled, QStringLiteral("+79990000001"));
    QVERIFY(p.fake.messages.isEmpty());
}

void SendSummaryTest::reportsFolder_openedThroughShell()
{
    // No gateway is needed, since the button only opens the folder; fake.urls holds the single URL
    // handed to the desktop shell, and the folder must exist after the click.
    Program p({true}, plainSettings(QString()));
    p.whileMailing([&] { controlOf<QPushButton>(p.form, "reportsFolder")->click(); });
    QCOMPARE(p.fake.urls, QList<QUrl>{QUrl::fromLocalFile(p.folder.path() + QStringLiteral("Reports/"))});
    QVERIFY(QFileInfo(p.folder.path() + QStringLiteral("Reports")).isDir());
}

// A gateway that refuses the key: the summary says so, «Начать» asks once more with No
// by default, and a run started all the same ends on the third refusal, naming it; each
// refused row shows the gateway's answer.
void SendSummaryTest::refusedBalance_asksAgainAndTheRefusalEndsTheRun()
{
    // The simulator expects key "other" while Settings.ini holds "demo", so the gateway refuses
    // every request as a wrong key.
    GatewaySimulator sim({QStringLiteral("--key"), QStringLiteral("other"), QStringLiteral("--log-requests")});
    Program p({true, true, true, true, true, true}, plainSettings(urlOf(sim)));
    const auto isAgain = [](const FakeUi::Message& m) { return m.text.contains(QStringLiteral("Всё равно начать?")); };
    QList<FakeUi::Message> again;
    // Summaries get Ok and the repeat offer No; the first «Всё равно начать?» gets its own
    // default, the second Yes.
    p.fake.answerFor = [&](const FakeUi::Message& m) -> std::optional<QMessageBox::StandardButton> {
        if (isSummary(m))
            return QMessageBox::Ok;
        if (m.text.contains(QStringLiteral("Отправить то же сообщение ещё раз")))
            return QMessageBox::No;  // no repeat of the refused
        if (!isAgain(m))
            return std::nullopt;
        again.append(m);
        return again.size() == 1 ? m.defaultButton : QMessageBox::Yes;
    };
    int sendsAfterNo = -1;
    p.whileMailing([&] {
        p.form->startClick();
        // Counted between the two starts: the first start, answered with the default No, must
        // leave zero send requests.
        sendsAfterNo = int(sim.printed().count("send_mobile"));
        p.form->startClick();
    });

    QCOMPARE(p.summaries().size(), 2);
    QVERIFY2(p.summaries()[0].text.contains(QStringLiteral("Баланс: неизвестен, шлюз отказал: Ошибка: неверный ключ")),
             qPrintable(p.summaries()[0].text));
    QCOMPARE(again.size(), 2);
    QCOMPARE(again[0].defaultButton, QMessageBox::No);
    QVERIFY2(again[0].text.startsWith(QStringLiteral("Шлюз ответил ошибкой")), qPrintable(again[0].text));
    QCOMPARE(sendsAfterNo, 0);
    const bool named = std::any_of(p.fake.messages.cbegin(), p.fake.messages.cend(), [](const FakeUi::Message& m) {
        return m.text.startsWith(QStringLiteral("Шлюз отклоняет запросы: неверный ключ."));
    });
    QVERIFY2(named, qPrintable(p.fake.lastText()));
    // The run ends after kRefusalsAtStart refused sends even though six contacts are ticked, and
    // each of those rows carries the gateway's answer as its tooltip.
    QCOMPARE(sim.printed().count("send_mobile"), MailingRun::kRefusalsAtStart);
    for (int row = 0; row < MailingRun::kRefusalsAtStart; ++row) {
        const QModelIndex status = p.main->contactPane()->BaseModel->index(row, ContactListModel::StatusColumn);
        QCOMPARE(status.data(Qt::ToolTipRole).toString(), QStringLiteral("Ошибка: неверный ключ"));
    }
}

// A number written twice is counted and sent once: the size line, the summary and the
// row of the repeat say so.
void SendSummaryTest::repeatedNumber_leftOutOfSizeLineSummaryAndRun()
{
    GatewaySimulator sim({QStringLiteral("--key"), QStringLiteral("demo")});
    // No ticks are given because the group is written by hand next: the first two rows are one
    // number in two spellings and the fourth is unticked, so 3 are ticked and 2 numbers differ.
    Program p({}, plainSettings(urlOf(sim)));
    QByteArray ini;
    const QList<QByteArray> phones{"79001000000", "8 900 100-00-00", "79001000002", "79001000003"};
    for (int i = 0; i < phones.size(); ++i)
        ini += "[" + QByteArray::number(i + 1) + "]\r\nTelefon=" + phones[i]
            + "\r\nFio=\r\nChecked=" + (i < 3 ? "1" : "0") + "\r\n";
    p.folder.writeGroup(QStringLiteral("Друзья"), ini);
    p.open();
    p.fake.answerFor = [&](const FakeUi::Message& m) -> std::optional<QMessageBox::StandardButton> {
        return isSummary(m) ? std::optional(QMessageBox::Ok) : std::nullopt;
    };
    QString sizeLine;
    p.whileMailing([&] {
        sizeLine = controlOf<QLabel>(p.form, "smsSizeLabel")->text();
        p.form->startClick();
    });

    // "Привет" fits one SMS, so the size line traces as 2 distinct recipients × 1 = 2.
    QVERIFY2(sizeLine.endsWith(QStringLiteral("всего SMS: 2")), qPrintable(sizeLine));
    QCOMPARE(p.summaries().size(), 1);
    QVERIFY2(
        p.summaries()[0].text.startsWith(QStringLiteral("Получателей: 2 (отмечено 3, не войдут повторы номеров: 1)\n")),
        qPrintable(p.summaries()[0].text));
    QTRY_COMPARE(sim.messages().size(), 2);
    // Row index 1 is the second contact, the repeat; its tooltip names the first row as "строки
    // 1", counting from one.
    const QModelIndex repeat = p.main->contactPane()->BaseModel->index(1, ContactListModel::StatusColumn);
    QCOMPARE(repeat.data().toString(), QStringLiteral("Повтор номера"));
    QCOMPARE(repeat.data(Qt::ToolTipRole).toString(), QStringLiteral("повтор строки 1"));
    QCOMPARE(p.main->contactPane()->BaseModel->statusIcon(1), ContactListModel::kIconDuplicate);
}

QTEST_MAIN(SendSummaryTest)
#include "sendsummary_test.moc"
