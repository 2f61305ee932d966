#include "mailing/mailingrun.h"

#include "contacts/codepage.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <exception>
#include <future>
#include <optional>

QString mailingFieldsWarning(const QString& sender, const QString& text, bool translit)
{
    if (sender.isEmpty())
        return QStringLiteral("Вы не заполнили поле \"Отправитель\" !");
    if (text.isEmpty())
        return QStringLiteral("Введите текст сообщения !");
    const QStringList senderMissing = codepage::missingCharacters(sender);
    if (!senderMissing.isEmpty()) {
        return QStringLiteral(
                   "Поле \"Отправитель\" содержит символы, которые нельзя отправить: %1. "
                   "Отправитель может состоять только из символов кодировки Windows-1251.")
            .arg(nameCharacters(senderMissing));
    }
    const QStringList textMissing = unsendableCharacters(text, translit);
    if (textMissing.isEmpty())
        return {};
    return translit ? QStringLiteral(
                          "Текст сообщения содержит символы, которые нельзя передать "
                          "транслитом: %1. Уберите их или снимите флажок \"Translit\".")
                          .arg(nameCharacters(textMissing))
                    : QStringLiteral("Текст сообщения содержит символы, которые нельзя отправить: %1.")
                          .arg(nameCharacters(textMissing));
}

QString MailingVerdict::message() const
{
    // Success is reported only when every ticked contact was sent; otherwise the counts
    // say what happened.
    if (success())
        return QStringLiteral("Рассылка успешно завершена !");
    if (stopped) {
        return QStringLiteral(
                   "Рассылка остановлена. Отправлено: %1, ошибок: %2, без ответа: %3, "
                   "не обработано: %4.")
            .arg(sent)
            .arg(refused)
            .arg(noAnswer)
            .arg(notProcessed);
    }
    return QStringLiteral("Рассылка завершена с ошибками. Отправлено: %1, ошибок: %2, без ответа: %3.")
        .arg(sent)
        .arg(refused)
        .arg(noAnswer);
}

MailingRun::MailingRun(QObject* parent)
    : QObject(parent)
{
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("gateway"));
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_client = std::make_unique<GatewayClient>(GatewayAddress::standard()); },
        Qt::QueuedConnection);
}

MailingRun::~MailingRun()
{
    // The client goes on the thread that used it; a request under way ends first.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_client.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void MailingRun::setGatewayAddress(const GatewayAddress& address)
{
    if (m_inRun)
        return;
    QMetaObject::invokeMethod(
        m_worker, [this, address] { m_client = std::make_unique<GatewayClient>(address); },
        Qt::BlockingQueuedConnection);
}

void MailingRun::setProgress(int value)
{
    m_progress = value;
    Q_EMIT progressChanged(m_progress, m_progressMaximum);
}

MailingVerdict MailingRun::run(const QList<MailingRecipient>& recipients)
{
    // A stop lets a second start through while the rows left are passed over; that
    // would begin a run inside the run.
    if (m_inRun)
        return {};
    m_inRun = true;
    m_running = true;
    m_stopped = false;
    m_processed = 0;
    m_progressMaximum = int(recipients.size());
    setProgress(0);

    MailingVerdict verdict;
    for (const MailingRecipient& r : recipients) {
        // The run's one point per row where its caller reacts to the user.
        QCoreApplication::processEvents();
        if (!m_running) {
            if (r.ticked)
                ++verdict.notProcessed;
            continue;
        }
        if (!r.ticked)
            continue;
        try {
            switch (SendToContact(r.row, r.phone)) {
            case Outcome::Sent: ++verdict.sent; break;
            case Outcome::Refused: ++verdict.refused; break;
            case Outcome::NoAnswer: ++verdict.noAnswer; break;
            }
        } catch (const std::exception&) {
            // No request went out or it failed: the row stays Processing, the run goes on.
            ++verdict.noAnswer;
            Q_EMIT contactJudged(r.row, Outcome::NoAnswer, {});
        }
    }
    verdict.stopped = m_stopped;

    setProgress(m_progressMaximum);
    m_running = false;
    Q_EMIT finished(verdict);
    m_inRun = false;
    return verdict;
}

void MailingRun::stop()
{
    if (!m_inRun)
        return;
    m_stopped = true;
    m_running = false;
    setProgress(m_progressMaximum);
}

MailingRun::Outcome MailingRun::SendToContact(int row, const QString& phone)
{
    Q_EMIT statusChanged(row, Status::Processing);

    const MailingMessage message = m_messageSource ? m_messageSource() : MailingMessage{};
    const QString key = m_key;
    // The balance request follows the send request on the worker at once, whatever the
    // answer: one trip to the worker and back per contact instead of two.
    std::optional<GatewayAnswer> balance;
    Q_EMIT sendStarting(row, phone);
    const GatewayAnswer answer = request([&](GatewayClient& client) {
        GatewayAnswer sent =
            client.SendMessage(key, message.sender, phone, message.message.content, message.message.type);
        try {
            balance = client.RequestBalance(key);
        } catch (const std::exception&) {
            // the balance shown stays
        }
        return sent;
    });

    // The same answer again (the usual case) is not reported again.
    if (answer.body != m_sendBody) {
        m_sendBody = answer.body;
        Q_EMIT sendAnswerChanged(m_sendBody);
    }
    if (balance)
        Q_EMIT balanceChanged(balance->text);

    const SendVerdict verdict = JudgeSendAnswer(answer.text);
    Outcome outcome = Outcome::NoAnswer;
    if (verdict != SendVerdict::NoAnswer)
        outcome = verdict == SendVerdict::Sent ? Outcome::Sent : Outcome::Refused;
    Q_EMIT contactJudged(row, outcome, answer.body);
    if (verdict == SendVerdict::NoAnswer)
        return Outcome::NoAnswer;  // the row stays Processing
    Q_EMIT statusChanged(row, verdict == SendVerdict::Sent ? Status::Sent : Status::Refused);
    // After a stop the progress is full already; the count of contacts judged stays
    // true when the progress cannot move any more.
    setProgress(std::min(m_progress + 1, m_progressMaximum));
    ++m_processed;
    Q_EMIT processedChanged(m_processed);
    return verdict == SendVerdict::Sent ? Outcome::Sent : Outcome::Refused;
}

void MailingRun::RefreshBalance()
{
    const QString key = m_key;
    try {
        const GatewayAnswer answer = request([&](GatewayClient& client) { return client.RequestBalance(key); });
        Q_EMIT balanceChanged(answer.text);
    } catch (const std::exception&) {
        // the balance shown stays
    }
}

GatewayAnswer MailingRun::request(std::function<GatewayAnswer(GatewayClient&)> job)
{
    struct Result {
        GatewayAnswer answer;
        std::exception_ptr error;
        std::promise<void> done;
        QEventLoop* loop = nullptr;  // touched on this thread only
    };
    auto result = std::make_shared<Result>();
    std::future<void> done = result->done.get_future();
    const ProxySettings proxy = m_proxy;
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
            // The result is complete before this thread wakes the caller's, which then
            // never has to wait for it. The run outlives every request on the worker.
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
    // Paints, clicks and the stop go on while the request runs.
    loop.exec();
    result->loop = nullptr;
    // The loop can end early (the application quitting); the request still finishes.
    done.wait();
    if (result->error)
        std::rethrow_exception(result->error);
    return std::move(result->answer);
}
