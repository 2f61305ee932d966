// The mailing dialog's size line for a text that greets each contact by name: counted for
// the longest name among the ticked contacts and marked so; the contacts looked through
// once per opening, not at each keystroke, and not at all for a text without placeholders.
#include "mailing/gui/smssizelabel.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

class GreetingSizeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineCountsTheLongestName();
};

void GreetingSizeTest::lineCountsTheLongestName()
{
    QWidget window;
    auto* text = new QPlainTextEdit(&window);
    auto* translit = new QCheckBox(&window);
    SmsSizeLabel label(&window, QRect(0, 0, 352, 16), text, translit, [] { return qsizetype(3); });
    int asked = 0;
    label.setSample([&asked] {
        ++asked;
        return placeholders::Sample{QString(20, QLatin1Char('b')), QStringLiteral("79001000000")};
    });

    text->setPlainText(QStringLiteral("Hello"));
    QCOMPARE(label.text(), QStringLiteral("Символов: 5 · SMS на контакт: 1 · всего SMS: 3"));
    QCOMPARE(asked, 0);

    // 145 + 20 characters: two SMS for the longest name.
    text->setPlainText(QString(145, QLatin1Char('a')) + QStringLiteral("{ФИО}"));
    QCOMPARE(label.text(), QStringLiteral("Символов: 165 · SMS на контакт: 2 (для самого длинного ФИО)"));
    text->setPlainText(QStringLiteral("Hi {фио}"));
    translit->setChecked(true);
    QCOMPARE(label.text(), QStringLiteral("Символов: 23 · SMS на контакт: 1 (для самого длинного ФИО)"));
    QVERIFY(label.toolTip().contains(QStringLiteral("сводка")));
    QCOMPARE(asked, 1);

    label.refresh();  // the dialog opens again: the contacts may have changed
    QCOMPARE(asked, 2);
    text->setPlainText(QStringLiteral("{Телефон}"));
    QCOMPARE(label.text(), QStringLiteral("Символов: 11 · SMS на контакт: 1 (для самого длинного номера)"));
    QCOMPARE(asked, 2);
}

QTEST_MAIN(GreetingSizeTest)
#include "greetingsize_test.moc"
