#pragma once

#include "mailing/mailingrun.h"

#include <QString>

// The phone of a test group's contact at `row`: 79001000000 + row, eleven digits.
inline QString phoneOf(int row) { return QString::number(79001000000LL + row); }

// A row's status as one letter, so that a whole run's statuses compare as a string.
inline char letterOf(ContactOutcome status)
{
    switch (status) {
    case ContactOutcome::Processing: return 'P';
    case ContactOutcome::Sent: return 'S';
    case ContactOutcome::Refused: return 'R';
    case ContactOutcome::NoAnswer: return 'D';  // in doubt
    case ContactOutcome::NotSent: return 'N';
    case ContactOutcome::Duplicate: return 'C';  // a copy of another row's number
    case ContactOutcome::StopListed: return 'X';
    case ContactOutcome::NotProcessed: break;
    }
    return '?';
}
