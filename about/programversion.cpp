#include "about/programversion.h"

// LUNOPOCHTA_VERSION is defined for this file alone, so a new version rebuilds only it.
QString programVersion() { return QStringLiteral(LUNOPOCHTA_VERSION); }
