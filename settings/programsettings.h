#pragma once

#include "settings/proxysettings.h"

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

    // Gateway key, proxy and connections from Settings.ini; a key the file lacks leaves
    // its value as it is, except Connections, which is 1 then. Throws FileError when the
    // file exists but can't be read.
    void load();

private:
    QString m_path;
    QString m_gatewayKey;
    ProxySettings m_proxy;
    int m_connections = 1;
};
