#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

class QWidget;

// Runs a web sign-in page until it calls back on the app's own URL scheme. WebAuthSession is the real
// one; screens take this interface so that tests can stand in for the web page.
class WebAuthenticator {
public:
    virtual ~WebAuthenticator() = default;

    // Opens `address` over `parent`'s window and returns the address the page navigated to on
    // `callbackScheme`. Throws WebAuthError when the user closes the page first.
    virtual QCoro::Task<QUrl> authenticate(QUrl address, QString callbackScheme, QWidget *parent) = 0;
};
