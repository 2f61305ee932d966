#include "mailing/mailingrun.h"

#include "base/codepage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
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
    const bool ended = stopped || recordFailed || !unreachable.isEmpty();
    QString counts = QStringLiteral("Отправлено: %1, ошибок: %2, без ответа: %3").arg(sent).arg(refused).arg(noAnswer);
    if (notSent > 0)
        counts += QStringLiteral(", не отправлено: %1").arg(notSent);
    if (ended || notProcessed > 0)
        counts += QStringLiteral(", не обработано: %1").arg(notProcessed);
    counts += QLatin1Char('.');
    if (!unreachable.isEmpty())
        return QStringLiteral("Шлюз недоступен, рассылка прервана: %1\n%2").arg(unreachable, counts);
    if (recordFailed)
        return QStringLiteral("Рассылка прервана: без записи в отчёт и журнал ничего не отправляется.\n") + counts;
    if (stopped)
        return QStringLiteral("Рассылка остановлена. ") + counts;
    return QStringLiteral("Рассылка завершена с ошибками. ") + counts;
}

// One connection to the gateway: a client on a thread of its own.
struct MailingRun::Lane {
    QThread thread;
    QObject* worker = nullptr;  // lives on the thread; runs the requests
    // Made, used and destroyed on the thread only.
    std::unique_ptr<GatewayClient> client;

    Lane(const GatewayAddress& address, const std::shared_ptr<GatewayCookies>& cookies)
    {
        worker = new QObject;
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        thread.setObjectName(QStringLiteral("gateway"));
        thread.start();
        // Made before the lane is used: a stop reaches the client from the run's thread.
        QMetaObject::invokeMethod(
            worker, [this, address, cookies] { client = std::make_unique<GatewayClient>(address, cookies); },
            Qt::BlockingQueuedConnection);
    }

    ~Lane()
    {
        // The client goes on the thread that used it; a request under way ends first.
        QMetaObject::invokeMethod(
            worker, [this] { client.reset(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    void setAddress(const GatewayAddress& address, const std::shared_ptr<GatewayCookies>& cookies)
    {
        QMetaObject::invokeMethod(
            worker, [this, address, cookies] { client = std::make_unique<GatewayClient>(address, cookies); },
            Qt::BlockingQueuedConnection);
    }
};

// Where the connections' threads leave their results for the run's thread.
struct MailingRun::Inbox {
    struct Done {
        int lane = 0;
        bool balance = false;
        int row = 0;
        GatewayAnswer answer;
        std::exception_ptr error;
    };
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Done> done;
    QEventLoop* loop = nullptr;  // touched on the run's thread only
};

MailingRun::MailingRun(QObject* parent)
    : QObject(parent)
    , m_cookies(makeGatewayCookies())
{
    m_lanes.push_back(std::make_unique<Lane>(m_address, m_cookies));
}

MailingRun::~MailingRun() = default;

void MailingRun::setGatewayAddress(const GatewayAddress& address)
{
    if (m_inRun)
        return;
    m_address = address;
    m_cookies = makeGatewayCookies();
    for (const auto& lane : m_lanes)
        lane->setAddress(m_address, m_cookies);
}

void MailingRun::setConnections(int connections) { m_connections = std::clamp(connections, 1, kMaxConnections); }

void MailingRun::keepLanes(int count)
{
    while (int(m_lanes.size()) > count)
        m_lanes.pop_back();
    while (int(m_lanes.size()) < count)
        m_lanes.push_back(std::make_unique<Lane>(m_address, m_cookies));
}

void MailingRun::setProgress(int value)
{
    m_progress = value;
    Q_EMIT progressChanged(m_progress, m_progressMaximum);
}

void MailingRun::count(MailingVerdict& verdict, Outcome outcome)
{
    switch (outcome) {
    case Outcome::Sent: ++verdict.sent; break;
    case Outcome::Refused: ++verdict.refused; break;
    case Outcome::NoAnswer: ++verdict.noAnswer; break;
    case Outcome::NotSent: ++verdict.notSent; break;
    }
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
    m_failuresInRow = 0;
    m_unreachable.clear();
    m_recordFailed = false;
    m_stopFlag = std::make_shared<std::atomic<bool>>(false);
    m_progressMaximum = int(recipients.size());
    setProgress(0);
    const int connections = m_connections;
    keepLanes(connections);
    for (const auto& lane : m_lanes)
        lane->client->cutBalancesAt(std::chrono::steady_clock::time_point::max());

    MailingVerdict verdict;
    if (connections > 1) {
        runParallel(recipients, verdict);
    } else {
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
            count(verdict, SendToContact(r.row, r.phone));
        }
    }
    verdict.stopped = m_stopped;
    verdict.unreachable = m_unreachable;
    verdict.recordFailed = m_recordFailed;

    setProgress(m_progressMaximum);
    m_running = false;
    // Every request of the run has ended; a balance asked after it goes on as ever.
    for (const auto& lane : m_lanes)
        lane->client->cutBalancesAt(std::chrono::steady_clock::time_point::max());
    Q_EMIT finished(verdict);
    m_inRun = false;
    return verdict;
}

void MailingRun::runParallel(const QList<MailingRecipient>& recipients, MailingVerdict& verdict)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kBalanceInterval = std::chrono::seconds(1);

    const auto inbox = std::make_shared<Inbox>();
    QEventLoop loop;
    inbox->loop = &loop;
    QTimer balanceTimer;
    balanceTimer.setSingleShot(true);
    balanceTimer.setTimerType(Qt::PreciseTimer);
    connect(&balanceTimer, &QTimer::timeout, &loop, &QEventLoop::quit);

    std::vector<int> idle;  // connections without a request, the first one last
    for (int lane = int(m_lanes.size()) - 1; lane >= 0; --lane)
        idle.push_back(lane);
    qsizetype next = 0;  // the next row to look at
    int sending = 0;     // sends under way
    bool balanceBusy = false;
    bool balanceWanted = false;  // a send was answered after the last balance request began
    // A send ended after the last balance request began: the balance after the last send
    // is asked then, so that the panel ends with what the gateway holds even when that
    // send's answer was lost after it was taken.
    bool finalWanted = false;
    std::optional<Clock::time_point> lastBalance;
    const QString key = m_key;

    for (;;) {
        std::deque<Inbox::Done> came;
        {
            const std::lock_guard<std::mutex> guard(inbox->lock);
            came.swap(inbox->done);
        }
        for (Inbox::Done& done : came) {
            idle.push_back(done.lane);
            if (done.balance) {
                balanceBusy = false;
                if (!done.error)
                    Q_EMIT balanceChanged(done.answer.text);
                continue;
            }
            --sending;
            finalWanted = true;
            if (done.error) {
                count(verdict, requestFailed(done.row, done.error));
                continue;
            }
            m_failuresInRow = 0;
            takeSendAnswer(done.answer.body);
            balanceWanted = true;
            count(verdict, judgeContact(done.row, done.answer));
        }

        while (next < recipients.size() && !recipients[next].ticked)
            ++next;
        if (!m_running) {
            // After a stop no balance request starts.
            balanceWanted = false;
            finalWanted = false;
        }
        const bool sendsLeft = m_running && next < recipients.size();
        // The balance goes first onto a free connection, so that sends can't starve it.
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> balanceDue;
        const bool lastSendDone = sending == 0 && !sendsLeft;
        if ((balanceWanted || (lastSendDone && finalWanted)) && !balanceBusy) {
            const Clock::time_point due = lastSendDone || !lastBalance ? now : *lastBalance + kBalanceInterval;
            if (due > now) {
                balanceDue = due;
            } else if (!idle.empty()) {
                const int lane = idle.back();
                idle.pop_back();
                balanceBusy = true;
                balanceWanted = false;
                finalWanted = false;
                lastBalance = now;
                post(lane, true, 0, inbox, [key](GatewayClient& client) { return client.RequestBalance(key); });
            }
        }
        while (!idle.empty() && m_running && next < recipients.size()) {
            const MailingRecipient& r = recipients[next++];
            if (!r.ticked)
                continue;
            MailingMessage message;
            try {
                message = startContact(r.row);
            } catch (const std::exception&) {
                count(verdict, judgeFailure(r.row, Outcome::NotSent));
                continue;
            }
            if (!mayStartSend(r.row, r.phone)) {
                count(verdict, Outcome::NotSent);
                continue;
            }
            const int lane = idle.back();
            idle.pop_back();
            ++sending;
            post(lane, false, r.row, inbox, [key, message, phone = r.phone](GatewayClient& client) {
                return client.SendMessage(key, message.sender, phone, message.message.content, message.message.type);
            });
        }
        if (sending == 0 && !balanceBusy && !balanceWanted && !finalWanted && !(m_running && next < recipients.size()))
            break;

        // Paints, clicks and the stop go on until an answer comes or the balance is due.
        {
            const std::lock_guard<std::mutex> guard(inbox->lock);
            if (!inbox->done.empty())
                continue;
        }
        if (balanceDue) {
            balanceTimer.start(int(std::chrono::ceil<std::chrono::milliseconds>(*balanceDue - now).count()));
        }
        loop.exec();
        balanceTimer.stop();
        // The loop returns at once while the application quits; the requests under way
        // still end and are judged.
        std::unique_lock<std::mutex> lock(inbox->lock);
        const auto answered = [&] { return !inbox->done.empty(); };
        if (balanceDue)
            inbox->arrived.wait_until(lock, *balanceDue, answered);
        else
            inbox->arrived.wait(lock, answered);
    }
    inbox->loop = nullptr;

    // The ticked rows a stop left.
    for (; next < recipients.size(); ++next) {
        if (recipients[next].ticked)
            ++verdict.notProcessed;
    }
}

void MailingRun::post(int lane, bool balance, int row, const std::shared_ptr<Inbox>& inbox,
                      std::function<GatewayAnswer(GatewayClient&)> job)
{
    Lane* on = m_lanes[std::size_t(lane)].get();
    const ProxySettings proxy = m_proxy;
    QMetaObject::invokeMethod(
        on->worker,
        [this, on, lane, balance, row, inbox, proxy, job = std::move(job)] {
            Inbox::Done done{lane, balance, row, {}, {}};
            try {
                if (on->client->proxy() != proxy)
                    on->client->setProxy(proxy);
                done.answer = job(*on->client);
            } catch (...) {
                done.error = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> guard(inbox->lock);
                inbox->done.push_back(std::move(done));
            }
            inbox->arrived.notify_one();
            // The run outlives every request it handed out: it waits for all of them.
            QMetaObject::invokeMethod(
                this,
                [inbox] {
                    if (!inbox->loop)
                        return;
                    bool waiting = false;
                    {
                        const std::lock_guard<std::mutex> guard(inbox->lock);
                        waiting = !inbox->done.empty();
                    }
                    // A wake for a result the run has taken already would end its next
                    // wait too early.
                    if (waiting)
                        inbox->loop->quit();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void MailingRun::stop()
{
    if (!m_inRun)
        return;
    m_stopped = true;
    endSending();
}

void MailingRun::endSending()
{
    m_running = false;
    m_stopFlag->store(true);
    const auto cut = std::chrono::steady_clock::now() + kStopGrace;
    for (const auto& lane : m_lanes)
        lane->client->cutBalancesAt(cut);
    setProgress(m_progressMaximum);
}

MailingMessage MailingRun::startContact(int row)
{
    Q_EMIT statusChanged(row, Status::Processing);
    return m_messageSource ? m_messageSource() : MailingMessage{};
}

void MailingRun::takeSendAnswer(const QByteArray& body)
{
    // The same answer again (the usual case) is not reported again.
    if (body != m_sendBody) {
        m_sendBody = body;
        Q_EMIT sendAnswerChanged(m_sendBody);
    }
}

MailingRun::Outcome MailingRun::judgeContact(int row, const GatewayAnswer& answer)
{
    const SendVerdict verdict = JudgeSendAnswer(answer.text);
    if (verdict == SendVerdict::NoAnswer) {
        // An answer that says nothing: the gateway took the request and may have sent it.
        Q_EMIT statusChanged(row, Status::NoAnswer);
        Q_EMIT contactJudged(row, Outcome::NoAnswer, answer.body);
        return Outcome::NoAnswer;
    }
    const Outcome outcome = verdict == SendVerdict::Sent ? Outcome::Sent : Outcome::Refused;
    Q_EMIT statusChanged(row, outcome == Outcome::Sent ? Status::Sent : Status::Refused);
    // After a stop the progress is full already; the count of contacts judged stays
    // true when the progress cannot move any more.
    setProgress(std::min(m_progress + 1, m_progressMaximum));
    ++m_processed;
    Q_EMIT processedChanged(m_processed);
    Q_EMIT contactJudged(row, outcome, answer.body);
    return outcome;
}

MailingRun::Outcome MailingRun::judgeFailure(int row, Outcome outcome)
{
    Q_EMIT statusChanged(row, outcome == Outcome::NotSent ? Status::NotSent : Status::NoAnswer);
    Q_EMIT contactJudged(row, outcome, QByteArray());
    return outcome;
}

MailingRun::Outcome MailingRun::requestFailed(int row, std::exception_ptr error)
{
    Outcome outcome = Outcome::NoAnswer;  // in doubt, the request may have left
    QString reason;
    bool certificate = false;
    try {
        std::rethrow_exception(error);
    } catch (const GatewayError& e) {
        if (!e.requestMayHaveLeft())
            outcome = Outcome::NotSent;
        if (e.kind() == GatewayError::Kind::Unsendable)
            return judgeFailure(row, outcome);  // the contact's own message, not the gateway
        reason = e.reason();
        certificate = e.kind() == GatewayError::Kind::Certificate;
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QStringLiteral("неизвестная ошибка.");
    }
    judgeFailure(row, outcome);
    // A refused certificate won't pass on the next try either; so many failures in a
    // row are an outage, not a bad contact: the run ends before it burns the list.
    if (m_running && (certificate || ++m_failuresInRow >= kFailuresInRow)) {
        m_unreachable = reason;
        endSending();
    }
    return outcome;
}

bool MailingRun::mayStartSend(int row, const QString& phone)
{
    if (m_sendGate && !m_sendGate(row, phone)) {
        judgeFailure(row, Outcome::NotSent);
        if (m_running) {
            m_recordFailed = true;
            endSending();
        }
        return false;
    }
    Q_EMIT sendStarting(row, phone);
    return true;
}

MailingRun::Outcome MailingRun::SendToContact(int row, const QString& phone)
{
    MailingMessage message;
    try {
        message = startContact(row);
    } catch (const std::exception&) {
        return judgeFailure(row, Outcome::NotSent);
    }
    if (!mayStartSend(row, phone))
        return Outcome::NotSent;
    const QString key = m_key;
    // The balance request follows the send request on the worker at once, whatever the
    // answer: one trip to the worker and back per contact instead of two. None starts
    // once the run is stopped.
    std::optional<GatewayAnswer> balance;
    const std::shared_ptr<std::atomic<bool>> stopFlag = m_stopFlag;
    GatewayAnswer answer;
    try {
        answer = request([&, stopFlag](GatewayClient& client) {
            GatewayAnswer sent =
                client.SendMessage(key, message.sender, phone, message.message.content, message.message.type);
            if (stopFlag->load())
                return sent;
            try {
                balance = client.RequestBalance(key);
            } catch (const std::exception&) {
                // the balance shown stays
            }
            return sent;
        });
    } catch (...) {
        return requestFailed(row, std::current_exception());
    }
    m_failuresInRow = 0;

    takeSendAnswer(answer.body);
    if (balance)
        Q_EMIT balanceChanged(balance->text);
    return judgeContact(row, answer);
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
    Lane* first = m_lanes.front().get();
    QMetaObject::invokeMethod(
        first->worker,
        [this, first, result, proxy, job = std::move(job)] {
            try {
                if (first->client->proxy() != proxy)
                    first->client->setProxy(proxy);
                result->answer = job(*first->client);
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
