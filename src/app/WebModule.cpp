#include "app/WebModule.h"

#include "app/LazyWebPage.h"
#include "client/BuildConfig.h"
#include "web/WebPlugin.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace {

constexpr auto libraryName = "libzarnapp_web.so";

struct State {
    WebPlugin *plugin = nullptr;
    bool tried = false;
    QString error;
    QString fileForTesting;
};

State &state()
{
    static State s;
    return s;
}

WebPlugin *load()
{
    State &s = state();
    const QStringList files = s.fileForTesting.isEmpty() ? WebModule::candidates() : QStringList{s.fileForTesting};
    QStringList errors;
    for (const QString &file : files) {
        if (!QFileInfo::exists(file)) {
            errors << file + QStringLiteral(": not found");
            continue;
        }
        // Never unloaded: the engine cannot be shut down and started again in one process.
        QPluginLoader loader(file);
        loader.setLoadHints(QLibrary::PreventUnloadHint);
        QObject *instance = loader.instance();
        if (auto *plugin = qobject_cast<WebPlugin *>(instance)) {
            if (BuildConfig::isInstalled())
                plugin->start(BuildConfig::current());
            return plugin;
        }
        errors << file + QStringLiteral(": ") +
                      (instance ? QStringLiteral("not the web library") : loader.errorString());
    }
    s.error = errors.join(QStringLiteral("; "));
    qWarning().noquote() << "web library unavailable:" << s.error;
    return nullptr;
}

} // namespace

WebPlugin *WebModule::plugin()
{
    State &s = state();
    if (!s.tried) {
        s.tried = true;
        s.plugin = load();
    }
    return s.plugin;
}

bool WebModule::isLoaded()
{
    return state().plugin;
}

QString WebModule::loadError()
{
    return state().error;
}

QString WebModule::unavailableText()
{
    return QStringLiteral("웹 페이지를 표시하는 구성 요소를 불러오지 못했습니다. 앱을 다시 설치해 주세요.");
}

QStringList WebModule::candidates()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    QStringList files;
    // Installed: <prefix>/<bindir>/zarnapp and <prefix>/<libdir>/zarnapp/.
    files << QDir::cleanPath(programDir.filePath(QStringLiteral(ZARNAPP_WEB_PLUGIN_RELDIR "/") + libraryName));
    // Build tree: the program at the top of the build folder, the library in its "plugins".
    files << programDir.filePath(QStringLiteral("plugins/") + libraryName);
    // Test programs sit in <build>/tests/<folder>; only inside a build tree (it has a CMakeCache.txt).
    QDir buildDir = programDir;
    if (buildDir.cd(QStringLiteral("../..")) && buildDir.exists(QStringLiteral("CMakeCache.txt")))
        files << buildDir.filePath(QStringLiteral("plugins/") + libraryName);
    return files;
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
    State &s = state();
    if (s.plugin)
        return;
    s.fileForTesting = file;
    s.tried = false;
    s.error.clear();
}
