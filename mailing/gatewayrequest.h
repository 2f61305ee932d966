#pragma once

#include <QByteArray>

#include <string>

namespace gatewayrequest {

// Appends the bytes to a request target, each control, space or 8-bit byte as %XX.
void appendTargetPiece(std::string& out, const QByteArray& piece);

}  // namespace gatewayrequest
