// Texts from outside (gateway answers, file names, contact values, the system's reasons)
// reach the screen through labels and message boxes: both show them as plain text.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "tests/support/fakeui.h"
#include "tests/support/programfolder.h"
#include "widgets/uiseam.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

class PlainTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyLabelOfEveryWindow_isPlainText();
    void messageBox_showsMarkupLiterally();
    void question_entersTheDefaultButtonAndNamedTexts();
    void messageBox_longUnbrokenText_wrapsWithinTheScreen();
};

void PlainTextTest::everyLabelOfEveryWindow_isPlainText()
{
    ProgramFolder folder;
    FakeUi fake;
    ProgramWindows windows(folder.path());

    // The dialogs are the main window's children.
    const QList<QLabel*> labels = windows.main()->findChildren<QLabel*>();
    QVERIFY(labels.size() > 20);
    for (const QLabel* label : labels) {
        if (!label->pixmap().isNull())
            continue;  // a picture
        QVERIFY2(label->textFormat() == Qt::PlainText,
                 qPrintable(label->window()->objectName() + QLatin1Char('/') + label->objectName() + QLatin1Char(' ')
                            + label->text()));
    }
}

void PlainTextTest::messageBox_showsMarkupLiterally()
{
    const QString text =
        QStringLiteral("Не удаётся открыть файл \"<b>список</b> &amp; <img src=x>.csv\". Отказано в доступе");
    const auto box = ui::makeMessageBox(nullptr, QMessageBox::Critical, ui::kTitle, text,
                                        {QMessageBox::Ok, QMessageBox::NoButton, {}});
    QCOMPARE(box->textFormat(), Qt::PlainText);
    const auto* shown = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(shown);
    QCOMPARE(shown->text(), text);
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    QCOMPARE(box->windowTitle(), QStringLiteral("Лунопочта"));
}

// Enter on a question just shown presses its default button: the seam's questions make
// No the default, and a button may be given a text of its own.
void PlainTextTest::question_entersTheDefaultButtonAndNamedTexts()
{
    const auto box = ui::makeMessageBox(nullptr, QMessageBox::Question, ui::kTitle, QStringLiteral("Удалить?"),
                                        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore,
                                         QMessageBox::Ignore,
                                         {{QMessageBox::Ignore, QStringLiteral("Позже")}}});
    QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Ignore));
    QCOMPARE(box->button(QMessageBox::Ignore)->text(), QStringLiteral("Позже"));

    FakeUi fake;
    QVERIFY(ui::askYesNo(nullptr, QStringLiteral("Удалить?")));  // the stand-in answers Yes
    QCOMPARE(fake.messages.last().defaultButton, QMessageBox::No);
}

// A report's path with a group named by 120 «Д» holds a run of 150 characters without a
// blank: the box wraps it and stays within the screen.
void PlainTextTest::messageBox_longUnbrokenText_wrapsWithinTheScreen()
{
    const QString text = QStringLiteral(
                             "Отчёт о рассылке не записан: не удаётся создать файл \"/home/user/Reports/"
                             "2026-12-17 14-05-09 %1😀.csv\". Нет места на устройстве.")
                             .arg(QStringLiteral("Д").repeated(120));
    const auto box = ui::makeMessageBox(nullptr, QMessageBox::Warning, ui::kTitle, text,
                                        {QMessageBox::Ok, QMessageBox::NoButton, {}});
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(screen.contains(box->frameGeometry()) && box->frameGeometry().width() <= screen.width() * 2 / 3,
             qPrintable(QStringLiteral("%1 of %2").arg(box->frameGeometry().width()).arg(screen.width())));
    // Nothing was added to break it: what is shown, read aloud and copied is the text
    // itself, the path with it.
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    auto* shown = box->findChild<QTextEdit*>(QStringLiteral("messageText"));
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->toPlainText(), text);
    QCOMPARE(shown->accessibleName(), text);
    QVERIFY(shown->width() < screen.width() * 2 / 3);
    QVERIFY(shown->geometry().bottom() < box->height());
    shown->selectAll();
    QCOMPARE(shown->textCursor().selectedText(), text);
}

QTEST_MAIN(PlainTextTest)
#include "plaintext_test.moc"
