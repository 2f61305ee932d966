#pragma once

#include "base/phonekey.h"

#include <QString>

// The numbers a run must not send to, as the stop-list gives them when the run starts:
// their keys, or why the list can't be read (then no run starts).
struct StoppedNumbers {
    phonekey::KeySet keys;
    QString failure;
};
