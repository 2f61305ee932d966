#include "mailing/mailingsession.h"

#include "base/fileerror.h"
#include "mailing/placeholders.h"
#include "mailing/runrecord.h"
#include "mailing/runstoplist.h"
#include "settings/programsettings.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

GatewaySnapshot readGatewaySettings(ProgramSettings& settings)
{
    try {
        settings.load();
    } catch (const FileError&) {
        // The settings stay as they were last read or saved.
    }
    const GatewayChoice choice =
        chooseGateway(settings.gateway(), settings.keyGateway(), !settings.gatewayKey().isEmpty());
    if (!choice.address)
        return {std::nullopt, choice.problem};
    return {GatewaySettings{*choice.address, settings.gatewayKey(), settings.proxy(), settings.connections()}, {}};
}

MailingSession::MailingSession(ProgramSettings& settings, Window& window, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_window(window)
    , m_run(new MailingRun(this))
    // The test send's own run: its statuses never reach the group's rows.
    , m_testRun(new MailingRun(this))
{
    m_runs = std::make_unique<RecordedRuns>(*m_run, hooks());
    m_run->setMessageSource([this](const MailingRecipient& r) {
        // Read again for each contact: an edit during a run reaches the contacts after it.
        // Each contact gets its own text, its name and phone put in.
        const RunMessage fields = *m_window.fields(false);
        const PreparedMessage message =
            PrepareMessage(placeholders::personalText(fields.text, r.name, r.phone), fields.flash, fields.translit);
        if (RunRecord* record = m_runs->record())
            record->messageAsked(fields);
        return MailingMessage{fields.sender, message};
    });
    // The stop-list is looked at again before every send: a number added since counts.
    m_run->setStopCheck(
        [list = std::make_shared<RunStopList>(settings.path())](const QString& phone) { return list->check(phone); });
    connect(m_run, &MailingRun::statusChanged, this, &MailingSession::statusChanged);
    connect(m_run, &MailingRun::progressChanged, this, &MailingSession::progressChanged);
    connect(m_run, &MailingRun::processedChanged, this, &MailingSession::processedChanged);
    connect(m_run, &MailingRun::balanceChanged, this, &MailingSession::balanceChanged);
    connect(m_run, &MailingRun::sendAnswerChanged, this, &MailingSession::sendAnswerChanged);
    connect(m_testRun, &MailingRun::balanceChanged, this, &MailingSession::balanceChanged);
}

MailingSession::~MailingSession() = default;

void MailingSession::setReportsFolder(const QString& folder) { m_runs->setFolder(folder); }

QString MailingSession::reportsFolder() const { return m_runs->folder(); }

RecordedRuns::Hooks MailingSession::hooks()
{
    RecordedRuns::Hooks hooks;
    // The first word after a run is its final message, which offers its report.
    hooks.ask = [this](const QString& text) { return m_window.ask(text, std::exchange(m_endedReport, {})); };
    hooks.tell = [this](const QString& text, bool warning) {
        m_window.tell(text, warning, std::exchange(m_endedReport, {}));
    };
    hooks.message = [this] { return *m_window.fields(false); };
    // The fields may hold what made contacts unsent: checked again, with their warning.
    hooks.ready = [this] { return m_window.fields(true).has_value(); };
    hooks.confirm = [this](const RunMessage& message, const QList<MailingRecipient>& recipients,
                           const RunSkips& skips) { return confirm(message, recipients, skips); };
    // The stop-list is read afresh for every run: a number added a moment ago counts.
    hooks.stopped = [this] { return stoppedNumbers(m_settings.path()); };
    hooks.run = [this](const QList<MailingRecipient>& recipients) { return runOnce(recipients); };
    return hooks;
}

RecordedRuns::Offer MailingSession::open(const QString& group, const std::function<QList<MailingRecipient>()>& groupNow)
{
    return m_runs->offer(group, groupNow);
}

void MailingSession::release() { m_runs->releaseGroup(); }

std::optional<RunSkips> MailingSession::skipsOf(const QList<MailingRecipient>& recipients) const
{
    return m_runs->skipsOf(recipients);
}

bool MailingSession::inRun() const { return m_run->inRun(); }

bool MailingSession::takeSettings(MailingRun& run)
{
    const GatewaySnapshot gateway = readGatewaySettings(m_settings);
    if (!gateway.settings) {
        m_window.tell(gateway.problem, true, {});
        return false;
    }
    apply(*gateway.settings, run);
    return true;
}

void MailingSession::apply(const GatewaySettings& gateway, MailingRun& run)
{
    // A new address gets clients of its own, without the old one's cookies.
    const std::string url = gateway.address.baseUrl();
    if (url != m_addressUrl) {
        m_run->setGatewayAddress(gateway.address);
        m_testRun->setGatewayAddress(gateway.address);
        m_addressUrl = url;
    }
    run.setKey(gateway.key);
    run.setProxy(gateway.proxy);
    run.setConnections(gateway.connections);
}

bool MailingSession::confirm(const RunMessage& message, const QList<MailingRecipient>& recipients,
                             const RunSkips& skips)
{
    // The summary asks the gateway it shows the balance of.
    if (!takeSettings(*m_run))
        return false;
    QString text = message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    RunSummary summary = summarizeRun(recipients, memoSmsSize(text, message.translit), skips);
    addPersonalCounts(summary, recipients, message.text, message.translit, skips);
    // Asked first, so the summary shows what the money is now; never longer than the bound.
    if (const std::optional<GatewayAnswer> balance = m_run->askBalance(kSummaryBalanceLimit)) {
        summary.balance = balanceText(*balance);
        summary.balanceUnreadable = balance->text.isEmpty();
        Q_EMIT balanceChanged(*summary.balance);
    }
    return m_window.confirmSummary(summary);
}

bool MailingSession::start(const QString& group, const QList<MailingRecipient>& recipients, const Offer* offer)
{
    // Nothing is asked of a gateway the key may not go to.
    if (!takeSettings(*m_run))
        return false;
    m_firstOfRuns = true;
    const bool started = m_runs->runs(group, recipients, offer);
    m_sending = false;
    return started;
}

MailingVerdict MailingSession::runOnce(const QList<MailingRecipient>& recipients)
{
    const qsizetype contacts =
        std::count_if(recipients.cbegin(), recipients.cend(), [](const MailingRecipient& r) { return r.ticked; })
        - m_run->skips().skipped.size();
    // Each run, a repeat and a continued run too, takes the settings saved last; a save
    // during a run counts from the next one.
    if (!takeSettings(*m_run))
        return {};
    QList<int> rows;
    for (const MailingRecipient& r : recipients) {
        if (r.ticked)
            rows.append(r.row);
    }
    m_sending = true;
    Q_EMIT runStarted(rows, contacts, std::exchange(m_firstOfRuns, false));
    MailingVerdict verdict = m_run->run(recipients);
    const RunRecord* record = m_runs->record();
    m_endedReport = record && QFileInfo(record->reportPath()).isFile() ? record->reportPath() : QString();
    Q_EMIT runEnded();
    return verdict;
}

void MailingSession::stop() { m_run->stop(); }

TestSendResult MailingSession::testSend(const QString& phone, const QString& name, const RunMessage& message,
                                        const GatewaySettings& gateway)
{
    apply(gateway, *m_testRun);
    m_sending = true;
    TestSendResult result =
        sendTestMessage(*m_testRun, m_runs->folder(), phone, name, message, [&message](const QString& text) {
            return MailingMessage{message.sender, PrepareMessage(text, message.flash, message.translit)};
        });
    m_sending = false;
    return result;
}

void MailingSession::refreshBalance()
{
    const GatewaySnapshot gateway = readGatewaySettings(m_settings);
    if (!gateway.settings)
        return;
    apply(*gateway.settings, *m_run);
    m_run->RefreshBalance();
}
