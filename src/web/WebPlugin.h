#pragma once

#include "platform/EmbeddedPage.h"
#include "client/BuildConfig.h"
#include "platform/WebAuthenticator.h"

#include <QList>
#include <QSslCertificate>
#include <QtPlugin>
#include <memory>

class QWidget;

// What the rest of the program asks of the web library (src/web). The library is the only code that
// links Qt WebEngine; it is a plugin loaded the first time a web page or the sign-in page is needed
// (WebModule), so a start on a page without web content never pays for the engine. This header itself
// needs nothing of the engine.
class WebPlugin {
public:
    virtual ~WebPlugin() = default;

    // Called once, right after loading: the library is linked with its own copy of the client code, so
    // it gets the process's build configuration (service host, extra certificate authorities) here.
    virtual void start(const BuildConfig &config) = 0;

    // The live embedded page, as a child of `parent`: the web engine view is made when it is first shown.
    virtual QWidget *makeEmbeddedPage(const EmbeddedPage &page, QWidget *parent) = 0;
    // A web sign-in session. The authorities of `extraCa` are trusted by the engine itself, for the
    // whole process, once an attempt starts; its page's certificate errors are overridden only for
    // chains that verify against `extraCa`.
    virtual std::unique_ptr<WebAuthenticator> makeAuthenticator(const QList<QSslCertificate> &extraCa) = 0;
    // Drops the embedded pages' HTTP cache (disk and memory); cookies stay.
    virtual void clearWebData() = 0;
};

#define ZarnappWebPlugin_iid "org.zarnapp.WebPlugin/1"
Q_DECLARE_INTERFACE(WebPlugin, ZarnappWebPlugin_iid)
