#pragma once

#include "base/contactoutcome.h"
#include "mailing/gatewayclient.h"
#include "mailing/messagetext.h"
#include "mailing/runskips.h"
#include "settings/proxysettings.h"
#include "settings/settingsfile.h"

#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One row of the contact list as a run sees it. A run gets every row, ticked or not:
// it passes over each, and counts the ticked ones it never reached after a stop.
struct MailingRecipient {
    int row = 0;
    QString phone;
    bool ticked = false;
    QString name;  // for the run's report
};

// What one contact gets: the sender and the prepared message.
struct MailingMessage {
    QString sender;
    PreparedMessage message;
};

// How a run ended, and the message that says so.
struct MailingVerdict {
    int sent = 0;
    int refused = 0;
    int noAnswer = 0;      // the request may have left, and no verdict came
    int notProcessed = 0;  // ticked rows passed over after a stop
    bool stopped = false;
    int notSent = 0;            // no byte of the request left
    QString unreachable;        // why the gateway can't be reached, when that ended the run
    bool recordFailed = false;  // the run ended because its record could not be written
    // Why the sends without an answer failed: the reason given most often (the first to
    // get there), and how often.
    QString commonestReason;
    int commonestCount = 0;
    // The gateway's refusal that ended the run: the same answer to the first sends, or
    // refusals in a row; empty when refusals didn't end it.
    QString refusing = {};
    // The refusal the gateway gave most often (the first to get there), and how often.
    QString commonestRefusal = {};
    int commonestRefusalCount = 0;
    int duplicates = 0;            // passed over: the number was an earlier ticked row's
    int stopListed = 0;            // passed over: the number is on the stop list
    QString stopListFailure = {};  // the run ended because the stop-list could not be read

    // Every ticked contact that the run did not pass over was sent.
    bool success() const { return refused == 0 && noAnswer == 0 && notProcessed == 0 && notSent == 0; }
    QString message() const;
    // The sentence that counts the contacts passed over; empty without any.
    QString skippedSentence() const;
};

// The start checks on the trimmed sender and text: the warning for the first that fails,
// or an empty text when a run may start. Nothing the user typed goes out changed: what
// the message cannot carry is named before anything is sent, and so is a placeholder the
// program does not know (placeholders.h).
QString mailingFieldsWarning(const QString& sender, const QString& text, bool translit);

// The mailing run: sends a message to every ticked contact and reports each step through
// its signals. It owns the program's gateway clients, each on a worker thread of its own:
// while requests are under way the caller's thread goes on handling its events (paints,
// clicks, the stop). The clients and their one cookie jar last from one run to the next.
//
// One loop runs every run: it hands sends to free connections and judges each as its
// answer comes. With one connection (the default) the contacts go one after another,
// each send followed on the same trip by a balance request, and the run waits for both
// before the next row. With more, up to that many sends are under way at once, each on a
// connection of its own; the balance is asked by one request at a time, at most one a
// second, and once more after the last send. A stop lets the sends
// under way finish and be judged and starts no other, nor any balance request; a balance
// request under way gets kStopGrace more. A send is never asked twice.
//
// A send that fails is judged by what the client knows: not sent (no byte of it left:
// safe to send again) or without answer (it may have reached the gateway). When the
// gateway can't be reached (kFailuresInRow requests in a row fail, or a certificate is
// refused) the run ends as a stop does, and its verdict says why. A send without a
// verdict counts as a failure too, whatever came back (nothing, bytes that aren't
// UTF-8): only an answer the gateway gave, taken or refused, starts that count anew. After
// a failure no further send starts while sends are under way: those are the only ones
// the outage leaves in doubt.
//
// Refusals have a count of their own, which only a taken send starts anew: the first
// kRefusalsAtStart sends of a run refused with one and the same answer (a wrong key), or
// kRefusalsInRow refusals in a row later, end the run the same way, naming that answer;
// a few bad numbers side by side don't. While the refusals that began the run are all
// alike, no further send starts while sends are under way either.
//
// The run ends as a stop does, too, when the send gate refuses a send (the run's record
// can't be written: nothing is sent without its record) or the stop-list can't be read.
class MailingRun : public QObject {
    Q_OBJECT
public:
    static constexpr int kFailuresInRow = 3;
    static constexpr int kRefusalsAtStart = 3;
    static constexpr int kRefusalsInRow = 10;
    static constexpr std::chrono::milliseconds kStopGrace{3000};

    explicit MailingRun(QObject* parent = nullptr);
    ~MailingRun() override;

    // Where the requests go (the build-time gateway unless changed). Only while no run
    // is under way; the clients made for the new address start without cookies.
    void setGatewayAddress(const GatewayAddress& address);
    void setKey(const QString& key) { m_key = key; }
    // Used from the next request on.
    void setProxy(const ProxySettings& proxy) { m_proxy = proxy; }
    // Sends under way at once, from the next run on; kept within 1 to kMaxConnections.
    void setConnections(int connections);
    int connections() const { return m_connections; }
    static constexpr int kMaxConnections = settingsfile::kMaxConnections;  // as Settings.ini allows
    // Asked once for each contact, with the contact, just before its send request: each
    // contact may get a text of its own, and an edit made during a run reaches the
    // contacts after it. May throw: that contact then gets no request and counts as not
    // sent.
    void setMessageSource(std::function<MailingMessage(const MailingRecipient&)> source)
    {
        m_messageSource = std::move(source);
    }
    // The same message for every contact.
    void setMessageSource(std::function<MailingMessage()> source)
    {
        if (source)
            m_messageSource = [source = std::move(source)](const MailingRecipient&) { return source(); };
        else
            m_messageSource = nullptr;
    }
    // Asked right before each send request is handed to a client, with the contact's
    // row and phone: false when the send must not start (its record can't be written).
    // The contact is then not sent and the run ends as after a stop.
    void setSendGate(std::function<bool(int row, const QString& phone)> gate) { m_sendGate = std::move(gate); }
    // The ticked recipients the next run passes over (decideSkips on its recipients):
    // judged at its start, before any send, each with its outcome and reason. That run
    // takes them; a run without them sends to every ticked recipient.
    void setSkips(RunSkips skips) { m_skips = std::move(skips); }
    // Asked with each contact's phone right before its send (before its status turns to
    // Processing): a stopped contact is passed over as StopListed, a failure ends the run
    // with that contact not sent. Unset: the skips alone decide.
    void setStopCheck(std::function<StopCheck(const QString& phone)> check) { m_stopCheck = std::move(check); }
    const RunSkips& skips() const { return m_skips; }

    // The whole run, over the rows in list order; returns when it has ended (after
    // finished). Events are handled once per row and while requests are under way.
    // A call during a run does nothing and gives an empty verdict.
    MailingVerdict run(const QList<MailingRecipient>& recipients);
    // The rows not reached yet are passed over; the contacts under way are finished and
    // judged. The progress goes to its maximum at once.
    void stop();

    // From the start of run() until it returns.
    bool inRun() const { return m_inRun; }
    // Set at the start of a run, cleared by stop() and at the end.
    bool running() const { return m_running; }
    int progress() const { return m_progress; }
    int progressMaximum() const { return m_progressMaximum; }
    int processed() const { return m_processed; }

    // The balance request alone; a failed request changes nothing.
    void RefreshBalance();
    // The balance request on the first connection, awaited at most `limit` while this
    // thread goes on handling its events other than the user's input; the answer, or
    // nullopt when it failed or did not come in time. Nothing is emitted.
    std::optional<GatewayAnswer> askBalance(std::chrono::milliseconds limit);

Q_SIGNALS:
    // A row's outcome as it changes: Processing, then the verdict; `reason` says why a
    // send failed without an answer (empty otherwise).
    void statusChanged(int row, ContactOutcome status, const QString& reason);
    void progressChanged(int value, int maximum);
    // The number of contacts judged sent or refused in this run.
    void processedChanged(int processed);
    // The balance as the gateway's answer says it, decoded.
    void balanceChanged(const QString& balance);
    // The latest send answer as received; only when it differs from the one before.
    void sendAnswerChanged(const QByteArray& body);
    // Right before a contact's send request is handed to a client: before any byte of it
    // can reach the gateway, after the send gate let it through.
    void sendStarting(int row, const QString& phone);
    // A row's `reason` for a refusal is the gateway's answer.
    // Once for each contact as it is judged; `answer` is the send answer as received,
    // empty when there was none (the request failed or never went out); `reason` then
    // says why, in Russian.
    void contactJudged(int row, ContactOutcome outcome, const QByteArray& answer, const QString& reason);
    void finished(const MailingVerdict& verdict);

private:
    struct Lane;
    struct Result;
    struct Inbox;
    struct Schedule;
    // A request as a connection's thread runs it: it fills in the result's answers, and
    // its failure is caught and handed back.
    using Job = std::function<void(GatewayClient&, Result&)>;

    // The steps of the run's one loop, with one connection or several. Takes the results
    // that came and judges them.
    void takeResults(Schedule& s, MailingVerdict& verdict);
    // Comes to the next ticked row, letting the caller react to the user before each row.
    void nextRow(Schedule& s);
    // Starts a balance request when one is due (several connections only), or says when.
    void startBalance(Schedule& s);
    // Starts a send on every free connection while rows are left and the run goes on.
    void startSends(Schedule& s, MailingVerdict& verdict);
    // One contact: status Processing, its message, the send gate, the send request (with
    // one connection the balance request right after it); nullopt once it is under way,
    // the outcome when it could not start.
    std::optional<ContactOutcome> SendToContact(Schedule& s, const MailingRecipient& r);
    // A send request that ended: its answer judged, or its failure.
    ContactOutcome sendEnded(Schedule& s, const Result& done);
    // Handles events until a result comes or `due` passes.
    void awaitResults(Inbox& inbox, std::optional<std::chrono::steady_clock::time_point> due,
                      QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // Hands a request to a connection's thread; its result arrives in the inbox.
    void post(int lane, bool balance, int row, const std::shared_ptr<Inbox>& inbox, Job job);
    // So many connections, each with its client on its thread; the first is kept.
    void keepLanes(int count);
    void setProgress(int value);

    // The status Processing and the message the contact gets (may throw).
    MailingMessage startContact(const MailingRecipient& r);
    // The send answer as received.
    void takeSendAnswer(const QByteArray& body);
    // The verdict on an answer: status, progress, count.
    ContactOutcome judgeContact(int row, const GatewayAnswer& answer);
    // A contact without an answer: not sent or in doubt, and why.
    ContactOutcome judgeFailure(int row, ContactOutcome outcome, const QString& reason);
    // A send request that failed: judged, and counted towards an outage.
    ContactOutcome requestFailed(int row, std::exception_ptr error);
    // A send without a verdict counted towards an outage, which ends the run at kFailuresInRow.
    void countFailure(const QString& reason, bool outage = false);
    // A refusal counted; refused alike too often, it ends the run.
    void countRefusal(const QString& answer);
    // A reason counted for the final message's commonest one.
    void rememberReason(const QString& reason);
    // The stop-list's word on a contact before its send: nullopt when it may be sent.
    std::optional<ContactOutcome> heldByStopList(const MailingRecipient& r);
    // Asks the send gate; false (the contact judged not sent, the run ended) when it refuses.
    bool mayStartSend(int row, const QString& phone);
    // No further send or balance request starts; one under way gets kStopGrace.
    void endSending();
    static void count(MailingVerdict& verdict, ContactOutcome outcome);
    // The skipped recipients judged; the list the run goes down, without them.
    QList<MailingRecipient> judgeSkips(const QList<MailingRecipient>& recipients, MailingVerdict& verdict);

    QString m_key;
    ProxySettings m_proxy;
    int m_connections = 1;
    std::function<MailingMessage(const MailingRecipient&)> m_messageSource;
    std::function<bool(int, const QString&)> m_sendGate;
    RunSkips m_skips;
    std::function<StopCheck(const QString&)> m_stopCheck;
    QString m_stopListFailure;

    bool m_running = false;  // cleared by stop() and at the end of a run
    bool m_inRun = false;    // from the start of run() until it returns
    bool m_stopped = false;  // stop() came during this run
    int m_progress = 0;
    int m_progressMaximum = 0;
    int m_processed = 0;      // contacts judged sent or refused in this run
    int m_failuresInRow = 0;  // sends without a verdict since the last answer the gateway gave
    int m_refusalsInRow = 0;  // refusals since the last send taken
    // The refusals that began the run, all with the same answer; -1 once another
    // verdict came.
    int m_refusalsAtStart = 0;
    QString m_firstRefusal;
    QString m_unreachable;           // why the run ended for an outage
    QString m_refusing;              // the refusal that ended the run
    QHash<QString, int> m_refusals;  // the gateway's refusals of this run, each with its count
    QString m_commonestRefusal;
    bool m_recordFailed = false;
    QHash<QString, int> m_reasons;  // the contacts of this run that failed for each reason
    QString m_commonestReason;      // the first reason to reach the highest count
    // Set when no further balance may start; read by the connections' threads.
    std::shared_ptr<std::atomic<bool>> m_stopFlag = std::make_shared<std::atomic<bool>>(false);
    QByteArray m_sendBody;  // the latest send answer, as received

    GatewayAddress m_address = GatewayAddress::standard();
    std::shared_ptr<GatewayCookies> m_cookies;  // shared by every connection's client
    std::vector<std::unique_ptr<Lane>> m_lanes;
};
