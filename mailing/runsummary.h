#pragma once

#include "mailing/gatewayaddress.h"
#include "mailing/gatewayclient.h"
#include "mailing/mailingrun.h"
#include "mailing/runskips.h"
#include "mailing/smssize.h"
#include "settings/proxysettings.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// What a run is about to spend, shown before it starts: whom it sends to, how many SMS,
// and the balance the gateway reports right then.
struct RunSummary {
    qsizetype ticked = 0;      // the ticked recipients of the run
    qsizetype duplicates = 0;  // of them, numbers already among the others: not sent twice
    qsizetype stopListed = 0;  // of them, numbers on the stop list: not sent
    qsizetype smsPerContact = 0;
    bool countedAsUnicode = false;  // a Latin message a gateway may bill as Unicode
    // The balance as the gateway's answer says it (balanceText); nullopt when it did not
    // come in time.
    std::optional<QString> balance;
    bool balanceUnreadable = false;  // the answer came, empty or not in UTF-8

    // A text with {ФИО} or {Телефон}: each contact's own SMS, summed over the recipients,
    // and the fewest a contact gets (smsPerContact then holds the most).
    std::optional<qint64> personalSms;
    qsizetype fewestPerContact = 0;
    qsizetype emptyNames = 0;  // recipients without a name while the text uses {ФИО}

    qsizetype recipients() const { return ticked - duplicates - stopListed; }
    qint64 smsTotal() const { return personalSms ? *personalSms : qint64(smsPerContact) * recipients(); }
    // The balance answer begins with a number at or below zero.
    bool balanceExhausted() const;
    // The balance answer is readable and doesn't begin with a number: the gateway's error
    // (a wrong key), which its sends will most likely get too.
    bool balanceRefused() const;
};

// The question asked once more after «Начать» when the balance answer was an error.
QString refusedBalanceQuestion(const RunSummary& summary);

// The counts of a run to the ticked ones of `recipients` with a message of that size,
// passing over `skips` (decideSkips on the same recipients).
RunSummary summarizeRun(const QList<MailingRecipient>& recipients, const SmsSize& size, const RunSkips& skips = {});

// For a text (as it goes: CR LF line breaks) that greets each contact by name: the exact
// total of the ticked `recipients`, SMS per contact from fewest to most, and those without
// a name; those the run passes over (`skips`) count for nothing. A text without
// placeholders leaves the summary as it is.
void addPersonalCounts(RunSummary& summary, const QList<MailingRecipient>& recipients, const QString& text,
                       bool translit, const RunSkips& skips = {});

// Whether a balance answer begins with a number: a sign, then digits, blanks first allowed.
bool balanceBeginsWithNumber(const QString& answer);

// Whether a balance answer begins with a number (a sign, digits, a decimal point or
// comma and more digits) that is zero or less. Words first, or no answer: false.
bool balanceAtOrBelowZero(const QString& answer);

// The summary's text, ending with the question; the duplicates and the stop list named
// only when they leave someone out.
QString summaryText(const RunSummary& summary);

// How long the summary waits for the balance.
constexpr std::chrono::milliseconds kSummaryBalanceLimit{5000};
