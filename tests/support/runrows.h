#pragma once

#include "mailing/mailingrun.h"

#include <QString>

// The phone of a test group's contact at `row`: 79001000000 + row, eleven digits.
inline QString phoneOf(int row) { return QString::number(79001000000LL + row); }

// A row's status as one letter, so that a whole run's statuses compare as a string.
inline char letterOf(MailingRun::Status status)
{
    switch (status) {
    case MailingRun::Status::Processing: return 'P';
    case MailingRun::Status::Sent: return 'S';
    case MailingRun::Status::Refused: return 'R';
    case MailingRun::Status::NoAnswer: return 'D';  // in doubt
    case MailingRun::Status::NotSent: return 'N';
    }
    return '?';
}
