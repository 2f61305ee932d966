// Texts from outside (gateway answers, file names, contact values, the system's reasons)
// reach the screen through labels and message boxes: both show them as plain text.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "tests/support/fakeui.h"
#include "tests/support/programfolder.h"
#include "widgets/uiseam.h"

#include <QLabel>
#include <QTest>

class PlainTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyLabelOfEveryWindow_isPlainText();
    void messageBox_showsMarkupLiterally();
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
    const auto box = ui::makeMessageBox(nullptr, QMessageBox::Critical, ui::kTitle, text, QMessageBox::Ok);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    const auto* shown = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(shown);
    QCOMPARE(shown->text(), text);
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    QCOMPARE(box->windowTitle(), QStringLiteral("Лунопочта"));
}

QTEST_MAIN(PlainTextTest)
#include "plaintext_test.moc"
