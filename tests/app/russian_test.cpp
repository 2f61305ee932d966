/*
 * Checks Qt's own texts and widgets once Russian translations are installed: the stock dialog
 * buttons and message box buttons, the theme stylesheet's rendering of a disabled button, and the
 * file chooser built by ui::makeFileChooser with its filters, Russian column titles and column
 * widths. initTestCase installs the translations before any test, so every test sees them. The
 * theme test sets the stylesheet for the whole application and clears it at its end, so later
 * tests draw with the default look.
 */
#include "widgets/translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "widgets/uiseam.h"

// Qt's stock texts in Russian, and a theme that shows a disabled button as disabled.
class RussianTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failed install fails initTestCase, and QTest then runs none of the tests.
    void initTestCase() { QVERIFY(installRussianTranslations()); }

    void stockButtons_areRussian_data();
    void stockButtons_areRussian();
    void themedButton_looksDifferentWhenDisabled();
    void fileChooser_csvFirstRussianAndColumnsFit();
};

void RussianTest::stockButtons_areRussian_data()
{
    // The button is kept as an int and cast back to QDialogButtonBox::StandardButton in the test.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("Да");
    QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("Нет");
    // The translated OK stays "OK".
    QTest::newRow("OK") << int(QDialogButtonBox::Ok) << QStringLiteral("OK");
    QTest::newRow("Open") << int(QDialogButtonBox::Open) << QStringLiteral("Открыть");
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("Отмена");
}

void RussianTest::stockButtons_areRussian()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    const auto standard = QDialogButtonBox::StandardButton(button);
    QDialogButtonBox box(standard);
    QString shown = box.button(standard)->text();
    // Strips the mnemonic marker, so a text such as "&Да" compares equal to "Да".
    shown.remove(QLatin1Char('&'));
    QCOMPARE(shown, text);

    // A message box's buttons come from the same place.
    if (button == QDialogButtonBox::Yes) {
        QMessageBox question(QMessageBox::Question, QStringLiteral("Лунопочта"), QStringLiteral("?"),
                             QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    }
}

void RussianTest::themedButton_looksDifferentWhenDisabled()
{
    QFile theme(QStringLiteral(":/theme.qss"));
    QVERIFY(theme.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(theme.readAll()));
    QPushButton button(QStringLiteral("Импортировать"));
    // A fixed size keeps both grabs the same size, which the comparison below checks before the
    // pixels.
    button.resize(120, 25);
    button.show();
    const QImage enabled = button.grab().toImage();
    button.setEnabled(false);
    const QImage disabled = button.grab().toImage();
    QCOMPARE(enabled.size(), disabled.size());
    // Any difference in pixels is enough; the test does not say which part of the look changes.
    QVERIFY(enabled != disabled);
    qApp->setStyleSheet(QString());
}

void RussianTest::fileChooser_csvFirstRussianAndColumnsFit()
{
    // Test mode sends QStandardPaths to test locations, so the chooser's remembered state does not
    // touch the user's own settings.
    QStandardPaths::setTestModeEnabled(true);  // the chooser keeps its state in Qt's settings
    QTemporaryDir dir;
    // A long folder name, and the folder gives the Type column its "Папка" text to measure.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Архив клиентов за прошлый год")));
    for (const char* name : {"клиенты.csv", "выгрузка.txt", "группа.dat"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file gets 123456 bytes, so the Size column shows a formatted size that must fit as
        // well.
        file.write(QByteArray(123456, 'x'));
    }
    const auto chooser = ui::makeFileChooser(nullptr, QStringLiteral("Выберите CSV файл"),
                                             dir.filePath(QStringLiteral("клиенты.csv")), ui::csvFilters());
    QCOMPARE(chooser->nameFilters(),
             QStringList({QStringLiteral("Файлы CSV (*.csv *.txt)"), QStringLiteral("Все файлы (*)")}));
    // The CSV filter, being the first one, is the one selected when the chooser opens.
    QCOMPARE(chooser->selectedNameFilter(), QStringLiteral("Файлы CSV (*.csv *.txt)"));

    // Offscreen there is no desktop chooser: this is Qt's own.
    auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = chooser->findChild<QFileSystemModel*>();
    QVERIFY(view && model);
    // The spy is connected before show, so a directoryLoaded signal sent as soon as the chooser
    // appears is not missed.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    chooser->show();
    // The file system model loads in the background, so this waits up to 60 seconds for the signal
    // carrying this folder's path.
    QTRY_VERIFY_WITH_TIMEOUT(loaded.contains(QVariantList{dir.path()}), 60000);

    QStringList titles;
    for (int column = 0; column < model->columnCount(); ++column)
        titles.append(model->headerData(column, Qt::Horizontal).toString());
    QCOMPARE(titles, QStringList({"Имя", "Размер", "Тип", "Дата изменения"}));
    // Column 2 is the Type column, so the folder's cell there reads "Папка".
    const QModelIndex folder = model->index(dir.filePath(QStringLiteral("Архив клиентов за прошлый год")), 2);
    QCOMPARE(folder.data().toString(), QStringLiteral("Папка"));
    // No column but the name's is narrower than its title or a text it shows.
    QStyleOptionViewItem option;
    // The option takes the view's font and style, so the delegate's size hints match what the view
    // would draw.
    option.initFrom(view);
    const QModelIndex shown = view->rootIndex();
    // The folder and the three files make four rows; at least three must be shown before widths
    // are checked.
    QVERIFY(view->model()->rowCount(shown) >= 3);
    // Starts at column 1: the Name column is left out of the width check.
    for (int column = 1; column < model->columnCount(); ++column) {
        const int width = view->header()->sectionSize(column);
        // The column must be at least as wide as its header's hint, so the title is not cut.
        QVERIFY2(width >= view->header()->sectionSizeHint(column), qPrintable(titles[column]));
        for (int row = 0; row < view->model()->rowCount(shown); ++row) {
            const QModelIndex cell = view->model()->index(row, column, shown);
            // Every cell's text must fit the column's width as its delegate measures it.
            QVERIFY2(width >= view->itemDelegateForIndex(cell)->sizeHint(option, cell).width(),
                     qPrintable(cell.data().toString()));
        }
    }
}

QTEST_MAIN(RussianTest)
#include "russian_test.moc"
