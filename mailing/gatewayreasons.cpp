/*
 * Turns the codes of a failed request into the Russian words that GatewayError::reason() shows the
 * user. certificateReason() takes OpenSSL's verdict on the gateway's certificate. networkReason()
 * takes a Boost error code. It first checks the specific conditions people meet most often, then
 * OpenSSL's TLS category, then falls back to the system's own text, or to a bare number when
 * nothing else applies.
 */
#include "mailing/gatewayreasons.h"

#include "base/systemreason.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

namespace net = boost::asio;
namespace beast = boost::beast;

namespace gatewayreasons {

// Why the gateway's certificate was refused, from OpenSSL's verdict.
QString certificateReason(long verdict)
{
    // Several verdicts share one phrase; for example, both self-signed cases read the same. Any
    // verdict not listed still fails, and its number is shown.
    switch (verdict) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return QStringLiteral("он подписан сам собой.");
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QStringLiteral("он выдан неизвестным центром сертификации.");
    case X509_V_ERR_CERT_HAS_EXPIRED: return QStringLiteral("срок его действия истёк.");
    case X509_V_ERR_CERT_NOT_YET_VALID: return QStringLiteral("срок его действия ещё не начался.");
    case X509_V_ERR_HOSTNAME_MISMATCH: return QStringLiteral("он выдан на другое имя.");
    case X509_V_ERR_CERT_REVOKED: return QStringLiteral("он отозван.");
    case X509_V_ERR_CERT_SIGNATURE_FAILURE: return QStringLiteral("его подпись неверна.");
    case X509_V_ERR_INVALID_PURPOSE: return QStringLiteral("он не для этой цели.");
    default: return QStringLiteral("проверка не пройдена (код OpenSSL %1).").arg(verdict);
    }
}

// The system's reason for a failed network operation, in Russian where people meet it.
QString networkReason(const beast::error_code& ec)
{
    namespace error = net::error;
    // Both Beast's own time-out and the socket's ETIMEDOUT-style code count as the same time-out.
    if (ec == beast::error::timeout || ec == error::timed_out)
        return QStringLiteral("время ожидания истекло.");
    // These checks must come before the category tests below. Codes such as connection_refused
    // belong to the system category and would otherwise get the system's generic text.
    if (ec == error::connection_refused)
        return QStringLiteral("соединение отклонено.");
    // Every way the name lookup can fail reads as a name not found.
    if (ec == error::host_not_found || ec == error::host_not_found_try_again || ec == error::no_data
        || ec == error::no_recovery || ec == error::service_not_found)
        return QStringLiteral("такое имя не найдено.");
    if (ec == error::network_unreachable || ec == error::network_down)
        return QStringLiteral("сеть недоступна.");
    if (ec == error::host_unreachable)
        return QStringLiteral("узел недоступен.");
    if (ec == error::connection_reset)
        return QStringLiteral("соединение сброшено.");
    if (ec == error::broken_pipe || ec == error::connection_aborted)
        return QStringLiteral("соединение разорвано.");
    // A plain end of stream, as opposed to a reset or an abort, which are handled above.
    if (ec == error::eof)
        return QStringLiteral("соединение закрыто.");
    if (ec == error::operation_aborted)
        return QStringLiteral("запрос прерван.");
    // A peer that dropped TCP without TLS's closing message gets this phrase of its own.
    if (ec == net::ssl::error::stream_truncated)
        return QStringLiteral("соединение оборвано без закрытия защищённого канала.");
    if (ec.category() == net::error::get_ssl_category()) {
        // OpenSSL's own words name the fault for whoever looks into it.
        const char* word = ERR_reason_error_string(static_cast<unsigned long>(ec.value()));
        return QStringLiteral("ошибка протокола TLS: %1.")
            .arg(word ? QString::fromLatin1(word) : QString::number(ec.value()));
    }
    // Other system errors are worded by systemreason::ofError from their errno-style value.
    if (ec.category() == boost::system::system_category() || ec.category() == boost::system::generic_category())
        return systemreason::ofError(ec.value());
    // Anything else, from a category not handled above, is shown by its number alone.
    return QStringLiteral("сетевая ошибка %1.").arg(ec.value());
}

}  // namespace gatewayreasons
