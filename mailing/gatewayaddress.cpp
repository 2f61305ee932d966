/*
 * Parses and checks gateway URLs, writes them back as base URLs, and decides which gateway a
 * mailing may use. fromUrl() is the one parser: standard() runs it over the build's URL, and
 * gatewaySettingProblem() runs it over the Gateway= text. chooseGateway() first asks
 * gatewaySettingProblem() for a reason to refuse. It then holds the key back when the text differs
 * from the one the key was saved with. Only after that does it parse the text for the address.
 */
#include "mailing/gatewayaddress.h"

#include <algorithm>
#include <string>

namespace {

// Folds only ASCII A-Z; any other byte passes unchanged, so case is ignored for ASCII letters
// alone.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A host name or an IPv4 address: letters, digits, dots and hyphens, a letter or digit at
// either end.
bool isHostName(std::string_view host)
{
    // 253 is the longest a host name may be written; the end checks refuse names such as
    // ".example" or "host-".
    if (host.empty() || host.size() > 253 || !isAlnum(host.front()) || !isAlnum(host.back()))
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return isAlnum(c) || c == '.' || c == '-'; });
}

}  // namespace

GatewayAddress GatewayAddress::standard()
{
    // The build checks the URL and writes it out as fromUrl() reads it; should the two
    // ever disagree, the requests go nowhere rather than somewhere unmeant.
    static const GatewayAddress address =
        fromUrl(LUNOPOCHTA_GATEWAY_URL).value_or(GatewayAddress("sms-gateway.invalid", 80));
    return address;
}

std::optional<GatewayAddress> GatewayAddress::fromUrl(std::string_view url)
{
    const std::size_t separator = url.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    GatewayAddress address;
    const std::string scheme = lowerCase(url.substr(0, separator));
    if (scheme == "https") {
        address.https = true;
        address.port = 443;
    } else if (scheme != "http") {
        return std::nullopt;
    }
    std::string_view rest = url.substr(separator + 3);
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    const std::size_t colon = rest.find(':');
    // With no colon the whole rest is the host; a path, a user's '@' or an IPv6 bracket leaves a
    // character isHostName() refuses.
    const std::string_view host = rest.substr(0, colon);
    if (!isHostName(host))
        return std::nullopt;
    if (colon != std::string_view::npos) {
        const std::string_view digits = rest.substr(colon + 1);
        // Five digits at most keeps stoi() within int; the range check then refuses 0 and values
        // like 70000.
        if (digits.empty() || digits.size() > 5
            || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const int port = std::stoi(std::string(digits));
        if (port < 1 || port > 65535)
            return std::nullopt;
        address.port = static_cast<unsigned short>(port);
    }
    address.host = lowerCase(host);
    return address;
}

std::string GatewayAddress::baseUrl() const
{
    std::string url = (https ? "https://" : "http://") + host;
    if (port != (https ? 443 : 80))
        url += ':' + std::to_string(port);
    return url;
}

QString gatewaySettingProblem(const QString& setting, const GatewayAddress& build)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return {};
    // Only ASCII can name a host here; anything else can't pass fromUrl() either.
    const std::optional<GatewayAddress> address = GatewayAddress::fromUrl(text.toLatin1().toStdString());
    // Any character above ASCII makes the Latin-1 and UTF-8 bytes differ, so such a text is
    // refused whatever fromUrl() made of its Latin-1 form.
    if (!address || text.toLatin1() != text.toUtf8())
        return QStringLiteral(
                   "Адрес шлюза \"%1\" не подходит: нужен адрес вида https://хост или http://хост, "
                   "с :портом, если он не стандартный, без пути.")
            .arg(text);
    if (build.https && !address->https)
        return QStringLiteral(
                   "Адрес шлюза \"%1\" не подходит: программа работает со шлюзом только по https://, "
                   "чтобы ключ не шёл по сети открытым текстом.")
            .arg(text);
    return {};
}

GatewayChoice chooseGateway(const QString& setting, const std::optional<QString>& keyGateway, bool hasKey,
                            const GatewayAddress& build)
{
    const QString text = setting.trimmed();
    if (const QString problem = gatewaySettingProblem(text, build); !problem.isEmpty())
        return {std::nullopt,
                QStringLiteral("Рассылка невозможна. ") + problem
                    + QStringLiteral(" Исправьте строку Gateway= в Settings.ini или укажите адрес "
                                     "в окне «Настройки».")};
    // This runs before the empty text falls back to the build, so emptying a Gateway= line the key
    // was saved with counts as a change. A key with no saved text is held back too.
    if (hasKey && (!keyGateway || keyGateway->trimmed() != text))
        return {std::nullopt,
                QStringLiteral("Адрес шлюза в Settings.ini изменён: \"%1\". Ключ уходит только на шлюз, с которым "
                               "он сохранён. Откройте «Настройки», проверьте адрес шлюза и нажмите «Сохранить».")
                    .arg(text.isEmpty() ? QString::fromStdString(build.baseUrl()) : text)};
    if (text.isEmpty())
        return {build, {}};
    // gatewaySettingProblem() accepted this non-empty ASCII text, so fromUrl() yields an address
    // here.
    return {GatewayAddress::fromUrl(text.toLatin1().toStdString()), {}};
}
