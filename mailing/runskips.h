#pragma once

#include "base/contactoutcome.h"
#include "base/phonekey.h"
#include "mailing/runjournal.h"

#include <QList>
#include <QString>

struct MailingRecipient;

// The numbers that must get nothing: the keys of the stop list, or why it can't be read
// (a run then doesn't start: sending to someone who asked not to be sent to is worse
// than not sending).
struct StoppedNumbers {
    phonekey::KeySet keys;
    QString failure;
};

// The stop-list's word on one send, right before it: stopped, or why the list can't be
// read (the run then ends, nothing more is sent).
struct StopCheck {
    bool stopped = false;
    QString failure;
};

// A ticked recipient that a run passes over before any send.
struct RunSkip {
    qsizetype at = 0;  // its place in the run's list of recipients
    int row = 0;
    ContactOutcome outcome = ContactOutcome::Duplicate;  // or StopListed
    int repeats = -1;                                    // a duplicate: the row (from 0) whose number it repeats
};

// Everyone a run passes over, in list order, and how many of each kind.
struct RunSkips {
    QList<RunSkip> skipped;
    qsizetype duplicates = 0;
    qsizetype stopListed = 0;

    bool isEmpty() const { return skipped.isEmpty(); }
};

// Whom a run to the ticked ones of `recipients` passes over. Going down the list, a
// ticked recipient whose number is on the stop list is StopListed; otherwise one whose
// number an earlier ticked recipient holds, or one of `taken` (the contacts that an
// earlier run of the same message sent to or may have), is a Duplicate of the first row
// that holds it. Numbers compare by phonekey::key; a phone without digits nor letters
// (empty, or separators alone) equals only the same text, and none is on the stop list.
// Unticked rows count for nothing.
RunSkips decideSkips(const QList<MailingRecipient>& recipients, const phonekey::KeySet& stopped,
                     const QList<JournalContact>& taken = {});

// What a skipped contact's row (as its tooltip) and its report line say beside its
// status: the row it repeats, counted from 1 as the list shows it. Empty for the stop list.
QString skipReason(const RunSkip& skip);

// The contacts of a run that got the message or may have: sent, without an answer, or
// whose send began without a verdict. A later run of the same message passes over their
// numbers.
QList<JournalContact> sentOrInDoubt(const RunJournalState& state);
