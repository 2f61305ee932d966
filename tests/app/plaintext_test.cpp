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
#include <QTest>

class PlainTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyLabelOfEveryWindow_isPlainText();
    void messageBox_showsMarkupLiterally();
    void question_entersTheDefaultButtonAndNamedTexts();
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
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ignore));
    QCOMPARE(box->button(QMessageBox::Ignore)->text(), QStringLiteral("Позже"));

    FakeUi fake;
    QVERIFY(ui::askYesNo(nullptr, QStringLiteral("Удалить?")));  // the stand-in answers Yes
    QCOMPARE(fake.messages.last().defaultButton, QMessageBox::No);
}

QTEST_MAIN(PlainTextTest)
#include "plaintext_test.moc"
