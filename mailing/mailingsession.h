#pragma once

#include "mailing/gatewaysettings.h"
#include "mailing/mailingrun.h"
#include "mailing/recordedruns.h"
#include "mailing/runsummary.h"
#include "mailing/testsend.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProgramSettings;

// The mailing as the window drives it: the runs to a group with the offer that a journal
// left open and the repeats a run's end offers, the summary before each run with the
// balance right then, and the test send to one number. It owns the run and its
// connections (one way to make a request off the GUI thread) and reads Settings.ini as
// each run starts or continues. The window answers its questions (SessionWindow) and
// shows its signals.
class MailingSession : public QObject {
    Q_OBJECT
public:
    using Answer = RecordedRuns::Answer;
    using Offer = RecordedRuns::Offer;

    // What the session asks of the window that shows it.
    class Window {
    public:
        virtual ~Window() = default;
        // The message fields as they are now. With `check`, their warning is shown and
        // nullopt given when they can't be sent as they are.
        virtual std::optional<RunMessage> fields(bool check) = 0;
        // The summary before money is spent: whether the user agreed to the run.
        virtual bool confirmSummary(const RunSummary& summary) = 0;
        // A question with «Да», «Нет» and «Позже» (Enter's); `report` may be opened from it.
        virtual Answer ask(const QString& text, const QString& report) = 0;
        // A message; `warning` when something went wrong. `report` may be opened from it.
        virtual void tell(const QString& text, bool warning, const QString& report) = 0;
    };

    MailingSession(ProgramSettings& settings, Window& window, QObject* parent = nullptr);
    ~MailingSession() override;

    // Where each run writes its report and its journal; empty: neither is written.
    void setReportsFolder(const QString& folder);
    QString reportsFolder() const;

    // The opening of the mailing on a group: the offer a journal left open, asked about.
    // `groupNow` gives the group's rows as they are now. The group stays held for this
    // copy of the program until release().
    Offer open(const QString& group, const std::function<QList<MailingRecipient>()>& groupNow);
    void release();
    // Whom a run to these ticked recipients would pass over now; nullopt when the stop
    // list can't be read.
    std::optional<RunSkips> skipsOf(const QList<MailingRecipient>& recipients) const;

    // A run to the group's ticked rows and the repeats it offers, or the continuation of
    // `offer`; each run reads the settings anew. Whether a run started.
    bool start(const QString& group, const QList<MailingRecipient>& recipients, const Offer* offer = nullptr);
    void stop();
    // From a run's start until its sends are judged; a stopped run still judges them.
    bool inRun() const;
    // From the start of a sequence of runs, or of a test send, until its end.
    bool busy() const { return m_sending; }

    // The test send to `phone` alone with `message`, through `gateway` (read before its
    // question was asked).
    TestSendResult testSend(const QString& phone, const QString& name, const RunMessage& message,
                            const GatewaySettings& gateway);
    // The balance request alone; balanceChanged shows the answer.
    void refreshBalance();

Q_SIGNALS:
    // A run begins: the rows it sends to and the contacts it counts; `first` of its sequence.
    void runStarted(const QList<int>& rows, qsizetype contacts, bool first);
    void runEnded();
    void statusChanged(int row, ContactOutcome status, const QString& reason);
    void progressChanged(int value, int maximum);
    void processedChanged(int processed);
    void balanceChanged(const QString& balance);
    void sendAnswerChanged(const QByteArray& body);

private:
    RecordedRuns::Hooks hooks();
    // The settings as Settings.ini holds them now, given to `run`; false after the
    // window was told why the gateway can't be used.
    bool takeSettings(MailingRun& run);
    void apply(const GatewaySettings& gateway, MailingRun& run);
    bool confirm(const RunMessage& message, const QList<MailingRecipient>& recipients, const RunSkips& skips);
    MailingVerdict runOnce(const QList<MailingRecipient>& recipients);

    ProgramSettings& m_settings;
    Window& m_window;
    MailingRun* m_run;
    MailingRun* m_testRun;
    std::unique_ptr<RecordedRuns> m_runs;
    std::string m_addressUrl;   // the gateway both runs were given last
    bool m_sending = false;     // a run or a test send is under way
    bool m_firstOfRuns = true;  // the run under way is the first of its sequence
    QString m_endedReport;      // the report of the run just ended, for its final message
};
