#pragma once

#include "web/WebPlugin.h"

#include <QObject>

// The web library's entry point, made by QPluginLoader when the library is loaded.
class WebLibrary : public QObject, public WebPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZarnappWebPlugin_iid)
    Q_INTERFACES(WebPlugin)
public:
    WebLibrary();

    void start(const BuildConfig &config) override;
    QWidget *makeEmbeddedPage(const EmbeddedPage &page, QWidget *parent) override;
    std::unique_ptr<WebAuthenticator> makeAuthenticator(const QList<QSslCertificate> &extraCa) override;
    void clearWebData() override;
};
