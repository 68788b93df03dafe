/*
 * A static front to a plugin library held in one function-local object: every query goes through
 * library(). plugin() starts the engine on the first instance it obtains, and only in an installed
 * build. Callers that need the engine throw WebUnavailableError when plugin() is null, or do
 * nothing.
 */
#include "app/WebModule.h"

#include "app/LazyWebPage.h"
#include "client/BuildConfig.h"
#include "platform/PluginLibrary.h"
#include "web/WebPlugin.h"


namespace {

PluginLibrary &library()
{
    // Never unloaded: the engine cannot be shut down and started again in one process.
    static PluginLibrary web(QStringLiteral("libzarnapp_web.so"), ZarnappWebPlugin_iid);
    return web;
}

} // namespace

WebPlugin *WebModule::plugin()
{
    static WebPlugin *started = nullptr;
    // started is assigned inside the condition, so start runs once; while the instance is null,
    // each later call asks the library again.
    if (!started && (started = qobject_cast<WebPlugin *>(library().instance()))) {
        if (BuildConfig::isInstalled())
            started->start(BuildConfig::current());
    }
    return started;
}

bool WebModule::isLoaded()
{
    return library().isLoaded();
}

QString WebModule::loadError()
{
    return library().error();
}

QString WebModule::unavailableText()
{
    return QStringLiteral("웹 페이지를 표시하는 구성 요소를 불러오지 못했습니다. 앱을 다시 설치해 주세요.");
}

QStringList WebModule::candidates()
{
    return library().candidates();
}

EmbeddedPageFactory WebModule::pageFactory()
{
    return [](const EmbeddedPage &page, QWidget *parent) -> QWidget * { return new LazyWebPage(page, parent); };
}

std::unique_ptr<WebAuthenticator> WebModule::makeAuthenticator(const QList<QSslCertificate> &extraCa)
{
    WebPlugin *web = plugin();
    if (!web)
        throw WebUnavailableError();
    return web->makeAuthenticator(extraCa);
}

void WebModule::clearWebData()
{
    if (WebPlugin *web = plugin())
        web->clearWebData();
}

void WebModule::setLibraryFileForTesting(const QString &file)
{
    library().setFileForTesting(file);
}
