#pragma once

#include <QString>

// The system's reasons for a failed file operation, as the program shows them: its own
// short Russian texts for the reasons people meet, the system's own text for the rest.
namespace systemreason {

// The reason for an errno value.
QString ofError(int error);

// A reason the system or Qt gave as text: where it holds the system's text for one of
// the common reasons, that part is put in Russian; anything else stays as it is.
QString inRussian(const QString& reason);

}  // namespace systemreason
