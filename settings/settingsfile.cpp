#include "settings/settingsfile.h"

namespace settingsfile {

void load(const QString&, QString&, ProxySettings&) {}

}  // namespace settingsfile
