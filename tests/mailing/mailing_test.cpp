// The mailing: the checks before the dialog opens, the checks of the start button, and
// whole runs against the gateway simulator, reached through the proxy settings as a
// user would set them.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "mailing/gui/mailingdialog.h"
#include "settings/programsettings.h"
#include "tests/support/fakeui.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/loopbackpeer.h"
#include "tests/support/mailingprogram.h"
#include "tests/support/ports.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"
#include "tests/support/runrows.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>

namespace {

const QString kNotProcessed = QStringLiteral("Не обработано");
const QString kProcessing = QStringLiteral("Обрабатывается");
const QString kSent = QStringLiteral("Отправлено");
const QString kRefused = QStringLiteral("Ошибка");

// Counts the paint events that reach the widgets of interest while it lives.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* dialog, QWidget* list, QWidget* stop, QWidget* memo)
        : m_dialog(dialog)
        , m_list(list)
        , m_stop(stop)
        , m_memo(memo)
    {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    int dialog = 0;  // the dialog or any widget in it
    int list = 0;    // the contact list's viewport
    int stop = 0;    // the stop button
    int memo = 0;    // the message text's viewport

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            dialog += w == m_dialog || m_dialog->isAncestorOf(w);
            list += w == m_list;
            stop += w == m_stop;
            memo += w == m_memo;
        }
        return false;
    }

private:
    QWidget* m_dialog;
    QWidget* m_list;
    QWidget* m_stop;
    QWidget* m_memo;
};

// The group «Друзья» ticked as given, the main window and the mailing dialog on it with
// this gateway key, and a recording UI.
struct Program : MailingProgram {
    explicit Program(const QList<bool>& ticks, const QString& key = QStringLiteral("demo"))
        : MailingProgram(ticks)
    {
        open();
        windows->settings().setGatewayKey(key);
    }

    void throughProxy(int port)
    {
        windows->settings().setProxy(ProxySettings{QStringLiteral("127.0.0.1"), port, {}, {}});
    }

    // Opens the mailing and presses the start button with these fields; `during` runs
    // at every change of a contact's status.
    void runMailing(const QString& sender, const QString& text,
                    std::function<void(int row, const QString& status)> during = {})
    {
        QMetaObject::Connection watch;
        if (during) {
            watch =
                QObject::connect(main->contactPane()->BaseModel, &ContactListModel::dataChanged, main,
                                 [this, during](const QModelIndex& topLeft) {
                                     during(topLeft.row(), main->contactPane()->BaseModel->statusText(topLeft.row()));
                                 });
        }
        fake.onDialog = [&](QDialog*) {
            controlOf<QLineEdit>(form, "from")->setText(sender);
            controlOf<QPlainTextEdit>(form, "TEXT")->setPlainText(text);
            form->startClick();
            return 0;
        };
        main->bulkClick();
        QObject::disconnect(watch);
        dropSummaries();
    }

    QString status(int row) const { return main->contactPane()->BaseModel->statusText(row); }
    int icon(int row) const { return main->contactPane()->BaseModel->statusIcon(row); }
};

}  // namespace

class MailingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bulkChecks_data();
    void bulkChecks();
    void startChecks_data();
    void startChecks();
    void uncarriedCharacters_runDoesNotStart_data();
    void uncarriedCharacters_runDoesNotStart();
    void textOutsideCodePage_sentAsTyped();
    void uncarriedCharactersTypedDuringRun_contactNotSent_data();
    void uncarriedCharactersTypedDuringRun_contactNotSent();
    void balanceMarkup_shownLiterally();
    void fiveRowsThreeTicked();
    void oneRefusal();
    void noAnswer_data();
    void noAnswer();
    void stopDuringFirstOfTen();
    void textChangedDuringRun();
    void closeDuringRun();
    void heldAnswer_windowsKeepPainting();
    void sizeLine_followsTypingTranslitAndTicks();
};

void MailingTest::bulkChecks_data()
{
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("warning");  // empty: the dialog opens

    QTest::newRow("no rows, no key") << QList<bool>{} << QString() << "В базе отсутствуют номера!";
    QTest::newRow("no rows") << QList<bool>{} << "demo"
                             << "В базе отсутствуют номера!";
    QTest::newRow("key before ticks") << QList<bool>{false, false} << QString()
                                      << "Вы не указали свой индивидуальный ключ для рассылки SMS!";
    QTest::newRow("no key") << QList<bool>{true} << QString()
                            << "Вы не указали свой индивидуальный ключ для рассылки SMS!";
    QTest::newRow("nothing ticked") << QList<bool>{false, false} << "demo"
                                    << "Для создания рассылки необходимо выбрать хотя бы 1 контакт!";
    QTest::newRow("opens") << QList<bool>{false, true} << "demo" << QString();
}

void MailingTest::bulkChecks()
{
    QFETCH(QList<bool>, ticks);
    QFETCH(QString, key);
    QFETCH(QString, warning);

    Program p(ticks, key);
    controlOf<QProgressBar>(p.form, "progress")->setValue(controlOf<QProgressBar>(p.form, "progress")->maximum());
    bool shownReset = false;
    p.fake.onDialog = [&](QDialog*) {
        shownReset = controlOf<QProgressBar>(p.form, "progress")->value() == 0
            && p.form->panelText(0) == QStringLiteral("Отправлено: 0");
        return 0;
    };
    p.main->bulkClick();

    if (warning.isEmpty()) {
        QCOMPARE(p.fake.dialogs, QList<QDialog*>{p.form});
        QVERIFY(shownReset);
        QVERIFY(p.fake.messages.isEmpty());
    } else {
        QVERIFY(p.fake.dialogs.isEmpty());
        QCOMPARE(p.fake.texts(), QStringList{warning});
        QCOMPARE(p.fake.messages[0].icon, QMessageBox::Warning);
        QCOMPARE(p.fake.messages[0].caption, QStringLiteral("Лунопочта"));
    }
}

void MailingTest::startChecks_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("senderAfter");
    QTest::addColumn<QString>("textAfter");

    const QString noSender = QStringLiteral("Вы не заполнили поле \"Отправитель\" !");
    const QString noText = QStringLiteral("Введите текст сообщения !");
    QTest::newRow("sender of blanks") << " \t "
                                      << "  Привет\n"
                                      << noSender << ""
                                      << "Привет";
    QTest::newRow("both empty: sender first") << ""
                                              << "" << noSender << ""
                                              << "";
    QTest::newRow("text of blanks and breaks") << "  Lena\t"
                                               << "\n \t\n"
                                               << noText << "Lena"
                                               << "";
    QTest::newRow("control characters trimmed") << "\x01Shop\x1f"
                                                << "\x02\r\n"
                                                << noText << "Shop"
                                                << "";
}

void MailingTest::startChecks()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    QFETCH(QString, senderAfter);
    QFETCH(QString, textAfter);

    Program p({true, true});
    p.runMailing(sender, text);

    QCOMPARE(p.fake.texts(), QStringList{warning});
    QCOMPARE(p.fake.messages[0].icon, QMessageBox::Warning);
    QCOMPARE(controlOf<QLineEdit>(p.form, "from")->text(), senderAfter);
    QCOMPARE(controlOf<QPlainTextEdit>(p.form, "TEXT")->toPlainText(), textAfter);
    QVERIFY(!p.form->inRun());
    QVERIFY(!controlOf<QPushButton>(p.form, "start")->isHidden());
    QVERIFY(controlOf<QPushButton>(p.form, "stop")->isHidden());
    QCOMPARE(p.status(0), kNotProcessed);
    QCOMPARE(p.status(1), kNotProcessed);
}

void MailingTest::uncarriedCharacters_runDoesNotStart_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("translit");
    QTest::addColumn<QString>("warning");

    QTest::newRow("sender with greek")
        << "Shop ω"
        << "Hello" << false
        << "Поле \"Отправитель\" содержит символы, которые нельзя отправить: «ω» (U+03C9). "
           "Отправитель может состоять только из символов кодировки Windows-1251.";
    QTest::newRow("translit text with emoji")
        << "Shop"
        << "Привет 😀, ω и 😀" << true
        << "Текст сообщения содержит символы, которые нельзя передать транслитом: «😀» (U+1F600), «ω» (U+03C9). "
           "Уберите их или снимите флажок \"Translit\".";
    QTest::newRow("translit latin text with a right-to-left mark")
        << "Shop" << QString("Sale\u202E") << true
        << "Текст сообщения содержит символы, которые нельзя передать транслитом: U+202E. "
           "Уберите их или снимите флажок \"Translit\".";
}

void MailingTest::uncarriedCharacters_runDoesNotStart()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(bool, translit);
    QFETCH(QString, warning);

    LoopbackPeer peer([](LoopbackPeer&, int fd, int) {
        return LoopbackPeer::sendAll(fd, LoopbackPeer::okAnswer(QString("Сообщение успешно отправлено").toUtf8()));
    });
    Program p({true, true});
    p.throughProxy(peer.port());
    controlOf<QCheckBox>(p.form, "Translit")->setChecked(translit);
    p.runMailing(sender, text);

    QCOMPARE(p.fake.texts(), QStringList{warning});
    QCOMPARE(p.fake.messages[0].icon, QMessageBox::Warning);
    QCOMPARE(p.fake.messages[0].caption, QStringLiteral("Лунопочта"));
    QVERIFY(!p.form->inRun());
    QVERIFY(controlOf<QPushButton>(p.form, "stop")->isHidden());
    QCOMPARE(p.status(0), kNotProcessed);
    QCOMPARE(p.status(1), kNotProcessed);
    QVERIFY(peer.requests().isEmpty());
}

void MailingTest::textOutsideCodePage_sentAsTyped()
{
    GatewaySimulator sim;
    QVERIFY(sim.port() > 0);
    Program p({true, true});
    p.throughProxy(sim.port());
    controlOf<QCheckBox>(p.form, "FlashSMS")->setChecked(true);

    // No Russian letter, yet no Latin message could carry it: a Unicode one, as typed.
    p.runMailing(QStringLiteral("Shop"), QStringLiteral("Hi 😀 ω 日本"));

    QCOMPARE(p.fake.texts(), QStringList{QStringLiteral("Рассылка успешно завершена !")});
    QTRY_COMPARE(sim.messages().size(), 2);
    for (int row : {0, 1}) {
        QCOMPARE(sim.messages()[row],
                 QStringLiteral("message recipient=%1 sender=Shop type=4 text=Hi 😀 ω 日本").arg(phoneOf(row)));
    }
}

void MailingTest::uncarriedCharactersTypedDuringRun_contactNotSent_data()
{
    QTest::addColumn<bool>("inSender");  // else into the text, with Translit ticked
    QTest::newRow("sender") << true;
    QTest::newRow("transliterated text") << false;
}

void MailingTest::uncarriedCharactersTypedDuringRun_contactNotSent()
{
    QFETCH(bool, inSender);

    LoopbackPeer peer([](LoopbackPeer& self, int fd, int index) {
        if (self.requests().value(index).contains("/getbalance.php?"))
            return LoopbackPeer::sendAll(fd, LoopbackPeer::okAnswer("999.00"));
        return LoopbackPeer::sendAll(fd, LoopbackPeer::okAnswer(QString("Сообщение успешно отправлено").toUtf8()));
    });
    Program p({true, true, true});
    p.throughProxy(peer.port());

    // Once the first contact is judged the user types a Greek letter: the later contacts
    // are not sent at all rather than sent with '?'.
    p.runMailing(QStringLiteral("Shop"), QStringLiteral("Hello"), [&](int row, const QString& status) {
        if (row == 0 && status == kSent) {
            QTimer::singleShot(0, p.form, [&] {
                if (inSender) {
                    controlOf<QLineEdit>(p.form, "from")->setText(QStringLiteral("Shop ω"));
                } else {
                    controlOf<QPlainTextEdit>(p.form, "TEXT")->setPlainText(QStringLiteral("Привет ω"));
                    controlOf<QCheckBox>(p.form, "Translit")->setChecked(true);
                }
            });
        }
    });

    QCOMPARE(p.status(0), kSent);
    QCOMPARE(p.status(1), QStringLiteral("Не отправлено"));
    QCOMPARE(p.status(2), QStringLiteral("Не отправлено"));
    QCOMPARE(p.form->panelText(0), QStringLiteral("Обработано: 1"));
    // The repeat offered for them (answered Yes) finds the fields as they are and warns
    // instead of failing the same way again.
    QCOMPARE(p.fake.messages.size(), 2);
    QCOMPARE(p.fake.messages[1].icon, QMessageBox::Warning);
    // The summary's balance request, then the first contact's send and balance requests,
    // nothing after them.
    const QList<QByteArray> requests = peer.requests();
    QCOMPARE(requests.size(), 3);
    QVERIFY(requests[0].contains("/getbalance.php?"));
    QVERIFY(requests[1].startsWith("GET http://"));
    QVERIFY(requests[1].contains("/send_mobile.php?Key=demo&Sender=Shop&"));
}

void MailingTest::balanceMarkup_shownLiterally()
{
    const QByteArray balance = "<b>12.50</b> &amp; <font size=5>";
    LoopbackPeer peer(
        [&](LoopbackPeer&, int fd, int) { return LoopbackPeer::sendAll(fd, LoopbackPeer::okAnswer(balance)); });
    Program p({true});
    p.throughProxy(peer.port());

    p.form->RefreshBalance();

    const QString shown = QStringLiteral("Ваш баланс: ") + QString::fromUtf8(balance);
    QCOMPARE(p.form->panelText(1), shown);
    const auto* panel = p.form->findChild<QLabel*>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QCOMPARE(panel->text(), shown);
    QCOMPARE(panel->textFormat(), Qt::PlainText);
}

void MailingTest::fiveRowsThreeTicked()
{
    GatewaySimulator sim;
    QVERIFY(sim.port() > 0);
    Program p({true, false, true, true, false});
    p.throughProxy(sim.port());

    p.runMailing(QStringLiteral(" Shop "), QStringLiteral("Скидки\nдо 50%"));

    QCOMPARE(p.fake.texts(), QStringList{QStringLiteral("Рассылка успешно завершена !")});
    QCOMPARE(p.fake.messages[0].icon, QMessageBox::Information);
    QCOMPARE(controlOf<QProgressBar>(p.form, "progress")->maximum(), 5);
    QCOMPARE(controlOf<QProgressBar>(p.form, "progress")->value(), 5);
    QCOMPARE(p.form->panelText(0), QStringLiteral("Обработано: 3"));
    QCOMPARE(p.form->panelText(1), QStringLiteral("Ваш баланс: 997.00"));
    for (int row : {0, 2, 3}) {
        QCOMPARE(p.status(row), kSent);
        QCOMPARE(p.icon(row), ContactListModel::kIconSent);
    }
    for (int row : {1, 4}) {
        QCOMPARE(p.status(row), kNotProcessed);
        QCOMPARE(p.icon(row), ContactListModel::kIconNotProcessed);
    }
    QVERIFY(!p.form->isVisible());
    QVERIFY(!controlOf<QPushButton>(p.form, "start")->isHidden());
    QVERIFY(controlOf<QPushButton>(p.form, "stop")->isHidden());
    QVERIFY(!p.form->inRun());

    // What the gateway took: the trimmed sender, the text with its CR LF, each phone.
    QTRY_COMPARE(sim.messages().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const int row = QList<int>{0, 2, 3}[i];
        QCOMPARE(sim.messages()[i],
                 QStringLiteral("message recipient=%1 sender=Shop type=2 text=Скидки\\r\\nдо 50%").arg(phoneOf(row)));
    }

    // The next opening keeps the fields and the balance, and starts the counts afresh.
    bool reopened = false;
    p.fake.onDialog = [&](QDialog*) {
        reopened = controlOf<QLineEdit>(p.form, "from")->text() == QStringLiteral("Shop")
            && controlOf<QPlainTextEdit>(p.form, "TEXT")->toPlainText() == QStringLiteral("Скидки\nдо 50%")
            && controlOf<QProgressBar>(p.form, "progress")->value() == 0
            && p.form->panelText(0) == QStringLiteral("Отправлено: 0")
            && p.form->panelText(1) == QStringLiteral("Ваш баланс: 997.00");
        return 0;
    };
    p.main->bulkClick();
    QVERIFY(reopened);
}

void MailingTest::oneRefusal()
{
    GatewaySimulator sim({"--refuse-every", "2"});
    QVERIFY(sim.port() > 0);
    Program p({true, true, true});
    p.throughProxy(sim.port());
    p.fake.answers.enqueue(QMessageBox::No);  // no repeat for the refused contact

    p.runMailing(QStringLiteral("Shop"), QStringLiteral("Hello"));

    QCOMPARE(p.status(0), kSent);
    QCOMPARE(p.icon(0), ContactListModel::kIconSent);
    QCOMPARE(p.status(1), kRefused);
    QCOMPARE(p.icon(1), ContactListModel::kIconNotProcessed);
    QCOMPARE(p.status(2), kSent);
    QCOMPARE(p.icon(2), ContactListModel::kIconSent);
    QCOMPARE(p.form->panelText(0), QStringLiteral("Обработано: 3"));
    QCOMPARE(p.form->panelText(1), QStringLiteral("Ваш баланс: 998.00"));
    QCOMPARE(p.fake.texts(),
             QStringList{
                 QStringLiteral("Рассылка завершена с ошибками. Отправлено: 2, ошибок: 1, без ответа: 0.\n"
                                "Чаще всего шлюз отвечал: сообщение отклонено оператором (1).\n\n"
                                "Отправить то же сообщение ещё раз только контактам с ошибкой, не отправленным или не "
                                "обработанным (1)?")});
    QCOMPARE(p.fake.messages[0].icon, QMessageBox::Question);
    QVERIFY(!p.form->isVisible());
}

void MailingTest::noAnswer_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("balance");  // panel 1 afterwards
    QTest::addColumn<QString>("status");   // of the three ticked rows
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("message");  // the port where nothing listens as %1
    QTest::addColumn<QString>("tip");      // of the three ticked rows; %1 as above
    // No connection: nothing was sent, the balance stays, and the third failure in a row
    // says that the gateway can't be reached; the repeat is offered to all three.
    QTest::newRow("unreachable") << false << "Ваш баланс: 0"
                                 << "Не отправлено" << ContactListModel::kIconNotProcessed
                                 << "Шлюз недоступен, рассылка прервана: не удаётся подключиться к 127.0.0.1:%1: "
                                    "соединение отклонено.\nОтправлено: 0, ошибок: 0, без ответа: 0, не отправлено: "
                                    "3, не обработано: 0.\n\nОтправить то же сообщение ещё раз только контактам с "
                                    "ошибкой, не отправленным или не обработанным (3)?"
                                 << "не удаётся подключиться к 127.0.0.1:%1: соединение отклонено.";
    // A send answer that is not UTF-8 is no verdict (the message may have gone), but the
    // balance is still asked; three in a row are an outage, and the rows say why.
    QTest::newRow("not utf-8") << true << "Ваш баланс: 997.00"
                               << "Без ответа" << ContactListModel::kIconProcessing
                               << "Шлюз недоступен, рассылка прервана: ответ шлюза не прочитан: он не в кодировке "
                                  "UTF-8.\nОтправлено: 0, ошибок: 0, без ответа: 3, не обработано: 0."
                               << "ответ шлюза не прочитан: он не в кодировке UTF-8.";
}

void MailingTest::noAnswer()
{
    QFETCH(bool, reachable);
    QFETCH(QString, balance);
    QFETCH(QString, status);
    QFETCH(int, icon);
    QFETCH(QString, message);
    QFETCH(QString, tip);

    GatewaySimulator sim({"--garbage"});
    QVERIFY(sim.port() > 0);
    const ClosedPort closed;
    Program p({true, false, true, true});
    p.throughProxy(reachable ? sim.port() : closed.port());
    p.fake.answers.enqueue(QMessageBox::No);  // no repeat

    p.runMailing(QStringLiteral("Shop"), QStringLiteral("Hello"));

    // No row says it is still under way once the run is over.
    for (int row : {0, 2, 3}) {
        QCOMPARE(p.status(row), status);
        QCOMPARE(p.icon(row), icon);
        // Why there was no answer, over the row; an answer that says nothing gives none.
        const QModelIndex at = p.main->contactPane()->BaseModel->index(row, ContactListModel::StatusColumn);
        QCOMPARE(at.data(Qt::ToolTipRole).toString(), tip.contains(QLatin1String("%1")) ? tip.arg(closed.port()) : tip);
    }
    QCOMPARE(p.status(1), kNotProcessed);
    QCOMPARE(p.form->panelText(0), QStringLiteral("Отправлено: 0"));
    QCOMPARE(p.form->panelText(1), balance);
    QCOMPARE(controlOf<QProgressBar>(p.form, "progress")->value(),
             controlOf<QProgressBar>(p.form, "progress")->maximum());
    QCOMPARE(p.fake.texts(), QStringList{message.contains(QLatin1String("%1")) ? message.arg(closed.port()) : message});
    QCOMPARE(p.fake.messages[0].icon, reachable ? QMessageBox::Warning : QMessageBox::Question);
    QVERIFY(!p.form->isVisible());
}

void MailingTest::stopDuringFirstOfTen()
{
    // The gateway keeps the first answer until the test lets it go.
    GatewaySimulator sim({"--hold-send", "1"});
    QVERIFY(sim.port() > 0);
    Program p(QList<bool>(10, true));
    p.throughProxy(sim.port());
    p.fake.answers.enqueue(QMessageBox::No);  // no repeat for the nine left

    // The user presses stop while the first contact's request is under way, then start
    // again, which must not begin a second run; only then does the answer come.
    QString statusAtStop;
    bool stoppingShown = false;
    p.runMailing(QStringLiteral("Shop"), QStringLiteral("Hello"), [&](int row, const QString& status) {
        if (row == 0 && status == kProcessing) {
            QTimer::singleShot(0, p.form, [&] {
                statusAtStop = p.status(0);
                controlOf<QPushButton>(p.form, "stop")->click();
                // Until the contact under way is judged the dialog says it is stopping.
                stoppingShown = !controlOf<QPushButton>(p.form, "stop")->isHidden()
                    && !controlOf<QPushButton>(p.form, "stop")->isEnabled()
                    && controlOf<QPushButton>(p.form, "stop")->text() == QStringLiteral("Остановка…")
                    && controlOf<QPushButton>(p.form, "start")->isHidden();
                p.form->startClick();
                sim.release();
            });
        }
    });

    QCOMPARE(statusAtStop, kProcessing);  // the window took the click during the request
    QVERIFY(stoppingShown);
    QCOMPARE(p.status(0), kSent);  // the begun contact was finished and judged
    for (int row = 1; row < 10; ++row)
        QCOMPARE(p.status(row), kNotProcessed);
    QCOMPARE(controlOf<QProgressBar>(p.form, "progress")->value(), 10);
    QCOMPARE(p.form->panelText(0), QStringLiteral("Обработано: 1"));
    QCOMPARE(p.fake.texts(),
             QStringList{
                 QStringLiteral("Рассылка остановлена. Отправлено: 1, ошибок: 0, без ответа: 0, не обработано: 9.\n\n"
                                "Отправить то же сообщение ещё раз только контактам с ошибкой, не отправленным или не "
                                "обработанным (9)?")});
    QCOMPARE(p.fake.messages[0].icon, QMessageBox::Question);
    QVERIFY(!p.form->isVisible());
    QVERIFY(controlOf<QPushButton>(p.form, "stop")->isHidden());
    QTRY_COMPARE(sim.messages().size(), 1);
}

void MailingTest::textChangedDuringRun()
{
    GatewaySimulator sim;
    QVERIFY(sim.port() > 0);
    Program p({true, true, true});
    p.throughProxy(sim.port());

    // Once the first contact is judged, the user rewrites the text and ticks Translit.
    p.runMailing(QStringLiteral("Shop"), QStringLiteral("Hello"), [&](int row, const QString& status) {
        if (row == 0 && status == kSent) {
            QTimer::singleShot(0, p.form, [&] {
                controlOf<QPlainTextEdit>(p.form, "TEXT")->setPlainText(QStringLiteral("Новый текст"));
                controlOf<QCheckBox>(p.form, "Translit")->setChecked(true);
            });
        }
    });

    QCOMPARE(p.fake.texts(), QStringList{QStringLiteral("Рассылка успешно завершена !")});
    QTRY_COMPARE(sim.messages().size(), 3);
    QCOMPARE(sim.messages()[0], QStringLiteral("message recipient=%1 sender=Shop type=1 text=Hello").arg(phoneOf(0)));
    for (int row : {1, 2}) {
        QCOMPARE(sim.messages()[row],
                 QStringLiteral("message recipient=%1 sender=Shop type=1 text=Novyi' tekst").arg(phoneOf(row)));
    }
}

void MailingTest::closeDuringRun()
{
    // The gateway keeps the first answer until the test lets it go.
    GatewaySimulator sim({"--hold-send", "1"});
    QVERIFY(sim.port() > 0);
    Program p({true, true, true});
    p.throughProxy(sim.port());

    // The close box during the first request: the run goes on and closes the dialog
    // after its message.
    bool visibleAfterClose = false;
    p.runMailing(QStringLiteral("Shop"), QStringLiteral("Hello"), [&](int row, const QString& status) {
        if (row == 0 && status == kProcessing) {
            QTimer::singleShot(0, p.form, [&] {
                p.form->close();
                visibleAfterClose = p.form->isVisible();
                sim.release();
            });
        }
    });

    QVERIFY(visibleAfterClose);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(p.status(row), kSent);
    QCOMPARE(p.fake.texts(), QStringList{QStringLiteral("Рассылка успешно завершена !")});
    QVERIFY(!p.form->isVisible());
}

void MailingTest::heldAnswer_windowsKeepPainting()
{
    // The gateway keeps its answer to the second contact until the test lets it go: the
    // whole time the run waits for it, the windows must go on showing the run.
    GatewaySimulator sim({"--hold-send", "2"});
    QVERIFY(sim.port() > 0);
    Program p({true, true, true});
    p.throughProxy(sim.port());
    p.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.main));
    PaintCounter paints(p.form, p.main->contactPane()->Base->viewport(), controlOf<QPushButton>(p.form, "stop"),
                        controlOf<QPlainTextEdit>(p.form, "TEXT")->viewport());

    // What was seen while the answer was held. Every wait ends, and the answer is let
    // go whatever was seen, so that a fault fails the checks below and never hangs.
    struct Seen {
        bool reachedGateway = false;
        bool listPainted = false;
        bool typingDrawn = false;
        int stopPaints = 0;
        bool stopShown = false;
        bool startHidden = false;
        QString status;
        QString panel0Shown;
        QString panel1Shown;
        int progress = -1;
    } seen;
    const QString typed = QStringLiteral(" Ещё");
    bool holding = false;
    p.runMailing(QStringLiteral("Shop"), QStringLiteral("Hello"), [&](int row, const QString& status) {
        if (row != 1 || status != kProcessing || holding)
            return;
        holding = true;
        // From here until the release every paint happens while the request is open.
        paints.list = 0;
        paints.dialog = 0;
        paints.memo = 0;
        QTimer::singleShot(0, p.form, [&] {
            seen.reachedGateway = QTest::qWaitFor([&] { return sim.messages().size() == 2; });
            seen.listPainted = QTest::qWaitFor([&] { return paints.list > 0; });
            // The user types at the end of the text, one key at a time.
            controlOf<QPlainTextEdit>(p.form, "TEXT")->moveCursor(QTextCursor::End);
            for (const QChar c : typed) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(controlOf<QPlainTextEdit>(p.form, "TEXT"), &press);
            }
            seen.typingDrawn = QTest::qWaitFor([&] { return paints.memo > 0 && paints.dialog > 0; });
            seen.stopPaints = paints.stop;
            seen.stopShown = controlOf<QPushButton>(p.form, "stop")->isVisible();
            seen.startHidden = controlOf<QPushButton>(p.form, "start")->isHidden();
            seen.status = p.status(1);
            seen.panel0Shown = p.form->findChild<QLabel*>(QStringLiteral("Panel0"))->text();
            seen.panel1Shown = p.form->findChild<QLabel*>(QStringLiteral("Panel1"))->text();
            seen.progress = controlOf<QProgressBar>(p.form, "progress")->value();
            sim.release();
        });
    });

    QVERIFY(holding);
    QVERIFY(seen.reachedGateway);
    QVERIFY(seen.listPainted);
    QVERIFY(seen.typingDrawn);
    QVERIFY(seen.stopPaints > 0);
    QVERIFY(seen.stopShown);
    QVERIFY(seen.startHidden);
    QCOMPARE(seen.status, kProcessing);
    QCOMPARE(seen.panel0Shown, QStringLiteral("Обработано: 1"));
    QCOMPARE(seen.panel1Shown, QStringLiteral("Ваш баланс: 999.00"));
    QCOMPARE(seen.progress, 1);

    // After the release the run ends as any run does; the typed text went to the third
    // contact.
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(p.status(row), kSent);
        QCOMPARE(p.icon(row), ContactListModel::kIconSent);
    }
    QCOMPARE(p.form->panelText(0), QStringLiteral("Обработано: 3"));
    QCOMPARE(controlOf<QProgressBar>(p.form, "progress")->value(),
             controlOf<QProgressBar>(p.form, "progress")->maximum());
    QCOMPARE(p.fake.texts(), QStringList{QStringLiteral("Рассылка успешно завершена !")});
    QVERIFY(!p.form->isVisible());
    QVERIFY(controlOf<QPushButton>(p.form, "stop")->isHidden());
    QVERIFY(!controlOf<QPushButton>(p.form, "start")->isHidden());
    QCOMPARE(controlOf<QPlainTextEdit>(p.form, "TEXT")->toPlainText(), QStringLiteral("Hello") + typed);
    QTRY_COMPARE(sim.messages().size(), 3);
    QCOMPARE(sim.messages()[1], QStringLiteral("message recipient=%1 sender=Shop type=1 text=Hello").arg(phoneOf(1)));
    QCOMPARE(sim.messages()[2],
             QStringLiteral("message recipient=%1 sender=Shop type=2 text=Hello%2").arg(phoneOf(2), typed));
}

void MailingTest::sizeLine_followsTypingTranslitAndTicks()
{
    Program p({true, false, true});
    auto* line = p.form->findChild<QLabel*>(QStringLiteral("smsSizeLabel"));
    QVERIFY(line);
    const auto sizeLine = [](int units, int parts, int total) {
        return QStringLiteral("Символов: %1 · SMS на контакт: %2 · всего SMS: %3").arg(units).arg(parts).arg(total);
    };
    QStringList seen;
    p.fake.onDialog = [&](QDialog*) {
        seen.append(line->text());
        // One key at a time, as the user types.
        for (const QChar c : QStringLiteral("щи")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(controlOf<QPlainTextEdit>(p.form, "TEXT"), &press);
            seen.append(line->text());
        }
        controlOf<QCheckBox>(p.form, "Translit")->click();  // «щи» goes as "schi"
        seen.append(line->text());
        controlOf<QCheckBox>(p.form, "Translit")->click();
        seen.append(line->text());
        return 0;
    };
    controlOf<QPlainTextEdit>(p.form, "TEXT")->clear();
    p.main->bulkClick();
    QCOMPARE(
        seen,
        (QStringList{sizeLine(0, 0, 0), sizeLine(1, 1, 2), sizeLine(2, 1, 2), sizeLine(4, 1, 2), sizeLine(2, 1, 2)}));

    // A contact ticked between two openings counts at the next one.
    p.main->contactPane()->BaseModel->setData(p.main->contactPane()->BaseModel->index(1, 0), Qt::Checked,
                                              Qt::CheckStateRole);
    p.fake.onDialog = [&](QDialog*) {
        seen = QStringList{line->text()};
        return 0;
    };
    p.main->bulkClick();
    QCOMPARE(seen, QStringList{sizeLine(2, 1, 3)});

    // Under the controls, which keep their places.
    QCOMPARE(controlOf<QFrame>(p.form, "StatusBar")->geometry(), QRect(0, 258, 362, 19));
    QCOMPARE(controlOf<QProgressBar>(p.form, "progress")->geometry(), QRect(0, 240, 362, 18));
    QVERIFY(line->geometry().top() >= controlOf<QFrame>(p.form, "StatusBar")->geometry().bottom());
    QVERIFY(p.form->rect().contains(line->geometry()));
}

QTEST_MAIN(MailingTest)
#include "mailing_test.moc"
