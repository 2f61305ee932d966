// The mailing dialog with reports: the final message that offers the repeat, a report
// that can't be written, and the question that continues a run the program did not see
// to its end.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/gui/smssizelabel.h"
#include "mailing/runjournal.h"
#include "settings/programsettings.h"
#include "tests/support/fakeui.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/mailingprogram.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"
#include "tests/support/runrows.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The group «Друзья» of these ticks, the simulator, and once opened the main window and the
// mailing dialog, reaching the simulator as a proxy.
struct Program : MailingProgram {
    Program(const QList<bool>& ticks, const QStringList& options = {})
        : MailingProgram(ticks)
        , sim(options)
    {}

    void open()
    {
        MailingProgram::open();
        windows->settings().setGatewayKey(QStringLiteral("demo"));
        windows->settings().setProxy(ProxySettings{QStringLiteral("127.0.0.1"), sim.port(), {}, {}});
    }

    // Opens the mailing; with a sender, types the fields and presses start, else lets the
    // dialog's own loop run (a continued run starts by itself) until it closes.
    void mailing(const QString& sender = {}, const QString& text = {})
    {
        fake.onDialog = [&](QDialog*) {
            shownSizeLine = controlOf<QLabel>(form, "smsSizeLabel")->text();
            if (sender.isEmpty()) {
                QTimer::singleShot(0, form, [this] {
                    if (!form->inRun())
                        form->close();
                });
                return form->exec();
            }
            controlOf<QLineEdit>(form, "from")->setText(sender);
            controlOf<QPlainTextEdit>(form, "TEXT")->setPlainText(text);
            form->startClick();
            return 0;
        };
        windows->main()->bulkClick();
        dropSummaries();
    }

    QStringList reports() const
    {
        return QDir(folder.path() + QStringLiteral("Reports")).entryList({QStringLiteral("*.csv")}, QDir::Files);
    }

    GatewaySimulator sim;
    QString shownSizeLine;  // the size line as the dialog showed
};

QByteArray journalOf(const QList<QPair<int, QString>>& contacts, const QByteArray& lines)
{
    QByteArray text =
        R"({"journal":1,"group":"Друзья","sender":"Lena","text":"Line one\r\nline two",)"
        R"("flash":true,"translit":false,"start":"2026-12-17T14:05:09","report":"2026-12-17 14-05-09 Друзья.csv"})"
        "\n{\"contacts\":[";
    for (const auto& [row, phone] : contacts)
        text += "[" + QByteArray::number(row) + ",\"" + phone.toLatin1() + "\"],";
    text.chop(1);
    return text + "]}\n" + lines;
}

}  // namespace

class MailingReportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusals_finalMessageOffersRepeat_toRefusedAlone();
    void reportNotWritable_nothingSent_messageSaysWhy();
    void unfinishedRun_askedOnOpening_data();
    void unfinishedRun_askedOnOpening();
    void repeatQuestion_laterAsksAgainAtNextOpening();
};

void MailingReportTest::refusals_finalMessageOffersRepeat_toRefusedAlone()
{
    Program p({true, true, false, true, true}, {"--refuse-every", "2"});
    QVERIFY(p.sim.port() > 0);
    p.open();
    p.fake.answers.enqueue(QMessageBox::Yes);
    p.fake.answers.enqueue(QMessageBox::No);

    p.mailing(QStringLiteral("Shop"), QStringLiteral("Hello"));

    // Rows 1 and 4 refused; the repeat sends to them alone, and 4 is refused again.
    QCOMPARE(p.fake.texts(),
             (QStringList{
                 QStringLiteral("Рассылка завершена с ошибками. Отправлено: 2, ошибок: 2, без ответа: 0.\n"
                                "Чаще всего шлюз отвечал: сообщение отклонено оператором (2).\n\n"
                                "Отправить то же сообщение ещё раз только контактам с ошибкой, не отправленным или не "
                                "обработанным (2)?"),
                 QStringLiteral("Рассылка завершена с ошибками. Отправлено: 1, ошибок: 1, без ответа: 0.\n"
                                "Чаще всего шлюз отвечал: сообщение отклонено оператором (1).\n\n"
                                "Отправить то же сообщение ещё раз только контактам с ошибкой, не отправленным или не "
                                "обработанным (1)?")}));
    QCOMPARE(p.fake.messages[0].icon, QMessageBox::Question);
    QTRY_COMPARE(p.sim.messages().size(), 3);
    QStringList recipients;
    for (const QString& line : p.sim.messages())
        recipients.append(line.section(QLatin1Char(' '), 1, 1));
    QCOMPARE(recipients,
             (QStringList{"recipient=" + phoneOf(0), "recipient=" + phoneOf(3), "recipient=" + phoneOf(1)}));
    QCOMPARE(p.reports().size(), 2);
    // Each judged contact with its name, the gateway's answer, the type and parts it got.
    QByteArray both;
    for (const QString& name : p.reports())
        both += p.folder.read(QStringLiteral("Reports/") + name);
    const QString refused =
        QStringLiteral(";2;%1;Контакт 2;Ошибка;Ошибка: сообщение отклонено оператором;Латиница;1\r\n").arg(phoneOf(1));
    QCOMPARE(QString::fromUtf8(both).count(refused), 1);
    QCOMPARE(QString::fromUtf8(both).count(QStringLiteral(";4;%1;Контакт 4;Отправлено;").arg(phoneOf(3))), 1);
    QVERIFY(!p.form->isVisible());
    QVERIFY(!p.form->inRun());
}

void MailingReportTest::reportNotWritable_nothingSent_messageSaysWhy()
{
    Program p({true, true});
    QVERIFY(p.sim.port() > 0);
    p.folder.write(QStringLiteral("Reports"), "a file where the folder should be");
    p.open();

    p.mailing(QStringLiteral("Shop"), QStringLiteral("Hello"));

    // Nothing is sent without its record, and no repeat is offered that would fail alike.
    QCOMPARE(p.fake.messages.size(), 1);
    QCOMPARE(p.fake.messages[0].icon, QMessageBox::Warning);
    QVERIFY2(p.fake.lastText().startsWith(
                 QStringLiteral("Рассылка прервана: без записи в отчёт и журнал ничего не отправляется.\n"
                                "Отправлено: 0, ошибок: 0, без ответа: 0, не отправлено: 1, не обработано: 1.\n\n"
                                "Отчёт о рассылке не записан: не удаётся создать файл \"%1Reports/")
                     .arg(p.folder.path())),
             qPrintable(p.fake.lastText()));
    QVERIFY2(
        p.fake.lastText().contains(
            QStringLiteral("\nЖурнал рассылки не записан: не удаётся создать файл \"%1Reports/").arg(p.folder.path())),
        qPrintable(p.fake.lastText()));
    QVERIFY(p.fake.lastText().endsWith(QStringLiteral("Это не папка.")));
    QCOMPARE(p.windows->main()->contactPane()->BaseModel->statusText(0), QStringLiteral("Не отправлено"));
    QCOMPARE(p.windows->main()->contactPane()->BaseModel->statusText(1), QStringLiteral("Не обработано"));
    QVERIFY(p.sim.messages().isEmpty());
}

void MailingReportTest::unfinishedRun_askedOnOpening_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("firstMessage");  // @REPORTS@: the reports folder
    QTest::addColumn<QStringList>("sentTo");
    QTest::addColumn<int>("reports");

    // Row 0 sent, row 1 in doubt; rows 2 and 3 not reached, and row 3 unticked since.
    const QByteArray contacts4 = "{\"send\":0}\n{\"verdict\":0,\"outcome\":\"sent\"}\n{\"send\":1}\n";
    const QList<QPair<int, QString>> run{{0, phoneOf(0)}, {1, phoneOf(1)}, {2, phoneOf(2)}, {3, phoneOf(3)}};
    const QString question =
        QStringLiteral(
            "Рассылка группы \"Друзья\", начатая 17.12.2026 14:05:09, не была завершена.\nОтправитель: Lena\n"
            "Текст: Line one\nline two\n\nПродолжить её: отправить то же сообщение контактам с ошибкой, не "
            "отправленным или не "
            "обработанным (1)?\nКонтакты без ответа (1) не войдут: сообщение могло до них дойти, и второй раз его "
            "никто не получит.\nБез ответа: %1 (Контакт 2). Весь список — в отчёте \"@REPORTS@"
            "2026-12-17 14-05-09 Друзья.csv\".\nКонтакты, с которых снят выбор (1), не войдут.\n\n"
            "«Позже»: рассылка сейчас не откроется, а вопрос придёт снова.")
            .arg(phoneOf(1));
    // The report of the run gets its contact in doubt whatever the answer: two reports
    // when the run goes on.
    QTest::newRow("continued") << journalOf(run, contacts4) << QMessageBox::Yes << question << QStringList{phoneOf(2)}
                               << 2;
    QTest::newRow("declined") << journalOf(run, contacts4) << QMessageBox::No << question << QStringList{} << 1;
    QTest::newRow("later") << journalOf(run, contacts4) << QMessageBox::Ignore << question << QStringList{} << 1;
    // Also when the run can't be continued, its contact in doubt goes into its report.
    QTest::newRow("contacts changed")
        << journalOf({{0, phoneOf(0)}, {1, phoneOf(1)}, {2, QStringLiteral("79990000000")}}, "{\"send\":1}\n")
        << QMessageBox::Yes
        << QStringLiteral(
               "Рассылка группы \"Друзья\", начатая 17.12.2026 14:05:09, не была завершена, и продолжить "
               "её нельзя: контакты группы изменились (в строке 3 теперь номер %1, а в рассылке был "
               "79990000000). Больше она предлагаться не будет.\nБез ответа: %2 (Контакт 2). Весь список — "
               "в отчёте \"@REPORTS@2026-12-17 14-05-09 Друзья.csv\".")
               .arg(phoneOf(2), phoneOf(1))
        << QStringList{} << 1;
}

void MailingReportTest::unfinishedRun_askedOnOpening()
{
    QFETCH(QByteArray, journal);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, firstMessage);
    QFETCH(QStringList, sentTo);
    QFETCH(int, reports);

    Program p({true, true, true, false});
    QVERIFY(p.sim.port() > 0);
    p.folder.write(QStringLiteral("Reports/2026-12-17 14-05-09 Друзья.journal"), journal);
    p.open();
    p.fake.answers.enqueue(answer);
    p.fake.answers.enqueue(answer);

    p.mailing();

    QVERIFY(!p.fake.messages.isEmpty());
    QCOMPARE(p.fake.messages[0].text,
             QString(firstMessage).replace(QStringLiteral("@REPORTS@"), p.folder.path() + QStringLiteral("Reports/")));
    if (p.fake.messages[0].icon == QMessageBox::Question) {
        // «Позже» is what Enter presses.
        QCOMPARE(p.fake.messages[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore);
        QCOMPARE(p.fake.messages[0].defaultButton, QMessageBox::Ignore);
        QCOMPARE(p.fake.messages[0].buttonTexts.value(QMessageBox::Ignore), QStringLiteral("Позже"));
    }
    // Later: the dialog does not open.
    QCOMPARE(p.fake.dialogs.isEmpty(), answer == QMessageBox::Ignore);
    if (!sentTo.isEmpty()) {
        // With the sender, text and boxes the run had, to its contacts left that are
        // ticked now; the size line counts them alone.
        QCOMPARE(p.shownSizeLine, QStringLiteral("Символов: 18 · SMS на контакт: 1 · всего SMS: 1"));
        QCOMPARE(p.fake.lastText(), QStringLiteral("Рассылка успешно завершена !"));
        QCOMPARE(controlOf<QLineEdit>(p.form, "from")->text(), QStringLiteral("Lena"));
        QCOMPARE(controlOf<QPlainTextEdit>(p.form, "TEXT")->toPlainText(), QStringLiteral("Line one\nline two"));
        QVERIFY(controlOf<QCheckBox>(p.form, "FlashSMS")->isChecked());
    } else {
        QCOMPARE(p.fake.messages.size(), 1);
    }
    QCOMPARE(p.reports().size(), reports);
    QTRY_COMPARE(p.sim.messages().size(), sentTo.size());
    for (int i = 0; i < sentTo.size(); ++i) {
        QCOMPARE(p.sim.messages()[i],
                 QStringLiteral("message recipient=%1 sender=Lena type=3 text=Line one\\r\\nline two").arg(sentTo[i]));
    }

    // Only «Позже» brings the question again; the report gets its lines once.
    const qsizetype before = p.fake.messages.size();
    p.mailing();
    QCOMPARE(p.fake.messages.size(), before + (answer == QMessageBox::Ignore ? 1 : 0));
    if (answer == QMessageBox::Ignore)
        QCOMPARE(p.fake.messages.last().text, p.fake.messages.first().text);
    QCOMPARE(p.reports().size(), reports);
    QByteArray all;
    for (const QString& name : p.reports())
        all += p.folder.read(QStringLiteral("Reports/") + name);
    QCOMPARE(all.count(QStringLiteral(";%1;Контакт 2;Без ответа;").arg(phoneOf(1)).toUtf8()), reports > 0 ? 1 : 0);
}

// The question at the end of a run keeps its offer with «Позже», its default: the next
// opening asks it again and opens no dialog until it is answered.
void MailingReportTest::repeatQuestion_laterAsksAgainAtNextOpening()
{
    Program p({true, true, true}, {"--refuse-every", "2"});
    QVERIFY(p.sim.port() > 0);
    p.open();
    for (const auto answer : {QMessageBox::Ignore, QMessageBox::Ignore, QMessageBox::No})
        p.fake.answers.enqueue(answer);

    p.mailing(QStringLiteral("Shop"), QStringLiteral("Hello"));
    QCOMPARE(p.fake.messages.size(), 1);
    QCOMPARE(p.fake.messages[0].defaultButton, QMessageBox::Ignore);
    QCOMPARE(p.fake.messages[0].buttonTexts.value(QMessageBox::Ignore), QStringLiteral("Позже"));
    QVERIFY(!p.form->isVisible());

    p.fake.dialogs.clear();
    p.mailing();
    QCOMPARE(p.fake.messages.size(), 2);
    QVERIFY(p.fake.messages[1].text.contains(QStringLiteral(
        "закончилась, а на вопрос о повторе ответа не было.\nОтправитель: Shop\nТекст: Hello\n\n"
        "Отправить то же сообщение ещё раз только контактам с ошибкой, не отправленным или не обработанным (1)?")));
    QVERIFY(p.fake.dialogs.isEmpty());

    // «Нет» ends it: the dialog opens, and the question is not asked again.
    p.mailing();
    QCOMPARE(p.fake.messages.size(), 3);
    QCOMPARE(p.fake.dialogs.size(), 1);
    p.mailing();
    QCOMPARE(p.fake.messages.size(), 3);
    QCOMPARE(p.sim.messages().size(), 2);
}

QTEST_MAIN(MailingReportTest)
#include "mailingreport_test.moc"
