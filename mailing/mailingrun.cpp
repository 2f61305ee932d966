#include "mailing/mailingrun.h"

#include "base/codepage.h"
#include "mailing/placeholders.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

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
        return placeholders::unknownWarning(placeholders::scan(text).unknown);
    return translit ? QStringLiteral(
                          "Текст сообщения содержит символы, которые нельзя передать "
                          "транслитом: %1. Уберите их или снимите флажок \"Translit\".")
                          .arg(nameCharacters(textMissing))
                    : QStringLiteral("Текст сообщения содержит символы, которые нельзя отправить: %1.")
                          .arg(nameCharacters(textMissing));
}

namespace {

// Why a contact's message could not be made, for its row and its report line.
QString messageFailure(const std::exception& error)
{
    if (const auto* unsendable = dynamic_cast<const UnsendableText*>(&error))
        return QStringLiteral("текст сообщения содержит символы, которые нельзя отправить: %1.")
            .arg(nameCharacters(unsendable->characters));
    return QStringLiteral("сообщение не составлено: %1").arg(QString::fromLocal8Bit(error.what()));
}

// The gateway's refusal as a row's tooltip and the final message name it: one line of
// bounded length (a gateway may answer with a whole page).
QString refusalOf(const QString& answer)
{
    constexpr qsizetype kLongest = 200;
    QString text = answer.simplified();
    if (text.size() > kLongest)
        text = text.left(kLongest - 1) + QChar(0x2026);
    return text.isEmpty() ? QStringLiteral("отказ без пояснения") : text;
}

// A refusal as a sentence names it: without the gateway's own "Ошибка:" before it and
// without a closing full stop.
QString refusalName(const QString& refusal)
{
    QString name = refusal;
    const QString word = QStringLiteral("Ошибка:");
    if (name.startsWith(word, Qt::CaseInsensitive) && name.size() > word.size())
        name = name.mid(word.size()).trimmed();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

// Why an answer that came gave no verdict.
QString noVerdictReason(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return QStringLiteral("шлюз ответил пустым ответом.");
    return QStringLiteral("ответ шлюза не прочитан: он не в кодировке UTF-8.");
}

}  // namespace

QString MailingVerdict::skippedSentence() const
{
    QStringList passed;
    if (duplicates > 0)
        passed.append(QStringLiteral("повторы номеров — %1").arg(duplicates));
    if (stopListed > 0)
        passed.append(QStringLiteral("в стоп-листе — %1").arg(stopListed));
    if (passed.isEmpty())
        return {};
    return QStringLiteral("\nПропущено: ") + passed.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString MailingVerdict::message() const
{
    // Success is reported only when every ticked contact was sent; otherwise the counts
    // say what happened.
    if (success())
        return QStringLiteral("Рассылка успешно завершена !") + skippedSentence();
    const bool ended =
        stopped || recordFailed || !unreachable.isEmpty() || !refusing.isEmpty() || !stopListFailure.isEmpty();
    QString counts = QStringLiteral("Отправлено: %1, ошибок: %2, без ответа: %3").arg(sent).arg(refused).arg(noAnswer);
    if (notSent > 0)
        counts += QStringLiteral(", не отправлено: %1").arg(notSent);
    if (ended || notProcessed > 0)
        counts += QStringLiteral(", не обработано: %1").arg(notProcessed);
    counts += QLatin1Char('.');
    counts += skippedSentence();
    if (!unreachable.isEmpty())  // the reason is named already
        return QStringLiteral("Шлюз недоступен, рассылка прервана: %1\n%2").arg(unreachable, counts);
    if (!refusing.isEmpty())
        return QStringLiteral("Шлюз отклоняет запросы: %1. Рассылка прервана.\n%2").arg(refusalName(refusing), counts);
    if (commonestRefusalCount > 0)
        counts += QStringLiteral("\nЧаще всего шлюз отвечал: %1 (%2).")
                      .arg(refusalName(commonestRefusal))
                      .arg(commonestRefusalCount);
    if (recordFailed)
        return QStringLiteral("Рассылка прервана: без записи в отчёт и журнал ничего не отправляется.\n") + counts;
    if (!stopListFailure.isEmpty())
        return QStringLiteral("Рассылка прервана: без стоп-листа рассылать нельзя.\n%1\n%2")
            .arg(stopListFailure, counts);
    if (commonestCount > 0) {
        QString reason = commonestReason;
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        counts += QStringLiteral("\nЧаще всего: %1 (%2).").arg(reason).arg(commonestCount);
    }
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

// What a connection's thread hands back for one request.
struct MailingRun::Result {
    int lane = 0;
    bool balance = false;  // a balance request alone, not a send
    int row = 0;
    GatewayAnswer answer;
    std::optional<GatewayAnswer> balanceAfter;  // asked right after the send, when it was
    std::exception_ptr error;                   // the request's own failure
};

// Where the connections' threads leave their results for the run's thread.
struct MailingRun::Inbox {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Result> done;
    QEventLoop* loop = nullptr;  // the run's thread waits in it; touched on that thread only

    bool empty()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return done.empty();
    }
};

// One run: its rows, its connections and what is under way on them.
struct MailingRun::Schedule {
    using Clock = std::chrono::steady_clock;

    Schedule(const QList<MailingRecipient>& rows, int lanes)
        : recipients(rows)
        , balanceWithSend(lanes == 1)
        , inbox(std::make_shared<Inbox>())
    {
        for (int lane = lanes - 1; lane >= 0; --lane)
            idle.push_back(lane);
    }

    const QList<MailingRecipient>& recipients;
    // One connection: each send is followed by a balance request on the same trip, and
    // the run waits for both before the next row. Several: the balance goes by requests
    // of its own, at most one a second and once more after the last send.
    const bool balanceWithSend;
    const std::shared_ptr<Inbox> inbox;
    std::vector<int> idle;  // connections without a request, the first one last
    qsizetype next = 0;     // the next row to look at
    int sending = 0;        // sends under way
    bool balanceBusy = false;
    bool balanceWanted = false;  // a send was answered after the last balance request began
    // A send ended after the last balance request began: the balance after the last send
    // is asked then, so that the panel ends with what the gateway holds even when that
    // send's answer was lost after it was taken.
    bool finalWanted = false;
    std::optional<Clock::time_point> lastBalance;
    std::optional<Clock::time_point> balanceDue;  // a balance request waits for this time

    bool sendsLeft(bool running) const { return running && next < recipients.size(); }
    bool over(bool running) const
    {
        return sending == 0 && !balanceBusy && !balanceWanted && !finalWanted && !sendsLeft(running);
    }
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

void MailingRun::count(MailingVerdict& verdict, ContactOutcome outcome)
{
    switch (outcome) {
    case ContactOutcome::Sent: ++verdict.sent; break;
    case ContactOutcome::Refused: ++verdict.refused; break;
    case ContactOutcome::NoAnswer: ++verdict.noAnswer; break;
    case ContactOutcome::NotSent: ++verdict.notSent; break;
    case ContactOutcome::NotProcessed: ++verdict.notProcessed; break;
    case ContactOutcome::Duplicate: ++verdict.duplicates; break;
    case ContactOutcome::StopListed: ++verdict.stopListed; break;
    case ContactOutcome::Processing: break;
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
    m_refusalsInRow = 0;
    m_refusalsAtStart = 0;
    m_firstRefusal.clear();
    m_unreachable.clear();
    m_refusing.clear();
    m_refusals.clear();
    m_commonestRefusal.clear();
    m_recordFailed = false;
    m_stopListFailure.clear();
    m_reasons.clear();
    m_commonestReason.clear();
    m_stopFlag = std::make_shared<std::atomic<bool>>(false);
    m_progressMaximum = int(recipients.size());
    setProgress(0);
    keepLanes(m_connections);
    for (const auto& lane : m_lanes)
        lane->client->cutBalancesAt(std::chrono::steady_clock::time_point::max());

    MailingVerdict verdict;
    // Whom the run passes over is settled before its first send.
    const QList<MailingRecipient> toSend = judgeSkips(recipients, verdict);
    Schedule schedule(toSend, int(m_lanes.size()));
    for (;;) {
        takeResults(schedule, verdict);
        nextRow(schedule);
        startBalance(schedule);
        startSends(schedule, verdict);
        if (schedule.over(m_running))
            break;
        awaitResults(*schedule.inbox, schedule.balanceDue);
    }
    // The ticked rows a stop left.
    for (; schedule.next < toSend.size(); ++schedule.next) {
        if (toSend[schedule.next].ticked)
            count(verdict, ContactOutcome::NotProcessed);
    }
    verdict.stopped = m_stopped;
    verdict.unreachable = m_unreachable;
    verdict.recordFailed = m_recordFailed;
    verdict.stopListFailure = m_stopListFailure;
    verdict.commonestReason = m_commonestReason;
    verdict.commonestCount = m_reasons.value(m_commonestReason);
    verdict.refusing = m_refusing;
    verdict.commonestRefusal = m_commonestRefusal;
    verdict.commonestRefusalCount = m_refusals.value(m_commonestRefusal);

    setProgress(m_progressMaximum);
    m_running = false;
    // Every request of the run has ended; a balance asked after it goes on as ever.
    for (const auto& lane : m_lanes)
        lane->client->cutBalancesAt(std::chrono::steady_clock::time_point::max());
    Q_EMIT finished(verdict);
    m_inRun = false;
    return verdict;
}

QList<MailingRecipient> MailingRun::judgeSkips(const QList<MailingRecipient>& recipients, MailingVerdict& verdict)
{
    const RunSkips skips = std::exchange(m_skips, {});
    if (skips.isEmpty())
        return recipients;
    QList<MailingRecipient> toSend = recipients;
    for (const RunSkip& skip : skips.skipped) {
        if (skip.at < 0 || skip.at >= toSend.size() || toSend[skip.at].row != skip.row || !toSend[skip.at].ticked)
            continue;  // not of this list
        toSend[skip.at].ticked = false;
        const QString reason = skipReason(skip);
        Q_EMIT statusChanged(skip.row, skip.outcome, reason);
        Q_EMIT contactJudged(skip.row, skip.outcome, QByteArray(), reason);
        count(verdict, skip.outcome);
    }
    setProgress(verdict.duplicates + verdict.stopListed);
    return toSend;
}

void MailingRun::takeResults(Schedule& s, MailingVerdict& verdict)
{
    std::deque<Result> came;
    {
        const std::lock_guard<std::mutex> guard(s.inbox->lock);
        came.swap(s.inbox->done);
    }
    for (const Result& done : came) {
        s.idle.push_back(done.lane);
        if (done.balance) {
            s.balanceBusy = false;
            if (!done.error)
                Q_EMIT balanceChanged(balanceText(done.answer));
            continue;
        }
        --s.sending;
        s.finalWanted = !s.balanceWithSend;
        count(verdict, sendEnded(s, done));
    }
}

void MailingRun::nextRow(Schedule& s)
{
    // The run's one point per row where its caller reacts to the user (a stop among
    // others): before each row it comes to, ticked or not.
    while (s.next < s.recipients.size()) {
        QCoreApplication::processEvents();
        if (!m_running || s.recipients[s.next].ticked)
            return;
        ++s.next;
    }
}

void MailingRun::startBalance(Schedule& s)
{
    using Clock = Schedule::Clock;
    constexpr auto kBalanceInterval = std::chrono::seconds(1);

    s.balanceDue.reset();
    if (!m_running) {
        // After a stop no balance request starts.
        s.balanceWanted = false;
        s.finalWanted = false;
    }
    const bool lastSendDone = s.sending == 0 && !s.sendsLeft(m_running);
    if (s.balanceBusy || !(s.balanceWanted || (lastSendDone && s.finalWanted)))
        return;
    // The balance goes first onto a free connection, so that sends can't starve it.
    const Clock::time_point now = Clock::now();
    const Clock::time_point due = lastSendDone || !s.lastBalance ? now : *s.lastBalance + kBalanceInterval;
    if (due > now) {
        s.balanceDue = due;
        return;
    }
    if (s.idle.empty())
        return;
    const int lane = s.idle.back();
    s.idle.pop_back();
    s.balanceBusy = true;
    s.balanceWanted = false;
    s.finalWanted = false;
    s.lastBalance = now;
    post(lane, true, 0, s.inbox,
         [key = m_key](GatewayClient& client, Result& done) { done.answer = client.RequestBalance(key); });
}

void MailingRun::startSends(Schedule& s, MailingVerdict& verdict)
{
    while (!s.idle.empty() && s.sendsLeft(m_running)) {
        // After a failure the sends under way are judged first: one more failure may be
        // an outage, and only those under way then are left in doubt. So after a refusal
        // that begins the run: the next may show a wrong key.
        if ((m_failuresInRow > 0 || m_refusalsAtStart > 0) && s.sending > 0)
            return;
        const MailingRecipient& r = s.recipients[s.next++];
        if (const std::optional<ContactOutcome> notSent = SendToContact(s, r))
            count(verdict, *notSent);
        if (!s.idle.empty())
            nextRow(s);
    }
}

std::optional<ContactOutcome> MailingRun::SendToContact(Schedule& s, const MailingRecipient& r)
{
    if (const std::optional<ContactOutcome> held = heldByStopList(r))
        return held;
    MailingMessage message;
    try {
        message = startContact(r);
    } catch (const std::exception& e) {
        return judgeFailure(r.row, ContactOutcome::NotSent, messageFailure(e));
    }
    if (!mayStartSend(r.row, r.phone))
        return ContactOutcome::NotSent;
    const int lane = s.idle.back();
    s.idle.pop_back();
    ++s.sending;
    // With one connection the balance request follows the send on its thread at once,
    // whatever the answer: one trip there and back per contact instead of two. None
    // starts once the run is stopped.
    const std::shared_ptr<std::atomic<bool>> balanceAfter =
        s.balanceWithSend ? m_stopFlag : std::shared_ptr<std::atomic<bool>>();
    post(lane, false, r.row, s.inbox,
         [key = m_key, message, phone = r.phone, balanceAfter](GatewayClient& client, Result& done) {
             done.answer =
                 client.SendMessage(key, message.sender, phone, message.message.content, message.message.type);
             if (!balanceAfter || balanceAfter->load())
                 return;
             try {
                 done.balanceAfter = client.RequestBalance(key);
             } catch (const std::exception&) {
                 // the balance shown stays
             }
         });
    return std::nullopt;
}

ContactOutcome MailingRun::sendEnded(Schedule& s, const Result& done)
{
    if (done.error)
        return requestFailed(done.row, done.error);
    takeSendAnswer(done.answer.body);
    if (done.balanceAfter)
        Q_EMIT balanceChanged(balanceText(*done.balanceAfter));
    s.balanceWanted = !s.balanceWithSend;
    return judgeContact(done.row, done.answer);
}

void MailingRun::awaitResults(Inbox& inbox, std::optional<std::chrono::steady_clock::time_point> due,
                              QEventLoop::ProcessEventsFlags flags)
{
    // Paints, clicks and the stop go on until an answer comes or the balance is due.
    if (!inbox.empty())
        return;
    QEventLoop loop;
    QTimer balanceTimer;
    if (due) {
        balanceTimer.setSingleShot(true);
        balanceTimer.setTimerType(Qt::PreciseTimer);
        connect(&balanceTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
        balanceTimer.start(int(std::max<qint64>(0, left.count())));
    }
    inbox.loop = &loop;
    loop.exec(flags);
    inbox.loop = nullptr;
    // The loop returns at once while the application quits; the requests under way
    // still end and are judged.
    std::unique_lock<std::mutex> lock(inbox.lock);
    const auto answered = [&] { return !inbox.done.empty(); };
    if (due)
        inbox.arrived.wait_until(lock, *due, answered);
    else
        inbox.arrived.wait(lock, answered);
}

void MailingRun::post(int lane, bool balance, int row, const std::shared_ptr<Inbox>& inbox, Job job)
{
    Lane* on = m_lanes[std::size_t(lane)].get();
    const ProxySettings proxy = m_proxy;
    QMetaObject::invokeMethod(
        on->worker,
        [this, on, lane, balance, row, inbox, proxy, job = std::move(job)] {
            Result done{lane, balance, row, {}, {}, {}};
            try {
                if (on->client->proxy() != proxy)
                    on->client->setProxy(proxy);
                job(*on->client, done);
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
                    // A wake for a result taken already would end the next wait too early.
                    if (inbox->loop && !inbox->empty())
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

MailingMessage MailingRun::startContact(const MailingRecipient& r)
{
    Q_EMIT statusChanged(r.row, ContactOutcome::Processing, QString());
    return m_messageSource ? m_messageSource(r) : MailingMessage{};
}

void MailingRun::takeSendAnswer(const QByteArray& body)
{
    // The same answer again (the usual case) is not reported again.
    if (body != m_sendBody) {
        m_sendBody = body;
        Q_EMIT sendAnswerChanged(m_sendBody);
    }
}

ContactOutcome MailingRun::judgeContact(int row, const GatewayAnswer& answer)
{
    const ContactOutcome outcome = JudgeSendAnswer(answer.text);
    if (outcome == ContactOutcome::NoAnswer) {
        // An answer that says nothing: the gateway took the request and may have sent it,
        // and gave no verdict; so many in a row are an outage.
        const QString reason = noVerdictReason(answer.body);
        rememberReason(reason);
        Q_EMIT statusChanged(row, outcome, reason);
        Q_EMIT contactJudged(row, outcome, answer.body, reason);
        countFailure(reason);
        return outcome;
    }
    // The gateway gave its verdict: a failure before it was no outage.
    m_failuresInRow = 0;
    if (outcome == ContactOutcome::Refused) {
        Q_EMIT statusChanged(row, outcome, refusalOf(answer.text));
    } else {
        Q_EMIT statusChanged(row, outcome, QString());
        m_refusalsInRow = 0;
        m_refusalsAtStart = -1;
    }
    // After a stop the progress is full already; the count of contacts judged stays
    // true when the progress cannot move any more.
    setProgress(std::min(m_progress + 1, m_progressMaximum));
    ++m_processed;
    Q_EMIT processedChanged(m_processed);
    Q_EMIT contactJudged(row, outcome, answer.body, QString());
    if (outcome == ContactOutcome::Refused)
        countRefusal(refusalOf(answer.text));
    return outcome;
}

void MailingRun::countRefusal(const QString& answer)
{
    const int times = ++m_refusals[answer];
    if (times > m_refusals.value(m_commonestRefusal))
        m_commonestRefusal = answer;
    ++m_refusalsInRow;
    if (m_refusalsAtStart == 0)
        m_firstRefusal = answer;
    if (m_refusalsAtStart >= 0)
        m_refusalsAtStart = answer == m_firstRefusal ? m_refusalsAtStart + 1 : -1;
    // The same refusal to the first sends is the account's or the key's, not the
    // numbers'; a long row of refusals later is the gateway's too.
    if (!m_running)
        return;
    if (m_refusalsAtStart >= kRefusalsAtStart)
        m_refusing = m_firstRefusal;
    else if (m_refusalsInRow >= kRefusalsInRow)
        m_refusing = m_commonestRefusal;
    else
        return;
    endSending();
}

void MailingRun::countFailure(const QString& reason, bool outage)
{
    // A failure before any verdict ends the refusals that began the run.
    if (m_refusalsAtStart == 0)
        m_refusalsAtStart = -1;
    if (m_running && (++m_failuresInRow >= kFailuresInRow || outage)) {
        m_unreachable = reason;
        endSending();
    }
}

void MailingRun::rememberReason(const QString& reason)
{
    if (reason.isEmpty())
        return;
    const int times = ++m_reasons[reason];
    if (times > m_reasons.value(m_commonestReason))
        m_commonestReason = reason;
}

ContactOutcome MailingRun::judgeFailure(int row, ContactOutcome outcome, const QString& reason)
{
    rememberReason(reason);
    Q_EMIT statusChanged(row, outcome, reason);
    Q_EMIT contactJudged(row, outcome, QByteArray(), reason);
    return outcome;
}

ContactOutcome MailingRun::requestFailed(int row, std::exception_ptr error)
{
    ContactOutcome outcome = ContactOutcome::NoAnswer;  // in doubt, the request may have left
    QString reason;
    bool certificate = false;
    try {
        std::rethrow_exception(error);
    } catch (const GatewayError& e) {
        if (!e.requestMayHaveLeft())
            outcome = ContactOutcome::NotSent;
        if (e.kind() == GatewayError::Kind::Unsendable)
            return judgeFailure(row, outcome, e.reason());  // the contact's own message, not the gateway
        reason = e.reason();
        certificate = e.kind() == GatewayError::Kind::Certificate;
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QStringLiteral("неизвестная ошибка.");
    }
    judgeFailure(row, outcome, reason);
    // A refused certificate won't pass on the next try either; so many failures in a
    // row are an outage, not a bad contact: the run ends before it burns the list.
    countFailure(reason, certificate);
    return outcome;
}

std::optional<ContactOutcome> MailingRun::heldByStopList(const MailingRecipient& r)
{
    if (!m_stopCheck)
        return std::nullopt;
    const StopCheck check = m_stopCheck(r.phone);
    if (!check.failure.isEmpty()) {
        judgeFailure(r.row, ContactOutcome::NotSent, QStringLiteral("стоп-лист не прочитан."));
        if (m_running) {
            m_stopListFailure = check.failure;
            endSending();
        }
        return ContactOutcome::NotSent;
    }
    if (!check.stopped)
        return std::nullopt;
    Q_EMIT statusChanged(r.row, ContactOutcome::StopListed, QString());
    Q_EMIT contactJudged(r.row, ContactOutcome::StopListed, QByteArray(), QString());
    setProgress(std::min(m_progress + 1, m_progressMaximum));
    return ContactOutcome::StopListed;
}

bool MailingRun::mayStartSend(int row, const QString& phone)
{
    if (m_sendGate && !m_sendGate(row, phone)) {
        judgeFailure(row, ContactOutcome::NotSent, QStringLiteral("отчёт или журнал рассылки не записан."));
        if (m_running) {
            m_recordFailed = true;
            endSending();
        }
        return false;
    }
    Q_EMIT sendStarting(row, phone);
    return true;
}

void MailingRun::RefreshBalance()
{
    // On the first connection, as a run's requests; its result comes to an inbox of its own.
    const auto inbox = std::make_shared<Inbox>();
    post(0, true, 0, inbox,
         [key = m_key](GatewayClient& client, Result& done) { done.answer = client.RequestBalance(key); });
    awaitResults(*inbox, std::nullopt);
    Result done;
    {
        const std::lock_guard<std::mutex> guard(inbox->lock);
        done = std::move(inbox->done.front());
    }
    // A failed request changes nothing: the balance shown stays.
    if (!done.error)
        Q_EMIT balanceChanged(balanceText(done.answer));
}

std::optional<GatewayAnswer> MailingRun::askBalance(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The request itself fails at the bound, so its result comes soon after.
    m_lanes.front()->client->cutBalancesAt(deadline);
    const auto inbox = std::make_shared<Inbox>();
    post(0, true, 0, inbox,
         [key = m_key](GatewayClient& client, Result& done) { done.answer = client.RequestBalance(key); });
    awaitResults(*inbox, std::nullopt, QEventLoop::ExcludeUserInputEvents);
    Result done;
    {
        const std::lock_guard<std::mutex> guard(inbox->lock);
        done = std::move(inbox->done.front());
    }
    m_lanes.front()->client->cutBalancesAt(std::chrono::steady_clock::time_point::max());
    if (done.error)
        return std::nullopt;  // a failed request: the balance is unknown
    return done.answer;
}
