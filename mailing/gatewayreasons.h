#pragma once

// The reasons of the client's failures, in Russian, from OpenSSL's and the network's codes.

#include <QString>

#include <boost/beast/core/error.hpp>

namespace gatewayreasons {

// Why the gateway's certificate was refused, from OpenSSL's verdict.
QString certificateReason(long verdict);

// The system's reason for a failed network operation, in Russian where people meet it.
QString networkReason(const boost::beast::error_code& ec);

}  // namespace gatewayreasons
