#pragma once
// Stands in for the desktop's web browser while it lives: every https address the program opens
// is recorded here instead of reaching a browser.

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace selvio::test {

class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    BrowserStandIn();
    ~BrowserStandIn() override;
    BrowserStandIn(const BrowserStandIn&) = delete;
    BrowserStandIn& operator=(const BrowserStandIn&) = delete;

    QStringList urls;

public slots:
    void open(const QUrl& url);
};

}  // namespace selvio::test
