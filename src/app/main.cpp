#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "app/Updater.h"
#include "client/BuildConfig.h"
#include "client/SettingsStore.h"
#include "client/TokenStore.h"
#include "platform/SingleInstance.h"
#include "platform/WebAuthSession.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // The sign-in page's callback scheme must be known to the web engine before it starts.
    WebAuthSession::registerUrlScheme(QByteArrayLiteral("zarnapp"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarnapp"));
    QApplication::setApplicationVersion(QStringLiteral(ZARNAPP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zarnapp"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/LogoIcon.svg")));
    installQtTranslations(app);
    // A second launch hands its link to the running window and ends.
    SingleInstance instance;
    switch (instance.claimOrForward(QApplication::arguments().mid(1))) {
    case SingleInstance::Role::Forwarded:
        return 0;
    case SingleInstance::Role::Unanswered:
        // Never a second window beside the running one; the links are printed so nothing is lost.
        instance.reportUnanswered();
        return 1;
    case SingleInstance::Role::Primary:
    case SingleInstance::Role::Failed:
        break;
    }
    BuildConfig::installOrExit();
    SettingsStore::standard();
    SettingsStore::appGroup();
    TokenStore::instance();

    AppDelegate delegate;
    Updater::shared().setAutomaticallyChecksForUpdates(true);
    Updater::shared().start();

    MainWindow window;
    QObject::connect(&instance, &SingleInstance::linkReceived, &window, &MainWindow::handleAppLink);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.raise();
        window.activateWindow();
    });
    window.show();
    for (const QString &link : instance.takePendingLinks())
        window.handleAppLink(link);
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
