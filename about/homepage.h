#pragma once

#include <QString>

// The gateway's web server, its base URL as the build gives it (scheme://host[:port]):
// the About window's home page lies on it.
inline QString homePageBase() { return QString::fromUtf8(LUNOPOCHTA_GATEWAY_URL); }
