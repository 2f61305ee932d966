#include "mailing/gui/mailingdialog.h"

#include "widgets/uiseam.h"
#include "contacts/blanks.h"
#include "contacts/codepage.h"
#include "contacts/contactbook.h"
#include "settings/programsettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace {

// Paces the paints of one window during a run: at most one every few tens of
// milliseconds. A fast gateway changes the rows, the bar and the panels far more often
// than a screen can show them; a paint for each change would cost more than the
// requests. Nothing is switched off: a paint asked for sooner waits for the end of the
// interval and then shows everything that changed meanwhile, and the last one goes out
// when the run ends.
class RepaintPacer final : public QObject {
public:
    explicit RepaintPacer(QWidget* window)
        : m_window(window)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &RepaintPacer::paintNow);
        m_window->installEventFilter(this);
    }
    ~RepaintPacer() override
    {
        m_window->removeEventFilter(this);
        if (m_timer.isActive())
            paintNow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::UpdateRequest || m_painting)
            return false;
        if (m_timer.isActive())
            return true;  // painted at the end of the interval
        if (!m_painted.isValid() || m_painted.elapsed() >= kIntervalMs) {
            m_painted.start();
            return false;
        }
        m_timer.start(int(kIntervalMs - m_painted.elapsed()));
        return true;
    }

private:
    static constexpr qint64 kIntervalMs = 30;

    void paintNow()
    {
        m_timer.stop();
        m_painting = true;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(m_window, &request);
        m_painting = false;
        m_painted.start();
    }

    QWidget* m_window;
    QTimer m_timer;
    QElapsedTimer m_painted;
    bool m_painting = false;
};

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = new QLabel(parent);
    // The panels show the gateway's answers: as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

QPushButton* addButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(232, 208, 121, 25);
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    // Enter belongs to the fields (a new line in the memo); no default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

MailingDialog::MailingDialog(QWidget* parent, ContactBook& book, const ProgramSettings& settings, QWidget* contactList)
    : FixedDialog(parent, QStringLiteral("Рассылка SMS сообщений"), QSize(362, 277))
    , m_book(book)
    , m_settings(settings)
    , m_contactList(contactList)
{
    setObjectName(QStringLiteral("TForm3"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    // The panel that carries the controls fills the client area.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("content"));
    panel->setGeometry(0, 0, 362, 277);

    header = new QFrame(panel);
    header->setObjectName(QStringLiteral("header"));
    header->setGeometry(0, 0, 362, 49);
    Image = addLabel(header, "Image", QString(), QRect(8, 5, 33, 33));
    Image->setPixmap(QIcon(QStringLiteral(":/images/program.svg")).pixmap(33, 33));
    logo = addLabel(header, "logo", QStringLiteral("Создать новую рассылку"), QRect(48, 11, 295, 25));
    QFont logoFont(QStringLiteral("Georgia"));
    logoFont.setPixelSize(21);
    logoFont.setBold(true);
    logoFont.setItalic(true);
    logo->setFont(logoFont);
    logo->setAttribute(Qt::WA_TranslucentBackground);

    Label1 = addLabel(panel, "Label1", QStringLiteral("Отправитель:"), QRect(5, 56, 72, 13));
    from = new QLineEdit(panel);
    from->setObjectName(QStringLiteral("from"));
    from->setGeometry(88, 53, 265, 21);
    from->setMaxLength(12);

    Label2 = addLabel(panel, "Label2", QStringLiteral("Текст сообщения:"), QRect(5, 80, 92, 13));
    TEXT = new QPlainTextEdit(panel);
    TEXT->setObjectName(QStringLiteral("TEXT"));
    TEXT->setGeometry(5, 104, 350, 97);
    TEXT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TEXT->setTabChangesFocus(true);

    FlashSMS = new QCheckBox(QStringLiteral("Flash SMS"), panel);
    FlashSMS->setObjectName(QStringLiteral("FlashSMS"));
    FlashSMS->setGeometry(8, 211, 73, 20);
    Translit = new QCheckBox(QStringLiteral("Translit"), panel);
    Translit->setObjectName(QStringLiteral("Translit"));
    Translit->setGeometry(88, 211, 57, 20);

    start = addButton(panel, "start", QStringLiteral("Начать рассылку"));
    stop = addButton(panel, "stop", QStringLiteral("Остановить"));
    stop->hide();
    connect(start, &QPushButton::clicked, this, &MailingDialog::startClick);
    connect(stop, &QPushButton::clicked, this, &MailingDialog::stopClick);

    progress = new QProgressBar(panel);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setGeometry(0, 240, 362, 18);
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);

    StatusBar = new QFrame(panel);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setGeometry(0, 258, 362, 19);
    m_panels[0] = addLabel(StatusBar, "Panel0", QStringLiteral("Обработано: 0"), QRect(0, 0, 100, 19));
    m_panels[1] = addLabel(StatusBar, "Panel1", QStringLiteral("Ваш баланс: 0"), QRect(100, 0, 262, 19));
    m_panelTexts[0] = m_panels[0]->text();
    m_panelTexts[1] = m_panels[1]->text();
    for (QLabel* p : m_panels) {
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setIndent(2);
    }

    // Kept for the latest answers only, outside the visible area.
    balans = addLabel(panel, "balans", QString(), QRect(-400, 0, 100, 13));
    balans->hide();
    send = new QTextEdit(panel);
    send->setObjectName(QStringLiteral("send"));
    send->setGeometry(-400, 0, 217, 145);
    send->hide();

    setTabOrder(from, TEXT);
    setTabOrder(TEXT, FlashSMS);
    setTabOrder(FlashSMS, Translit);
    setTabOrder(Translit, start);

    // The worker thread and the client it owns.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("gateway"));
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_client = std::make_unique<GatewayClient>(GatewayAddress::standard()); },
        Qt::QueuedConnection);
}

MailingDialog::~MailingDialog()
{
    // The client goes on the thread that used it; a request under way ends first.
    QMetaObject::invokeMethod(m_worker, [this] { m_client.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void MailingDialog::setGatewayAddress(const GatewayAddress& address)
{
    if (m_inRun)
        return;
    QMetaObject::invokeMethod(
        m_worker, [this, address] { m_client = std::make_unique<GatewayClient>(address); },
        Qt::BlockingQueuedConnection);
}

QString MailingDialog::panelText(int panel) const { return m_panelTexts[panel]; }

void MailingDialog::setPanel(int panel, const QString& text)
{
    m_panelTexts[panel] = text;
    m_panels[panel]->setText(text);
}

void MailingDialog::openMailing()
{
    const ContactBook* rows = &m_book;
    const qsizetype ticked = rows->tickedCount();
    if (rows->count() == 0) {
        ui::warning(parentWidget(), QStringLiteral("В базе отсутствуют номера!"));
        return;
    }
    if (m_settings.gatewayKey().isEmpty()) {
        ui::warning(parentWidget(), QStringLiteral("Вы не указали свой индивидуальный ключ для рассылки SMS!"));
        return;
    }
    if (ticked == 0) {
        ui::warning(parentWidget(), QStringLiteral("Для создания рассылки необходимо выбрать хотя бы 1 контакт!"));
        return;
    }
    progress->setValue(0);
    setPanel(0, QStringLiteral("Отправлено: 0"));
    ui::exec(this);
}

PreparedMessage MailingDialog::PrepareMessage() const
{
    // The memo ends its lines with a bare line feed; the message carries CR LF.
    QString text = TEXT->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return prepareMessage(text, FlashSMS->isChecked(), Translit->isChecked());
}

void MailingDialog::startClick()
{
    // After a stop the start button shows again while the run passes over the rows
    // left; a press then would begin a run inside the run.
    if (m_inRun)
        return;

    const QString sender = trimBlanks(from->text());
    if (sender != from->text())
        from->setText(sender);
    // The memo keeps Windows line breaks as the user sees them: one per line.
    const QString text = trimBlanks(TEXT->toPlainText());
    if (text != TEXT->toPlainText())
        TEXT->setPlainText(text);
    if (sender.isEmpty()) {
        ui::warning(this, QStringLiteral("Вы не заполнили поле \"Отправитель\" !"));
        return;
    }
    if (text.isEmpty()) {
        ui::warning(this, QStringLiteral("Введите текст сообщения !"));
        return;
    }
    // Nothing the user typed goes out changed: what the message cannot carry is named
    // before anything is sent.
    const QStringList senderMissing = codepage::missingCharacters(sender);
    if (!senderMissing.isEmpty()) {
        ui::warning(this, QStringLiteral("Поле \"Отправитель\" содержит символы, которые нельзя отправить: %1. "
                                         "Отправитель может состоять только из символов кодировки Windows-1251.")
                              .arg(nameCharacters(senderMissing)));
        return;
    }
    const QStringList textMissing = unsendableCharacters(text, Translit->isChecked());
    if (!textMissing.isEmpty()) {
        ui::warning(this, Translit->isChecked()
                              ? QStringLiteral("Текст сообщения содержит символы, которые нельзя передать "
                                               "транслитом: %1. Уберите их или снимите флажок \"Translit\".")
                                    .arg(nameCharacters(textMissing))
                              : QStringLiteral("Текст сообщения содержит символы, которые нельзя отправить: %1.")
                                    .arg(nameCharacters(textMissing)));
        return;
    }

    ContactBook* rows = &m_book;
    const int n = int(rows->count());
    start->hide();
    stop->show();
    m_running = true;
    m_inRun = true;
    m_processed = 0;
    progress->setRange(0, n);
    progress->setValue(0);

    // Both windows show the run as it goes, each painted at a steady pace.
    std::optional<RepaintPacer> dialogPaints(std::in_place, this);
    std::optional<RepaintPacer> listPaints(std::in_place, m_contactList->window());
    int sent = 0;
    int refused = 0;
    int noAnswer = 0;
    int notProcessed = 0;
    m_stopped = false;
    for (int i = 0; i < n; ++i) {
        // The run's one point per row where the dialog reacts to the user.
        QCoreApplication::processEvents();
        const bool ticked = rows->contact(i).checked;
        if (!m_running) {
            if (ticked)
                ++notProcessed;
            continue;
        }
        if (!ticked)
            continue;
        try {
            switch (SendToContact(i)) {
            case Outcome::Sent:
                ++sent;
                break;
            case Outcome::Refused:
                ++refused;
                break;
            case Outcome::NoAnswer:
                ++noAnswer;
                break;
            }
        } catch (const std::exception&) {
            // The request failed: the row stays "Обрабатывается", the run goes on.
            ++noAnswer;
        }
    }

    progress->setValue(progress->maximum());
    start->show();
    stop->hide();
    m_running = false;
    // The final state is painted before the message comes up over it.
    dialogPaints.reset();
    listPaints.reset();

    // Success is reported only when every ticked contact was sent; otherwise the
    // counts say what happened.
    if (refused == 0 && noAnswer == 0 && notProcessed == 0) {
        ui::information(this, QStringLiteral("Рассылка успешно завершена !"));
    } else if (m_stopped) {
        ui::warning(this, QStringLiteral("Рассылка остановлена. Отправлено: %1, ошибок: %2, без ответа: %3, "
                                         "не обработано: %4.")
                              .arg(sent)
                              .arg(refused)
                              .arg(noAnswer)
                              .arg(notProcessed));
    } else {
        ui::warning(this, QStringLiteral("Рассылка завершена с ошибками. Отправлено: %1, ошибок: %2, без ответа: %3.")
                              .arg(sent)
                              .arg(refused)
                              .arg(noAnswer));
    }
    m_inRun = false;
    close();
}

void MailingDialog::stopClick()
{
    if (m_inRun)
        m_stopped = true;
    progress->setValue(progress->maximum());
    start->show();
    stop->hide();
    m_running = false;
}

MailingDialog::Outcome MailingDialog::SendToContact(int row)
{
    ContactBook* rows = &m_book;
    // The list shows the change at its next paint; no repaint of its own per row.
    rows->setStatus(row, ContactBook::Status::Processing);

    const PreparedMessage message = PrepareMessage();
    const QString key = m_settings.gatewayKey();
    const QString sender = from->text();
    const QString phone = rows->contact(row).phone;
    // The balance request follows the send request on the worker at once, whatever the
    // answer: one trip to the worker and back per contact instead of two.
    std::optional<GatewayAnswer> balance;
    const GatewayAnswer answer = request([&](GatewayClient& client) {
        GatewayAnswer sent = client.SendMessage(key, sender, phone, message.content, message.type);
        try {
            balance = client.RequestBalance(key);
        } catch (const std::exception&) {
            // panel 1 keeps the previous balance
        }
        return sent;
    });

    // The same answer again (the usual case) needs no new text in the hidden field.
    if (answer.body != m_sendBody) {
        m_sendBody = answer.body;
        send->setPlainText(codepage::toUnicode(answer.body));
    }
    m_lastAnswer = answer.text;

    if (balance)
        showBalance(*balance);

    const SendVerdict verdict = JudgeSendAnswer(m_lastAnswer);
    if (verdict == SendVerdict::NoAnswer)
        return Outcome::NoAnswer;  // the row stays "Обрабатывается"
    if (verdict == SendVerdict::Sent)
        rows->setStatus(row, ContactBook::Status::Sent);
    else
        rows->setStatus(row, ContactBook::Status::Refused);
    // After a stop the bar is full already; panel 0 counts the contacts judged, so it
    // stays true when the bar cannot move any more.
    progress->setValue(std::min(progress->value() + 1, progress->maximum()));
    ++m_processed;
    setPanel(0, QStringLiteral("Обработано: ") + QString::number(m_processed));
    return verdict == SendVerdict::Sent ? Outcome::Sent : Outcome::Refused;
}

void MailingDialog::RefreshBalance()
{
    const QString key = m_settings.gatewayKey();
    try {
        showBalance(request([&](GatewayClient& client) { return client.RequestBalance(key); }));
    } catch (const std::exception&) {
        // panel 1 keeps the previous balance
    }
}

void MailingDialog::showBalance(const GatewayAnswer& answer)
{
    balans->setText(answer.text);
    setPanel(1, QStringLiteral("Ваш баланс: ") + answer.text);
}

GatewayAnswer MailingDialog::request(std::function<GatewayAnswer(GatewayClient&)> job)
{
    struct Result {
        GatewayAnswer answer;
        std::exception_ptr error;
        std::promise<void> done;
        QEventLoop* loop = nullptr;  // touched on this thread only
    };
    auto result = std::make_shared<Result>();
    std::future<void> done = result->done.get_future();
    const ProxySettings proxy = m_settings.proxy();
    QEventLoop loop;
    result->loop = &loop;
    QMetaObject::invokeMethod(
        m_worker,
        [this, result, proxy, job = std::move(job)] {
            try {
                if (m_client->proxy() != proxy)
                    m_client->setProxy(proxy);
                result->answer = job(*m_client);
            } catch (...) {
                result->error = std::current_exception();
            }
            // The result is complete before this thread wakes the window's, which then
            // never has to wait for it. The dialog outlives every request on the worker.
            result->done.set_value();
            QMetaObject::invokeMethod(
                this,
                [result] {
                    if (result->loop)
                        result->loop->quit();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // Paints, clicks and the stop button go on while the request runs.
    loop.exec();
    result->loop = nullptr;
    // The loop can end early (the application quitting); the request still finishes.
    done.wait();
    if (result->error)
        std::rethrow_exception(result->error);
    return std::move(result->answer);
}

void MailingDialog::closeEvent(QCloseEvent* event)
{
    // A run goes on to its end and closes the dialog itself.
    if (m_inRun) {
        event->ignore();
        return;
    }
    FixedDialog::closeEvent(event);
}

void MailingDialog::reject()
{
    if (m_inRun)
        return;
    FixedDialog::reject();
}
