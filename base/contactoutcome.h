#pragma once

#include <QtGlobal>

// What happened to one contact of a mailing run: the one word for it that the row of the
// contact list, the run's report and its journal each spell in their own way (the row's
// text and image in the contact list model, the report's status column in runreport.cpp,
// the journal's word in runjournal.cpp: one table each).
//
// The answered cases (Sent, Refused) are the gateway's word. The two without an answer
// differ in what is safe: NotSent means no byte of the request left, so the contact may
// be sent again; NoAnswer means the request may have reached the gateway (in doubt), so
// it must not be sent again without asking. A send that fails without an answer carries
// its reason beside the outcome.
enum class ContactOutcome : quint8 {
    NotProcessed,  // no send began for it: not reached yet, or passed over after a stop
    Processing,    // its requests are under way (a row's state during a run only)
    Sent,          // the gateway answered that it took the message
    Refused,       // the gateway answered with an error
    NoAnswer,      // the request may have left, and no verdict came
    NotSent,       // no byte of the request left
    // Contacts passed over before any send, for a reason of their own (not a stop): they
    // got nothing, and no repeat or continued run offers them.
    Duplicate,   // its number is an earlier ticked contact's (compared by phone key)
    StopListed,  // its number is on the stop list
};
