#pragma once

#include "settings/proxysettings.h"
#include "settings/settingsfile.h"

#include <QString>

// The settings the program works with: where Settings.ini lies, the gateway key and the
// proxy the gateway client uses. One object for the whole program, shared by reference.
class ProgramSettings {
public:
    explicit ProgramSettings(QString path)
        : m_path(std::move(path))
    {}

    const QString& path() const { return m_path; }

    const QString& gatewayKey() const { return m_gatewayKey; }
    void setGatewayKey(const QString& key) { m_gatewayKey = key; }
    const ProxySettings& proxy() const { return m_proxy; }
    void setProxy(const ProxySettings& proxy) { m_proxy = proxy; }
    // Sends a mailing keeps under way at once, 1 to 16 (Connections; 1 unless set).
    int connections() const { return m_connections; }
    void setConnections(int connections) { m_connections = connections; }
    // Gateway= (empty: the build's address) and the gateway the key was saved with.
    const QString& gateway() const { return m_gateway.gateway; }
    const std::optional<QString>& keyGateway() const { return m_gateway.keyGateway; }
    // What the settings window saved: the key goes to that gateway from now on.
    void setGateway(const QString& gateway) { m_gateway = {gateway.trimmed(), gateway.trimmed()}; }

    // Gateway key, proxy, connections and gateway from Settings.ini; a key the file lacks
    // leaves its value as it is, except Connections (1 then) and Gateway (the build's). Throws FileError when the
    // file exists but can't be read.
    void load();

private:
    QString m_path;
    QString m_gatewayKey;
    ProxySettings m_proxy;
    int m_connections = 1;
    settingsfile::GatewayTexts m_gateway{QString(), QString()};
};
