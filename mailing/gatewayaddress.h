#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Where the gateway's web server is: plain HTTP, or HTTPS (TLS 1.2 or newer, the server's
// certificate checked against the system's CA store and the host name). The program uses
// the build-time base URL; tests point the client at a local simulator.
struct GatewayAddress {
    GatewayAddress() = default;
    GatewayAddress(std::string host, unsigned short port, bool https = false)
        : host(std::move(host))
        , port(port)
        , https(https)
    {}

    std::string host;
    unsigned short port = 80;
    bool https = false;
    // For tests only: trust this CA file (PEM) instead of the system's store. The program
    // never sets it.
    std::string testCaFile;

    static GatewayAddress standard();  // LUNOPOCHTA_GATEWAY_URL
    // "http://host[:port]" or "https://host[:port]", at most a closing slash after it; the
    // scheme and the host in any case. Nothing for anything else: a path, a user, an
    // empty host or port, a port out of 1-65535, a character outside a host name.
    static std::optional<GatewayAddress> fromUrl(std::string_view url);
    // scheme://host, and :port unless it is the scheme's own.
    std::string baseUrl() const;
};
