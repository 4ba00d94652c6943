/*
 * Claims https addresses from QDesktopServices while the object lives; its open slot records each
 * one as text in urls.
 */
#include "support/browser_stand_in.h"

#include <QDesktopServices>

namespace selvio::test {

BrowserStandIn::BrowserStandIn() {
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

BrowserStandIn::~BrowserStandIn() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

void BrowserStandIn::open(const QUrl& url) { urls << url.toString(); }

}  // namespace selvio::test
