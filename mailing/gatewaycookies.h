#pragma once

// The gateway's cookies, as the client keeps them: within limits, as browsers keep them
// for one host, and shared by clients on several threads under one lock.

#include "mailing/gatewayclient.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

#include <mutex>

namespace gatewaycookies {

// The cookies kept: so many at most, and no more than so many bytes on the Cookie line;
// the oldest go first.
constexpr qsizetype kCookieLimit = 50;
constexpr qsizetype kCookieLineLimit = 4096;

// A cookie value goes back on a header line: nothing that could end or fold it.
bool fitsOnHeaderLine(const QByteArray& bytes);

// The gateway's cookies within the limits above. A cookie that could not stand on a
// header line, or is longer than the whole line may be, is not kept at all.
class CookieJar : public QNetworkCookieJar {
public:
    // Returns whether any cookie is held now.
    bool keep(const QList<QNetworkCookie>& got, const QUrl& url);

private:
    // The jar keeps its cookies oldest first (a renewed one moves to the end).
    void trim();
};

}  // namespace gatewaycookies

class GatewayCookies {
public:
    GatewayCookies() { jar.moveToThread(nullptr); }  // used from the clients' threads, under the lock

    std::mutex lock;
    gatewaycookies::CookieJar jar;
    bool any = false;  // whether the jar holds a cookie
};
