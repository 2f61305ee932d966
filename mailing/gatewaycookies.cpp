/*
 * Keeps the gateway's cookies within the count and Cookie-line limits. keep() takes what an answer
 * brought, newest first, and hands the survivors to the jar. trim() then drops the oldest of
 * everything held until the rest fit on one Cookie line.
 */
#include "mailing/gatewaycookies.h"

#include <QSet>

#include <memory>

namespace gatewaycookies {

bool fitsOnHeaderLine(const QByteArray& bytes)
{
    // Tab, CR and LF are below 0x20 and so refused; bytes from 0x80 up pass.
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

bool CookieJar::keep(const QList<QNetworkCookie>& got, const QUrl& url)
{
    // Of a flood only the newest can stay: those go to the jar, newest last.
    QList<QNetworkCookie> newest;
    QSet<QByteArray> names;
    // Walks from the last cookie back and stops once 50 are taken. Prepending keeps the answer's
    // order among the kept ones.
    for (qsizetype i = got.size() - 1; i >= 0 && newest.size() < kCookieLimit; --i) {
        const QNetworkCookie& cookie = got[i];
        const QByteArray raw = cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        if (raw.size() > kCookieLineLimit || !fitsOnHeaderLine(raw))
            continue;
        // Only the first one met, the latest in the answer, is taken for a given name, domain and
        // path.
        const QByteArray id = cookie.name() + '\n' + cookie.domain().toUtf8() + '\n' + cookie.path().toUtf8();
        if (names.contains(id))
            continue;  // a later one of the same name replaces it anyway
        names.insert(id);
        newest.prepend(cookie);
    }
    if (!newest.isEmpty())
        setCookiesFromUrl(newest, url);
    trim();
    // The result feeds GatewayCookies::any.
    return !allCookies().isEmpty();
}

void CookieJar::trim()
{
    const QList<QNetworkCookie> all = allCookies();
    qsizetype count = 0;
    qsizetype line = 0;
    qsizetype first = all.size();
    // Counts back from the end of allCookies() while the line still fits. For example, 50 cookies
    // of 100 bytes each give 100n + 2(n-1) ≤ 4096, so n = 40 and the 10 first in the list go.
    while (first > 0 && count < kCookieLimit) {
        const qsizetype size = all[first - 1].toRawForm(QNetworkCookie::NameAndValueOnly).size();
        const qsizetype grown = line + (count == 0 ? 0 : 2) + size;  // "; " between two
        if (grown > kCookieLineLimit)
            break;
        line = grown;
        ++count;
        --first;
    }
    if (first > 0)
        setAllCookies(all.mid(first));
}

}  // namespace gatewaycookies

std::shared_ptr<GatewayCookies> makeGatewayCookies() { return std::make_shared<GatewayCookies>(); }
