#pragma once

#include "mailing/gatewayclient.h"
#include "mailing/messagetext.h"
#include "settings/proxysettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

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
    int noAnswer = 0;      // the request failed or the answer was empty
    int notProcessed = 0;  // ticked rows passed over after a stop
    bool stopped = false;

    // Every ticked contact was sent.
    bool success() const { return refused == 0 && noAnswer == 0 && notProcessed == 0; }
    QString message() const;
};

// The start checks on the trimmed sender and text: the warning for the first that fails,
// or an empty text when a run may start. Nothing the user typed goes out changed: what
// the message cannot carry is named before anything is sent.
QString mailingFieldsWarning(const QString& sender, const QString& text, bool translit);

// The mailing run: sends a message to every ticked contact in turn, one after another,
// and reports each step through its signals. It owns the program's one gateway client,
// which lives on a worker thread of its own: while a request is under way the caller's
// thread goes on handling its events (paints, clicks, the stop), and the run waits for
// the answer before it goes on, so the steps keep their order. The client and its
// cookies last from one run to the next.
class MailingRun : public QObject {
    Q_OBJECT
public:
    enum class Status { Processing, Sent, Refused };
    enum class Outcome { Sent, Refused, NoAnswer };

    explicit MailingRun(QObject* parent = nullptr);
    ~MailingRun() override;

    // Where the requests go (the build-time gateway unless changed). Only while no run
    // is under way; the client made for the new address starts without cookies.
    void setGatewayAddress(const GatewayAddress& address);
    void setKey(const QString& key) { m_key = key; }
    // Used from the next request on.
    void setProxy(const ProxySettings& proxy) { m_proxy = proxy; }
    // Asked once for each contact, just before its send request, so that an edit made
    // during a run reaches the contacts after it. May throw: that contact then gets no
    // request and counts as without answer.
    void setMessageSource(std::function<MailingMessage()> source) { m_messageSource = std::move(source); }

    // The whole run, over the rows in list order; returns when it has ended (after
    // finished). Events are handled once per row and while each request is under way.
    // A call during a run does nothing and gives an empty verdict.
    MailingVerdict run(const QList<MailingRecipient>& recipients);
    // The rows not reached yet are passed over; the contact under way is finished and
    // judged. The progress goes to its maximum at once.
    void stop();

    // From the start of run() until it returns.
    bool inRun() const { return m_inRun; }
    // Set at the start of a run, cleared by stop() and at the end.
    bool running() const { return m_running; }
    int progress() const { return m_progress; }
    int progressMaximum() const { return m_progressMaximum; }
    int processed() const { return m_processed; }

    // One contact: status Processing, the send request and right after it the balance
    // request, the verdict. Throws when the message cannot be prepared or the send
    // request fails (the row then stays Processing and no balance is asked).
    Outcome SendToContact(int row, const QString& phone);
    // The balance request alone; a failed request changes nothing.
    void RefreshBalance();

Q_SIGNALS:
    void statusChanged(int row, MailingRun::Status status);
    void progressChanged(int value, int maximum);
    // The number of contacts judged sent or refused in this run.
    void processedChanged(int processed);
    // The balance as the gateway's answer says it, decoded.
    void balanceChanged(const QString& balance);
    // The latest send answer as received; only when it differs from the one before.
    void sendAnswerChanged(const QByteArray& body);
    void finished(const MailingVerdict& verdict);
    // Right before a send request is handed to the client, before any byte of it can
    // reach the gateway.
    void sendStarting(int row, const QString& phone);
    // Once for each contact judged, as it is judged: the send answer as received, empty
    // when none came (no request went out, or it failed).
    void contactJudged(int row, MailingRun::Outcome outcome, const QByteArray& answer);

private:
    // Runs a request on the worker thread with the proxy settings as they are now, and
    // waits for it while this thread goes on handling its events. Rethrows the
    // request's error.
    GatewayAnswer request(std::function<GatewayAnswer(GatewayClient&)> job);
    void setProgress(int value);

    QString m_key;
    ProxySettings m_proxy;
    std::function<MailingMessage()> m_messageSource;

    bool m_running = false;  // cleared by stop() and at the end of a run
    bool m_inRun = false;    // from the start of run() until it returns
    bool m_stopped = false;  // stop() came during this run
    int m_progress = 0;
    int m_progressMaximum = 0;
    int m_processed = 0;    // contacts judged sent or refused in this run
    QByteArray m_sendBody;  // the latest send answer, as received

    QThread m_thread;
    QObject* m_worker = nullptr;  // lives on m_thread; runs the requests
    // Made, used and destroyed on the worker thread only.
    std::unique_ptr<GatewayClient> m_client;
};
