#pragma once

#include <QString>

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

// The gateway a mailing may use, from Settings.ini's Gateway= and the gateway the key
// was saved with. Either an address, or the reason why nothing may be sent (no other
// address is ever tried in its place).
struct GatewayChoice {
    std::optional<GatewayAddress> address;
    QString problem;  // names the value and what to do; empty with an address
};

// `setting`: Gateway= as the file holds it (blanks around it don't count; empty: the
// build's address). It follows fromUrl()'s rules, and a build whose address is https://
// takes no http:// gateway. `keyGateway`: the Gateway= text the key was saved with in
// the settings window (nullopt: none); the key goes only to that gateway, so a text
// changed by hand since asks for a save first. `hasKey` false: there is no key to guard.
GatewayChoice chooseGateway(const QString& setting, const std::optional<QString>& keyGateway, bool hasKey,
                            const GatewayAddress& build = GatewayAddress::standard());
// Only the address rules: why `setting` can't name the gateway, empty when it can.
QString gatewaySettingProblem(const QString& setting, const GatewayAddress& build = GatewayAddress::standard());
