#pragma once

#include "mailing/gatewayaddress.h"
#include "settings/proxysettings.h"

#include <QString>

#include <optional>

class ProgramSettings;

// The gateway settings a run uses from its first request to its last, read from
// Settings.ini as the run starts or continues: a save during a run counts from the next.
struct GatewaySettings {
    GatewayAddress address;
    QString key;
    ProxySettings proxy;
    int connections = 1;
};

// Settings.ini read again (a file that can't be read leaves the settings as last read)
// and the gateway they name; nullopt with `problem` when the key may not go there.
struct GatewaySnapshot {
    std::optional<GatewaySettings> settings;
    QString problem;
};
GatewaySnapshot readGatewaySettings(ProgramSettings& settings);
