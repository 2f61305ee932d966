#pragma once

#include <QString>

// The gateway's web server (plain HTTP, port 80): the About window's home page lies on it.
inline QString homePageBase() { return QStringLiteral("http://") + QString::fromUtf8(LUNOPOCHTA_GATEWAY_HOST); }
