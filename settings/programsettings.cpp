/*
 * load refills the key, proxy, connections and gateway from the file at m_path.
 */
#include "settings/programsettings.h"

#include "settings/settingsfile.h"

void ProgramSettings::load() { settingsfile::load(m_path, m_gatewayKey, m_proxy, m_connections, m_gateway); }
