#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/StartupProbe.h"
#include "app/Updater.h"
#include "client/BuildConfig.h"
#include "client/SettingsStore.h"
#include "client/TokenStore.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>

namespace {

// A second launch only hands its link over, which needs no window system; so it is done before the
// QApplication exists, whose display connection is most of what such a launch would cost. The first
// launch lets its claim go again here and makes it for good below (a launch slipping in between gets
// the claim, and this one hands over to it).
bool handedOver(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A connection of its own, closed before the application object goes: the process's shared bus
    // connection must first be made under the QApplication, or it never delivers calls to us.
    const QString connectionName = QStringLiteral("zarnapp-hand-over");
    bool forwarded = false;
    {
        SingleInstance instance(SingleInstance::defaultServiceName(),
                                QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName));
        forwarded = instance.claimOrForward(QCoreApplication::arguments().mid(1)) == SingleInstance::Role::Forwarded;
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return forwarded;
}

} // namespace

int main(int argc, char *argv[])
{
    if (handedOver(argc, argv))
        return 0;
    // Nothing of the web engine starts here: it is a library loaded when the first web page is shown
    // (WebModule), so AA_ShareOpenGLContexts stays unset and the start pays no shared GL context.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarnapp"));
    QApplication::setApplicationVersion(QStringLiteral(ZARNAPP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zarnapp"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/LogoIcon.svg")));
    // A second launch hands its link to the running window and ends.
    SingleInstance instance;
    if (instance.claimOrForward(QApplication::arguments().mid(1)) == SingleInstance::Role::Forwarded)
        return 0;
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
    reportFirstShown(window);
    window.show();
    for (const QString &link : instance.takePendingLinks())
        window.handleAppLink(link);
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
