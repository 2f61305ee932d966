#include "widgets/translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Qt's stock texts in Russian, and a theme that shows a disabled button as disabled.
class RussianTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(installRussianTranslations()); }

    void stockButtons_areRussian_data();
    void stockButtons_areRussian();
    void themedButton_looksDifferentWhenDisabled();
};

void RussianTest::stockButtons_areRussian_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("Да");
    QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("Нет");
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
    button.resize(120, 25);
    button.show();
    const QImage enabled = button.grab().toImage();
    button.setEnabled(false);
    const QImage disabled = button.grab().toImage();
    QCOMPARE(enabled.size(), disabled.size());
    QVERIFY(enabled != disabled);
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(RussianTest)
#include "russian_test.moc"
