#include "mailing/recordedruns.h"

#include "base/fileerror.h"
#include "base/fileio.h"
#include "mailing/placeholders.h"
#include "mailing/runrecord.h"
#include "mailing/testsend.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// Contacts in doubt named in a question; the rest are counted, and the report has them all.
constexpr qsizetype kNamed = 5;
// A report is far smaller even for a million contacts; anything larger is not ours.
constexpr qint64 kMaxReportBytes = qint64(1) << 30;

QString leftOutSentence(int leftOut)
{
    if (leftOut == 0)
        return {};
    return QStringLiteral(
               "\nКонтакты без ответа (%1) не войдут: сообщение могло до них дойти, "
               "и второй раз его никто не получит.")
        .arg(leftOut);
}

QString untickedSentence(int unticked)
{
    if (unticked == 0)
        return {};
    return QStringLiteral("\nКонтакты, с которых снят выбор (%1), не войдут.").arg(unticked);
}

QString runName(const RunJournalState& state)
{
    return QStringLiteral("Рассылка группы \"%1\", начатая %2,")
        .arg(state.group, state.start.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

QString shortText(const QString& text)
{
    constexpr qsizetype kShown = 300;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown.size() <= kShown ? shown : shown.left(kShown) + QStringLiteral("…");
}

// The name of a journal's contact in the group as it is now, when its row still holds
// its phone.
QString nameNow(const QList<MailingRecipient>& groupNow, const JournalContact& c)
{
    if (c.row < groupNow.size() && groupNow[c.row].phone == c.phone)
        return groupNow[c.row].name;
    return {};
}

// The first contacts in doubt, and where the full list is.
QString inDoubtSentence(const RunJournalState& state, const ReportNote& note, const QList<MailingRecipient>& groupNow)
{
    const QList<JournalContact> doubt = inDoubt(state);
    if (doubt.isEmpty())
        return {};
    QStringList named;
    for (qsizetype i = 0; i < std::min(kNamed, doubt.size()); ++i) {
        const QString name = nameNow(groupNow, doubt[i]);
        named.append(name.isEmpty() ? doubt[i].phone : QStringLiteral("%1 (%2)").arg(doubt[i].phone, name));
    }
    QString text = QStringLiteral("\nБез ответа: ") + named.join(QStringLiteral(", "));
    if (doubt.size() > kNamed)
        text += QStringLiteral(" и ещё %1").arg(doubt.size() - kNamed);
    text += QLatin1Char('.');
    if (note.failure.isEmpty())
        text += QStringLiteral(" Весь список — в отчёте \"%1\".").arg(QDir::toNativeSeparators(note.path));
    else
        text += QStringLiteral(" Отчёт \"%1\" не дополнен: %2").arg(QDir::toNativeSeparators(note.path), note.failure);
    return text;
}

// The status a report gives a contact whose send began, by the journal; nullopt for a
// verdict that needs no line of the report (a contact offered again).
std::optional<ContactOutcome> dueStatus(const RunJournalState& state, int row)
{
    const auto verdict = state.verdicts.constFind(row);
    if (verdict == state.verdicts.cend())
        return state.started.contains(row) ? std::optional(ContactOutcome::NoAnswer) : std::nullopt;
    // Nothing left for these: no line of the report is missing a message.
    if (*verdict == ContactOutcome::NotSent || *verdict == ContactOutcome::Duplicate
        || *verdict == ContactOutcome::StopListed)
        return std::nullopt;
    return *verdict;
}

}  // namespace

RecordedRuns::RecordedRuns(MailingRun& run, Hooks hooks)
    : m_run(run)
    , m_hooks(std::move(hooks))
{}

RecordedRuns::~RecordedRuns() = default;

RecordedRuns::Offer RecordedRuns::offer(const QString& group, const std::function<QList<MailingRecipient>()>& rowsNow)
{
    if (m_folder.isEmpty())
        return {};
    Offer waits{Offer::Kind::Later, {}, {}, {}, {}};
    if (!holdGroup(group))
        return waits;
    bool heldElsewhere = false;
    const std::unique_ptr<UnfinishedJournal> journal = UnfinishedJournal::find(m_folder, group, &heldElsewhere);
    if (heldElsewhere) {
        m_hooks.tell(heldElsewhereText(group), true);
        return waits;
    }
    if (!journal)
        return {};
    const QList<MailingRecipient> groupNow = rowsNow();
    const RunJournalState& state = journal->state();
    // Whatever the answer: every contact that may have got the message is in a report.
    const ReportNote note = completeReport(m_folder, state, groupNow);
    const ResumeCheck check = checkResume(state, groupNow);

    if (!check.mismatch.isEmpty() || check.plan.contacts.isEmpty()) {
        // The run won't go on: those it never came to are listed too.
        completeReport(m_folder, state, groupNow, true);
        journal->close();
        if (check.mismatch.isEmpty())
            m_hooks.tell(nothingToResumeText(state, check, note, groupNow), !note.failure.isEmpty());
        else
            m_hooks.tell(cannotResumeText(state, check, note, groupNow), true);
        return {};
    }
    const Answer answer = m_hooks.ask(offerQuestion(state, check, note, groupNow));
    Offer later{Offer::Kind::Later, {}, {}, {}, {}};
    if (answer == Answer::Later)
        return later;  // the journal is let go as it is
    Offer offer{Offer::Kind::Continue, state.message, {}, {}, {}};
    for (const JournalContact& c : check.plan.contacts)
        offer.recipients.append({c.row, c.phone, true, groupNow[c.row].name});
    if (answer == Answer::Yes) {
        // Whoever the run got to, or may have, gets nothing more; neither does a number
        // stopped since. A stop list that can't be read keeps the offer.
        offer.taken = sentOrInDoubt(state);
        std::optional<RunSkips> skips = skipsOrTell(offer.recipients, offer.taken);
        if (!skips)
            return later;
        offer.skips = std::move(*skips);
        // «Отмена» at the summary keeps the offer, as «Позже» does.
        if (m_hooks.confirm && !m_hooks.confirm(offer.message, offer.recipients, offer.skips))
            return later;
    }
    // «Нет»: the run won't go on, and those it never came to are listed too.
    if (answer == Answer::No)
        completeReport(m_folder, state, groupNow, true);
    // Closed before anything is sent: no two journals ever offer the same contacts.
    if (!journal->close()) {
        // Left open, the journal would offer again what the new run sends.
        if (answer == Answer::Yes)
            m_hooks.tell(QStringLiteral("Рассылку нельзя продолжить: не удаётся записать файл \"%1\".")
                             .arg(QDir::toNativeSeparators(journal->path())),
                         true);
        return {};
    }
    if (answer == Answer::No)
        return {};
    return offer;
}

namespace {

// The run's final message: its verdict, its report and what could not be recorded.
QString endText(const MailingVerdict& verdict, const RunRecord& record)
{
    QString text = verdict.message();
    if (!record.reportPath().isEmpty())
        text += QStringLiteral("\nОтчёт: \"%1\"").arg(QDir::toNativeSeparators(record.reportPath()));
    if (!record.failureText().isEmpty())
        text += QStringLiteral("\n\n") + record.failureText();
    return text;
}

// The ticked recipients of the plan, in their order.
QList<MailingRecipient> recipientsOf(const RepeatPlan& plan, const QList<MailingRecipient>& recipients)
{
    QSet<int> again;
    for (const JournalContact& c : plan.contacts)
        again.insert(c.row);
    QList<MailingRecipient> next;
    for (const MailingRecipient& r : recipients) {
        if (r.ticked && again.contains(r.row))
            next.append(r);
    }
    return next;
}

}  // namespace

std::optional<RunSkips> RecordedRuns::skipsOf(const QList<MailingRecipient>& recipients,
                                              const QList<JournalContact>& taken) const
{
    const StoppedNumbers stopped = m_hooks.stopped ? m_hooks.stopped() : StoppedNumbers{};
    if (!stopped.failure.isEmpty())
        return std::nullopt;
    return decideSkips(recipients, stopped.keys, taken);
}

std::optional<RunSkips> RecordedRuns::skipsOrTell(const QList<MailingRecipient>& recipients,
                                                  const QList<JournalContact>& taken) const
{
    const StoppedNumbers stopped = m_hooks.stopped ? m_hooks.stopped() : StoppedNumbers{};
    if (!stopped.failure.isEmpty()) {
        m_hooks.tell(QStringLiteral("Рассылка не начата: без стоп-листа рассылать нельзя, а его не удаётся "
                                    "прочитать.\n")
                         + stopped.failure,
                     true);
        return std::nullopt;
    }
    return decideSkips(recipients, stopped.keys, taken);
}

bool RecordedRuns::holdGroup(const QString& group)
{
    if (m_folder.isEmpty() || (m_hold && m_heldGroup == group))
        return true;
    m_hold = GroupHold::take(m_folder, group);
    m_heldGroup = group;
    if (!m_hold)
        m_hooks.tell(heldElsewhereText(group), true);
    return m_hold != nullptr;
}

void RecordedRuns::releaseGroup()
{
    m_hold.reset();
    m_heldGroup.clear();
}

TakenElsewhere takenElsewhere(const QString& folder, const QList<MailingRecipient>& recipients)
{
    TakenElsewhere found;
    phonekey::KeySet keys;
    for (const MailingRecipient& r : recipients) {
        if (r.ticked)
            keys.insert(phonekey::key(r.phone));
    }
    QList<RunJournalState> states;
    for (const auto& journal : UnfinishedJournal::all(folder, &states))
        states.append(journal->state());
    for (const RunJournalState& state : states) {
        bool meets = false;
        for (const JournalContact& c : sentOrInDoubt(state)) {
            if (!keys.contains(phonekey::key(c.phone)))
                continue;
            found.contacts.append(c);
            meets = true;
        }
        if (meets) {
            found.journals.append(QStringLiteral("«%1» (группа «%2», начата %3)")
                                      .arg(QFileInfo(state.report).completeBaseName(), state.group,
                                           state.start.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        }
    }
    return found;
}

QString takenElsewhereText(const TakenElsewhere& taken)
{
    return QStringLiteral(
               "Не завершена рассылка %1: её контакты, которым сообщение ушло или могло уйти, есть и среди "
               "отмеченных сейчас (%2). Они не войдут в эту рассылку, пока та не завершена: откройте рассылку по "
               "её группе и ответьте на вопрос о ней.")
        .arg(taken.journals.join(QStringLiteral(", ")))
        .arg(taken.contacts.size());
}

QList<RunJournalState> completeAtStartup(const QString& folder)
{
    QList<RunJournalState> unfinished;
    for (const auto& journal : UnfinishedJournal::all(folder, &unfinished)) {
        const RunJournalState& state = journal->state();
        if (state.group == kTestSendGroup) {
            // A test send is never offered again: its report complete, its journal ends.
            completeReport(folder, state, {}, true);
            journal->close();
            continue;
        }
        completeReport(folder, state, {});
        unfinished.append(state);
    }
    return unfinished;
}

QString unfinishedRunsText(const QList<RunJournalState>& runs)
{
    if (runs.isEmpty())
        return {};
    QString text = QStringLiteral("Есть незавершённые рассылки:");
    for (const RunJournalState& state : runs) {
        int verdicts = 0;
        for (const JournalContact& c : state.contacts)
            verdicts += state.verdicts.contains(c.row) || state.started.contains(c.row) ? 1 : 0;
        text += QStringLiteral("\n• группа «%1», начата %2: контактов %3, обработано %4, без ответа %5")
                    .arg(state.group, state.start.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                    .arg(state.contacts.size())
                    .arg(verdicts)
                    .arg(inDoubt(state).size());
    }
    text += QStringLiteral(
        "\n\nОтчёты о них дополнены. Откройте рассылку по группе, чтобы продолжить или завершить рассылку.");
    return text;
}

QString heldElsewhereText(const QString& group)
{
    return QStringLiteral(
               "Рассылку по группе «%1» сейчас ведёт другая копия программы, открытая на той же папке "
               "(или в ней открыто окно рассылки этой группы). Пока она не закончит, здесь рассылка по этой "
               "группе не откроется: иначе контакты могли бы получить сообщение дважды.")
        .arg(group);
}

bool RecordedRuns::runs(const QString& group, QList<MailingRecipient> recipients, const Offer* offer)
{
    if (!holdGroup(group))
        return false;
    // The contacts of the sequence that got the message or may have.
    QList<JournalContact> taken = offer ? offer->taken : QList<JournalContact>();
    // And those of runs not finished yet, whatever their group is called now (renamed,
    // moved or copied outside the program): nobody gets a message twice.
    if (!m_folder.isEmpty()) {
        const TakenElsewhere elsewhere = takenElsewhere(m_folder, recipients);
        if (!elsewhere.contacts.isEmpty()) {
            taken += elsewhere.contacts;
            m_hooks.tell(takenElsewhereText(elsewhere), false);
            if (offer) {
                // The offer's skips were decided without them.
                std::optional<RunSkips> again = skipsOrTell(offer->recipients, taken);
                if (!again)
                    return false;
                Offer updated = *offer;
                updated.taken = taken;
                updated.skips = std::move(*again);
                return runsFrom(group, std::move(recipients), &updated, std::move(taken));
            }
        }
    }
    return runsFrom(group, std::move(recipients), offer, std::move(taken));
}

bool RecordedRuns::runsFrom(const QString& group, QList<MailingRecipient> recipients, const Offer* offer,
                            QList<JournalContact> taken)
{
    std::optional<RunSkips> skips = offer ? std::optional(offer->skips) : skipsOrTell(recipients, taken);
    if (!skips)
        return false;
    if (!offer && m_hooks.confirm && !m_hooks.confirm(m_hooks.message(), recipients, *skips))
        return false;
    for (;;) {
        RunRecord record(m_run, m_folder, group, m_hooks.message(), recipients);
        m_record = &record;
        m_run.setSkips(std::move(*skips));
        const MailingVerdict verdict = m_hooks.run(recipients);
        m_run.setSkips({});  // left when the run could not start
        m_record = nullptr;
        record.finish();
        taken += sentOrInDoubt(record.state());

        std::optional<QList<MailingRecipient>> next = repeatAfter(record, verdict, recipients, taken, skips);
        if (!next)
            return true;
        recipients = std::move(*next);
    }
}

std::optional<QList<MailingRecipient>> RecordedRuns::repeatAfter(RunRecord& record, const MailingVerdict& verdict,
                                                                 const QList<MailingRecipient>& recipients,
                                                                 const QList<JournalContact>& taken,
                                                                 std::optional<RunSkips>& skips)
{
    const QString text = endText(verdict, record);
    const RepeatPlan plan = repeatPlan(record.state());
    // A record that can't be written offers no repeat (nothing would be sent), and
    // keeps its journal as far as it goes for the next opening.
    if (record.failed()) {
        m_hooks.tell(text, true);
        return std::nullopt;
    }
    if (plan.contacts.isEmpty()) {
        record.settle();
        m_hooks.tell(text, !verdict.success() || !record.failureText().isEmpty());
        return std::nullopt;
    }
    const Answer answer = m_hooks.ask(text + QStringLiteral("\n\n") + repeatQuestion(plan));
    // «Позже», or a «Да» that the fields can't be sent with: the journal stays open,
    // and the next opening asks again.
    if (answer == Answer::Later || (answer == Answer::Yes && m_hooks.ready && !m_hooks.ready()))
        return std::nullopt;
    // A new run, with a report of its own, to those contacts alone.
    QList<MailingRecipient> next = recipientsOf(plan, recipients);
    // A stop list that can't be read, or «Отмена» at the summary: the journal stays
    // open, and the next opening asks again.
    if (answer == Answer::Yes) {
        skips = skipsOrTell(next, taken);
        if (!skips || (m_hooks.confirm && !m_hooks.confirm(m_hooks.message(), next, *skips)))
            return std::nullopt;
    }
    if (!record.settle()) {
        if (answer == Answer::Yes)
            m_hooks.tell(QStringLiteral("Повторить рассылку нельзя: не удаётся записать журнал рассылки "
                                        "\"%1.journal\".")
                             .arg(QDir::toNativeSeparators(record.reportPath().chopped(4))),
                         true);
        return std::nullopt;
    }
    if (answer == Answer::No)
        return std::nullopt;
    return next;
}

QString repeatQuestion(const RepeatPlan& plan)
{
    return QStringLiteral(
               "Отправить то же сообщение ещё раз только контактам с ошибкой, не отправленным или не обработанным "
               "(%1)?")
               .arg(plan.contacts.size())
        + leftOutSentence(plan.leftOut);
}

ResumeCheck checkResume(const RunJournalState& state, const QList<MailingRecipient>& groupNow)
{
    ResumeCheck check;
    const RepeatPlan plan = repeatPlan(state);
    check.plan.leftOut = plan.leftOut;
    for (const JournalContact& c : plan.contacts) {
        if (c.row >= groupNow.size()) {
            check.mismatch = QStringLiteral("в группе больше нет строки %1").arg(c.row + 1);
            break;
        }
        // Only the ticks as they are now choose: a contact unticked since is left out.
        if (!groupNow[c.row].ticked) {
            ++check.unticked;
            continue;
        }
        if (groupNow[c.row].phone != c.phone) {
            check.mismatch = QStringLiteral("в строке %1 теперь номер %2, а в рассылке был %3")
                                 .arg(c.row + 1)
                                 .arg(groupNow[c.row].phone, c.phone);
            break;
        }
        check.plan.contacts.append(c);
    }
    return check;
}

ReportNote completeReport(const QString& folder, const RunJournalState& state, const QList<MailingRecipient>& groupNow,
                          bool unreached)
{
    ReportNote note;
    note.path = folder + state.report;
    QList<QPair<JournalContact, ContactOutcome>> due;
    for (const JournalContact& c : state.contacts) {
        if (const std::optional<ContactOutcome> status = dueStatus(state, c.row))
            due.append({c, *status});
        else if (unreached && !state.verdicts.contains(c.row) && !state.started.contains(c.row))
            due.append({c, ContactOutcome::NotProcessed});
    }
    if (due.isEmpty())
        return note;
    // The name comes from a file: it may name nothing but a file beside the journal.
    if (state.report.isEmpty() || QFileInfo(state.report).fileName() != state.report
        || state.report == QStringLiteral("..") || state.report == QStringLiteral(".")) {
        note.path = folder;
        note.failure = QStringLiteral("в журнале нет имени отчёта.");
        return note;
    }
    std::optional<QByteArray> bytes;
    try {
        bytes = fileio::read(note.path, kMaxReportBytes);
    } catch (const FileError& e) {
        note.failure = e.reason();
        return note;
    }
    // A report removed since is made again, with the lines that are due.
    const std::optional<ReportedRows> reported = bytes ? reportedRows(*bytes) : std::optional(ReportedRows{});
    if (!reported) {
        note.failure = QStringLiteral("это не отчёт о рассылке.");
        return note;
    }
    QByteArray lines;
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [c, status] : due) {
        if (reported->rows.contains(c.row))
            continue;
        const QString name = nameNow(groupNow, c);
        if (const auto as = state.sentAs.constFind(c.row); as != state.sentAs.cend()) {
            lines += reportContactLine(now, c.row, c.phone, name, status, {}, as->type, as->parts).toUtf8();
        } else {
            // Not sent, or a journal of an older program: the contact's text as it is now.
            RunMessage own = state.message;
            own.text = placeholders::personalText(own.text, name, c.phone);
            lines += reportContactLine(now, c.row, c.phone, name, status, {}, own).toUtf8();
        }
    }
    if (lines.isEmpty())
        return note;
    // A line cut short by the end of the program stays as it is, on a line of its own.
    if (!reported->endsWhole)
        lines.prepend("\r\n");
    LineFile file;
    if (!bytes)
        lines.prepend(reportHead(state.group, state.message).toUtf8());
    if (!(bytes ? file.openForAppend(note.path) : file.create(note.path)) || !file.append(lines, LineFile::Sync::Now))
        note.failure = file.reason();
    return note;
}

QString offerQuestion(const RunJournalState& state, const ResumeCheck& check, const ReportNote& note,
                      const QList<MailingRecipient>& groupNow)
{
    const QString ask = state.over
        ? QStringLiteral(
            "Отправить то же сообщение ещё раз только контактам с ошибкой, не отправленным или не обработанным (%1)?")
        : QStringLiteral(
            "Продолжить её: отправить то же сообщение контактам с ошибкой, не отправленным или не обработанным (%1)?");
    return runName(state)
        + (state.over ? QStringLiteral(" закончилась, а на вопрос о повторе ответа не было.")
                      : QStringLiteral(" не была завершена."))
        + QStringLiteral("\nОтправитель: %1\nТекст: %2\n\n").arg(state.message.sender, shortText(state.message.text))
        + ask.arg(check.plan.contacts.size()) + leftOutSentence(check.plan.leftOut)
        + inDoubtSentence(state, note, groupNow) + untickedSentence(check.unticked)
        + QStringLiteral("\n\n«Позже»: рассылка сейчас не откроется, а вопрос придёт снова.");
}

QString cannotResumeText(const RunJournalState& state, const ResumeCheck& check, const ReportNote& note,
                         const QList<MailingRecipient>& groupNow)
{
    return runName(state)
        + (state.over ? QStringLiteral(" закончилась, и повторить её нельзя")
                      : QStringLiteral(" не была завершена, и продолжить её нельзя"))
        + QStringLiteral(": контакты группы изменились (%1). Больше она предлагаться не будет.").arg(check.mismatch)
        + inDoubtSentence(state, note, groupNow);
}

QString nothingToResumeText(const RunJournalState& state, const ResumeCheck& check, const ReportNote& note,
                            const QList<MailingRecipient>& groupNow)
{
    return runName(state) + (state.over ? QStringLiteral(" закончилась") : QStringLiteral(" не была завершена"))
        + QStringLiteral(", но отправлять больше некому.") + leftOutSentence(check.plan.leftOut)
        + inDoubtSentence(state, note, groupNow) + untickedSentence(check.unticked);
}
