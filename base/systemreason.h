#pragma once

#include <QString>

// The system's reasons for a failed file operation, as the program shows them: its own
// short Russian texts for the reasons people meet, the system's own text for the rest.
namespace systemreason {

// The reason for an errno value.
QString ofError(int error);

}  // namespace systemreason
