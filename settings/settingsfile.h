#pragma once

#include "settings/proxysettings.h"

#include <QString>

// Settings.ini: section [Settings] with Server, Port, Login, Password and Key.
namespace settingsfile {

// The settings loading: gateway key and proxy settings from the file. A key missing
// from the file (or a Port that doesn't convert) leaves its value as it is; a missing
// file changes nothing. Throws FileError when the file exists but can't be read.
void load(const QString& path, QString& gatewayKey, ProxySettings& proxy);

}  // namespace settingsfile
