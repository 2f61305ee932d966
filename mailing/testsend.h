#pragma once

#include "mailing/mailingrun.h"
#include "mailing/runreport.h"

#include <QString>

#include <functional>
#include <optional>

// A test send: the message to one number the user typed, outside any group, with a report
// of its own like any run. The report's group is kTestSendGroup; its journal is closed
// at once, so nothing is ever offered again for it.
inline const QString kTestSendGroup = QStringLiteral("Пробное сообщение");

struct TestSendResult {
    std::optional<ContactOutcome> outcome;  // nullopt: the send never started
    QString reason;                         // why a send failed without an answer
    QString answer;                         // the gateway's answer, decoded
    QString reportPath;                     // empty without a reports folder
    QString failure;                        // what could not be written, and why
};

// Runs `run` (a run of its own: the group's rows never see it) to `phone` alone.
// `name` is what a greeting puts for {ФИО} and what the report names the contact; the
// text is made personal once, here, and `source` turns that text into the message the
// gateway gets. Returns once the send is judged.
TestSendResult sendTestMessage(MailingRun& run, const QString& folder, const QString& phone, const QString& name,
                               const RunMessage& message, std::function<MailingMessage(const QString& text)> source);

// What the window says afterwards: the outcome, the gateway's answer and the report.
QString testSendText(const QString& phone, const TestSendResult& result);

// The number a test send may go to: digits, a leading '+' allowed, blanks around it
// dropped, at most 15 digits. nullopt for anything else.
std::optional<QString> testPhoneOf(const QString& typed);
