#pragma once

#include "mailing/runskips.h"

#include <QString>

// The stop-list beside this Settings.ini as a run takes it when it starts: its keys, or
// the failure text when the file exists but can't be read (a missing file stops nobody).
StoppedNumbers stoppedNumbers(const QString& settingsPath);
