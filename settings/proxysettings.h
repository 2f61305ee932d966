#pragma once

#include <QString>

// How gateway requests reach the network: straight (empty host) or through an HTTP proxy.
struct ProxySettings {
    QString host;
    qint32 port = 0;
    QString user;
    QString password;

    bool operator==(const ProxySettings&) const = default;
};
