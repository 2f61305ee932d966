// Greeting by name in the running program: an unknown placeholder stops the start and
// is named; the size line counts the longest name; the summary gives the exact total and
// the contacts without a name; each contact gets its own text.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/codepage.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/gui/smssizelabel.h"
#include "tests/support/fakeui.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

namespace {

// Runs the mailing dialog from the main window against a gateway simulator, with three ticked
// contacts whose names are short, empty and long. While the dialog is open, a text with the
// unknown {Имя} placeholder must be stopped with a warning first. Then a {ФИО} text is set, the
// size line and its fit are recorded, and start is pressed again. The fake UI confirms the
// summary, so the run sends one text per contact, which is checked against the simulator's log.
bool isSummary(const FakeUi::Message& m) { return m.buttonTexts.value(QMessageBox::Ok) == QStringLiteral("Начать"); }

// 10 + 1 + 14 + 1 + 19 = 45 characters, the longest of the three names, so it alone decides the
// size line's count.
const QString kLongName = QStringLiteral("Константин Константинович Константинопольский");

}  // namespace

class GreetingWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void greetingRun();
};

void GreetingWindowTest::greetingRun()
{
    GatewaySimulator sim({QStringLiteral("--key"), QStringLiteral("demo")});
    QVERIFY(sim.port() > 0);
    FakeUi fake;
    ProgramFolder folder;
    // The empty name counts as "Без ФИО: 1" and leaves only the tail, 38 characters, in that
    // contact's text.
    const QStringList names{QStringLiteral("Анна"), QString(), kLongName};
    QByteArray ini;
    for (int i = 0; i < names.size(); ++i) {
        // Each phone ends in the row index, so row i is 7900100000i, as the last loop expects.
        ini += "[" + QByteArray::number(i + 1) + "]\r\nTelefon=7900100000" + QByteArray::number(i)
            + "\r\nFio=" + codepage::fromUnicode(names[i]) + "\r\nChecked=1\r\n";
    }
    folder.writeGroup(QStringLiteral("Друзья"), ini);
    folder.write(
        QStringLiteral("Settings.ini"),
        QStringLiteral("[Settings]\r\nKey=demo\r\nGateway=http://127.0.0.1:%1\r\n").arg(sim.port()).toLatin1());
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    auto* form = dialogOf<MailingDialog>(main, "TForm3");
    // Only the start summary gets Ok; any other message gets no canned answer.
    fake.answerFor = [](const FakeUi::Message& m) -> std::optional<QMessageBox::StandardButton> {
        if (isSummary(m))
            return QMessageBox::Ok;
        return std::nullopt;
    };

    const QString tail = QStringLiteral(", скидка для вас! Ждём вас в магазине.");
    QString sizeLine;
    bool sizeFits = false;
    fake.onDialog = [&](QDialog* d) {
        if (d != form)
            return 0;
        controlOf<QLineEdit>(form, "from")->setText(QStringLiteral("Shop"));
        controlOf<QPlainTextEdit>(form, "TEXT")->setPlainText(QStringLiteral("Здравствуйте, {Имя}!"));
        // Must come before the valid text is set, or the unknown placeholder would never be
        // checked.
        form->startClick();  // stopped: nothing asked, nothing sent
        controlOf<QPlainTextEdit>(form, "TEXT")->setPlainText(QStringLiteral("{ФИО}") + tail);
        sizeLine = controlOf<QLabel>(form, "smsSizeLabel")->text();
        // The line fits when its preferred width does not exceed its actual width, so the longer
        // marked text is not cut off.
        sizeFits = controlOf<QLabel>(form, "smsSizeLabel")->sizeHint().width()
            <= controlOf<QLabel>(form, "smsSizeLabel")->width();
        form->startClick();
        return 0;
    };
    main->bulkClick();
    // Cleared because the lambda captures locals by reference and must not drive any later dialog.
    fake.onDialog = {};

    QVERIFY2(fake.messages.size() >= 2, qPrintable(fake.lastText()));
    QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
    QVERIFY2(fake.messages[0].text.contains(QStringLiteral("{Имя}")), qPrintable(fake.messages[0].text));
    // 45 + 38 characters of Unicode for the longest name: two SMS.
    QCOMPARE(sizeLine, QStringLiteral("Символов: 83 · SMS на контакт: 2 (для самого длинного ФИО)"));
    QVERIFY(sizeFits);
    QVERIFY(isSummary(fake.messages[1]));
    const QString summary = fake.messages[1].text;
    // Анна gives 4 + 38 = 42 and the empty name 38, one SMS each, and the long name two, so 1 + 1
    // + 2 = 4.
    QVERIFY2(summary.contains(QStringLiteral("SMS на контакт: 1–2 (у каждого свой текст)\nВсего SMS: 4")),
             qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Без ФИО: 1")), qPrintable(summary));

    // Waits for all three sends; {ФИО} becomes each contact's own name.
    QTRY_COMPARE(sim.messages().size(), 3);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(
            sim.messages()[i],
            QStringLiteral("message recipient=7900100000%1 sender=Shop type=2 text=%2%3").arg(i).arg(names[i], tail));
}

QTEST_MAIN(GreetingWindowTest)
#include "greetingwindow_test.moc"
