#pragma once

#include "mailing/grouphold.h"
#include "mailing/mailingrun.h"
#include "mailing/runjournal.h"
#include "mailing/runreport.h"
#include "mailing/runskips.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class RunRecord;

// The mailing's runs with their reports and journals: the repeat that the end of a run
// offers to the contacts it left unsent, and the offer that a journal left open brings
// at the next opening (a run the program did not see to its end, or one whose repeat
// question got no answer). The questions and messages go through hooks: the mailing
// dialog shows them and runs each run.
//
// Another copy of the program on the same folder never sends to the same group at the
// same time: the group's mailing is held from its opening (GroupHold), and a journal
// another copy is writing is an offer that waits, never one passed over in silence.
//
// An offer ends only with a started run or an explicit «Нет»: «Позже», the default,
// leaves the journal open, and the same offer comes at the next opening. Before a new
// run starts from an offer, the old journal gets its last line: no two journals ever
// offer the same contacts.
class RecordedRuns {
public:
    enum class Answer { Yes, No, Later };
    struct Hooks {
        // A question with «Да», «Нет» and «Позже», which Enter presses.
        std::function<Answer(const QString& text)> ask;
        // A message; `warning` for one that says something went wrong.
        std::function<void(const QString& text, bool warning)> tell;
        // What a run sends, as the fields hold it now.
        std::function<RunMessage()> message;
        // One run to these recipients, as the dialog shows it; its verdict.
        std::function<MailingVerdict(const QList<MailingRecipient>&)> run;
        // Whether the fields can be sent as they are now (a repeat asks before it runs);
        // unset: always.
        std::function<bool()> ready;
        // The last word before money is spent: the summary of a run with this message to
        // the ticked ones of these recipients, less those it passes over; false keeps any
        // offer as «Позже» does. Unset: always yes.
        std::function<bool(const RunMessage&, const QList<MailingRecipient>&, const RunSkips&)> confirm;
        // The numbers that must get nothing (the stop list), read right before each run and
        // each summary: their keys, or why the list can't be read (the run then doesn't start,
        // and `tell` says why as a warning). Unset: nobody is stopped.
        std::function<StoppedNumbers()> stopped;
    };

    RecordedRuns(MailingRun& run, Hooks hooks);
    ~RecordedRuns();

    // Where the reports and journals go; empty: runs write neither and nothing is offered.
    void setFolder(const QString& folder) { m_folder = folder; }
    const QString& folder() const { return m_folder; }

    // What the opening of the mailing on a group does about an offer left open.
    struct Offer {
        enum class Kind {
            None,      // nothing was offered, or the offer ended: the dialog opens as always
            Later,     // «Позже»: the offer stays, and no new run may start on the group now
            Continue,  // a run to start at once with that message and those recipients
        };
        Kind kind = Kind::None;
        RunMessage message;
        QList<MailingRecipient> recipients;
        // Continue: the contacts the offered run sent to or may have (their numbers get
        // nothing more), and whom the run passes over, by the stop list its summary read.
        QList<JournalContact> taken = {};
        RunSkips skips = {};
    };
    // `groupNow` gives every row of the group as the list shows it now, ticks included
    // (asked only when there is an offer). The old report first gets a line for each
    // contact it lacks whose send began (the journal's verdict, or «Без ответа»),
    // whatever comes next.
    Offer offer(const QString& group, const std::function<QList<MailingRecipient>()>& groupNow);

    // Runs to these recipients (their ticked ones) and, while the final question is
    // answered «Да», the repeats it offers; each one confirmed first (the first one not
    // when it continues `offer`: the offer asked already). Every run passes over the
    // stopped numbers, the repeated ones, and those an earlier run of the sequence (or of
    // the offer) sent to or may have. Whether a run started.
    bool runs(const QString& group, QList<MailingRecipient> recipients, const Offer* offer = nullptr);

    // Whom a run to these recipients would pass over, by the stop list as it is now;
    // nullopt when the stop list can't be read (nothing is told).
    std::optional<RunSkips> skipsOf(const QList<MailingRecipient>& recipients,
                                    const QList<JournalContact>& taken = {}) const;

    // The record of the run under way; null between runs.
    RunRecord* record() const { return m_record; }

    // The group's mailing held for this copy of the program (GroupHold): taken by offer()
    // and by runs(), kept until releaseGroup() (the dialog's closing). False, with a
    // warning told, when another copy holds it: no offer is made and no run starts.
    bool holdGroup(const QString& group);
    void releaseGroup();

private:
    // runs() once the numbers taken are known.
    bool runsFrom(const QString& group, QList<MailingRecipient> recipients, const Offer* offer,
                  QList<JournalContact> taken);
    // skipsOf(), or nullopt after the warning that no run starts.
    std::optional<RunSkips> skipsOrTell(const QList<MailingRecipient>& recipients,
                                        const QList<JournalContact>& taken) const;
    // After a run: its final message, and the question of a repeat when it left contacts
    // unsent. The repeat's recipients, with `skips` set for it; nullopt when the sequence
    // ends here.
    std::optional<QList<MailingRecipient>> repeatAfter(RunRecord& record, const MailingVerdict& verdict,
                                                       const QList<MailingRecipient>& recipients,
                                                       const QList<JournalContact>& taken,
                                                       std::optional<RunSkips>& skips);

    MailingRun& m_run;
    Hooks m_hooks;
    QString m_folder;
    RunRecord* m_record = nullptr;
    std::unique_ptr<GroupHold> m_hold;
    QString m_heldGroup;
};

// What is said when another copy of the program holds the group's mailing.
QString heldElsewhereText(const QString& group);

// The contacts of the folder's unfinished journals (any group, whatever it is called
// now; those another copy is writing too) that got the message or may have, when their
// numbers (by key) meet the ticked `recipients`: a run passes over them until that
// journal is finished. `journals` names the runs they come from.
struct TakenElsewhere {
    QList<JournalContact> contacts;
    QStringList journals;
};
TakenElsewhere takenElsewhere(const QString& folder, const QList<MailingRecipient>& recipients);
QString takenElsewhereText(const TakenElsewhere& taken);

// At start-up: the report of every unfinished journal gets the lines it lacks, whatever
// its group is called now; a test send's journal is then finished (nothing is offered
// for it). The runs still unfinished, for the start-up message (those another copy is
// writing among them).
QList<RunJournalState> completeAtStartup(const QString& folder);
// The start-up message on them: each run's group, start and counts; empty without any.
QString unfinishedRunsText(const QList<RunJournalState>& runs);

// The question at the end of a run that left contacts refused or not reached: the same
// message to them and nobody else. Those left out are counted in it.
QString repeatQuestion(const RepeatPlan& plan);

// An offer of a journal checked against the group as it is now: it sends only to its
// contacts that are still ticked, and each of them must still be at its row with its
// phone.
struct ResumeCheck {
    RepeatPlan plan;
    int unticked = 0;  // contacts it would send to that are no longer ticked
    QString mismatch;  // why the contacts no longer match; empty when they do
};
ResumeCheck checkResume(const RunJournalState& state, const QList<MailingRecipient>& groupNow);

// What the old report says of the contacts in doubt: its path, and why it could not be
// written to (empty when it could).
struct ReportNote {
    QString path;
    QString failure;
};
// The old report of a journal: a line for each contact whose send began that it lacks,
// named from the group as it is now when the row still holds that phone, with the type
// and parts its own text was sent as. With `unreached` (the run will not go on) also one
// «Не обработано» for each contact the run never came to.
ReportNote completeReport(const QString& folder, const RunJournalState& state, const QList<MailingRecipient>& groupNow,
                          bool unreached = false);

// The question that offers a journal's run again, and the messages when it can't be
// continued or nobody is left to send to. They name the first contacts in doubt and
// where the full list is.
QString offerQuestion(const RunJournalState& state, const ResumeCheck& check, const ReportNote& note,
                      const QList<MailingRecipient>& groupNow);
QString cannotResumeText(const RunJournalState& state, const ResumeCheck& check, const ReportNote& note,
                         const QList<MailingRecipient>& groupNow);
QString nothingToResumeText(const RunJournalState& state, const ResumeCheck& check, const ReportNote& note,
                            const QList<MailingRecipient>& groupNow);
