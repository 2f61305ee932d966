// The list shows this run: as a run starts, each of its contacts reads «Не обработано»
// until the run judges it, and a row outside the run that still shows an outcome keeps
// it, greyed, as an earlier run's. The run's final message opens its report.
#include "app/gui/mainwindow.h"
#include "contacts/contactbook.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "mailing/gui/mailingdialog.h"
#include "settings/programsettings.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/mailingprogram.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

const QString kNotProcessed = QStringLiteral("Не обработано");
const QString kSent = QStringLiteral("Отправлено");

struct Program : MailingProgram {
    Program(const QList<bool>& ticks, unsigned short gateway)
        : MailingProgram(ticks)
    {
        open();
        windows->settings().setGatewayKey(QStringLiteral("demo"));
        // The simulator stands in as the proxy, as in the other mailing tests.
        windows->settings().setProxy(ProxySettings{QStringLiteral("127.0.0.1"), gateway, {}, {}});
    }

    // A run from the fields; `during(row, status)` at every change of a row's status.
    void run(const std::function<void(int, const QString&)>& during = {})
    {
        QMetaObject::Connection watch;
        if (during)
            watch = QObject::connect(&windows->book(), &ContactBook::statusChanged, main,
                                     [this, during](int row) { during(row, status(row)); });
        fake.onDialog = [&](QDialog*) {
            controlOf<QLineEdit>(form, "from")->setText(QStringLiteral("Shop"));
            controlOf<QPlainTextEdit>(form, "TEXT")->setPlainText(QStringLiteral("Hi"));
            form->startClick();
            return 0;
        };
        main->bulkClick();
        QObject::disconnect(watch);
        fake.onDialog = {};
        dropSummaries();
    }

    QString status(int row) const { return main->contactPane()->BaseModel->statusText(row); }
    QVariant look(int row, int role) const
    {
        return main->contactPane()->BaseModel->data(
            main->contactPane()->BaseModel->index(row, ContactListModel::StatusColumn), role);
    }
    bool earlier(int row) const
    {
        return look(row, Qt::ToolTipRole).toString().startsWith(ContactListModel::kEarlierTip)
            && look(row, Qt::ForegroundRole).isValid();
    }
    // Each row as status text, with a mark for an earlier run's: "Отправлено*".
    QStringList rows() const
    {
        QStringList shown;
        for (int row = 0; row < main->contactPane()->BaseModel->rowCount(); ++row)
            shown << status(row) + (earlier(row) ? QStringLiteral("*") : QString());
        return shown;
    }
};

}  // namespace

class RunStatusesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Six sent; then four of them again: while the second run goes, its rows not yet
    // reached read «Не обработано», and the two outside it keep «Отправлено», greyed.
    void secondRun_rowsOutsideItAreEarlierResults()
    {
        GatewaySimulator sim;
        QVERIFY(sim.port() > 0);
        Program p(QList<bool>(6, true), sim.port());
        p.run();
        QCOMPARE(p.rows(), QStringList(6, kSent));

        p.windows->book().setTicks({4, 5}, false);
        QStringList atFirstSend;
        p.run([&](int row, const QString&) {
            if (row == 0 && atFirstSend.isEmpty())
                atFirstSend = p.rows();
        });
        QCOMPARE(atFirstSend,
                 (QStringList{QStringLiteral("Обрабатывается"), kNotProcessed, kNotProcessed, kNotProcessed,
                              kSent + '*', kSent + '*'}));
        QCOMPARE(p.rows(), (QStringList{kSent, kSent, kSent, kSent, kSent + '*', kSent + '*'}));
        QCOMPARE(p.look(4, Qt::ToolTipRole).toString(), ContactListModel::kEarlierTip);
        QVERIFY(!p.look(0, Qt::ToolTipRole).isValid());
        QTRY_COMPARE(sim.messages().size(), 10);
    }

    // A second run stopped after four of six: the two it never reached read
    // «Не обработано», as the final message counts them, not the first run's «Отправлено».
    void stoppedSecondRun_unreachedRowsNotProcessed()
    {
        GatewaySimulator sim;
        QVERIFY(sim.port() > 0);
        Program p(QList<bool>(6, true), sim.port());
        p.run();
        QCOMPARE(p.rows(), QStringList(6, kSent));

        p.fake.answers.enqueue(QMessageBox::No);  // no repeat for the two left
        p.run([&](int row, const QString& status) {
            if (row == 3 && status == kSent)
                p.form->stopClick();
        });
        QCOMPARE(p.rows(), (QStringList{kSent, kSent, kSent, kSent, kNotProcessed, kNotProcessed}));
        QVERIFY2(p.fake.lastText().contains(QStringLiteral("не обработано: 2")), qPrintable(p.fake.lastText()));
    }

    // The final message's «Открыть отчёт» opens the report the run wrote; its Enter
    // presses «Закрыть». After a stop, the repeat question offers the report too, and
    // asks again once the report is opened.
    void finalMessage_opensTheReport()
    {
        GatewaySimulator sim;
        QVERIFY(sim.port() > 0);
        Program p(QList<bool>(3, true), sim.port());
        int opened = 0;
        p.fake.answerFor = [&](const FakeUi::Message& m) -> std::optional<QMessageBox::StandardButton> {
            if (m.buttons.testFlag(QMessageBox::Open) && opened++ == 0)
                return QMessageBox::Open;
            return std::nullopt;
        };
        p.run();
        QCOMPARE(p.fake.messages.size(), 1);
        const FakeUi::Message& end = p.fake.messages[0];
        QCOMPARE(end.icon, QMessageBox::Information);
        QCOMPARE(end.buttons, QMessageBox::Close | QMessageBox::Open);
        QCOMPARE(end.defaultButton, QMessageBox::Close);
        QCOMPARE(end.buttonTexts.value(QMessageBox::Open), QStringLiteral("Открыть отчёт"));
        const QStringList reports =
            QDir(p.folder.path() + QStringLiteral("Reports")).entryList({QStringLiteral("*.csv")}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(p.fake.urls,
                 QList<QUrl>{QUrl::fromLocalFile(p.folder.path() + QStringLiteral("Reports/") + reports[0])});

        // Stopped after the first: «Открыть отчёт», then «Нет» to the repeat.
        p.fake.messages.clear();
        p.fake.urls.clear();
        opened = 0;
        p.fake.answers.enqueue(QMessageBox::No);
        p.run([&](int row, const QString& status) {
            if (row == 0 && status == kSent)
                p.form->stopClick();
        });
        QCOMPARE(p.fake.messages.size(), 2);
        QCOMPARE(p.fake.messages[0].text, p.fake.messages[1].text);
        QVERIFY(p.fake.messages[1].buttons.testFlag(QMessageBox::Yes));
        QCOMPARE(p.fake.urls.size(), 1);
        QVERIFY(p.fake.urls[0].toLocalFile().endsWith(QStringLiteral(".csv")));
    }
};

QTEST_MAIN(RunStatusesTest)
#include "runstatuses_test.moc"
