#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/QtTranslations.h"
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
// the claim, and this one hands over to it). A running instance that does not take the link, also when
// asked again, is reported here with the links that were not opened.
SingleInstance::Role handOverEarly(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A connection of its own, closed before the application object goes: the process's shared bus
    // connection must first be made under the QApplication, or it never delivers calls to us.
    const QString connectionName = QStringLiteral("zarnapp-hand-over");
    SingleInstance::Role role = SingleInstance::Role::Failed;
    {
        SingleInstance instance(SingleInstance::defaultServiceName(),
                                QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName));
        role = instance.claimOrForward(QCoreApplication::arguments().mid(1));
        if (role == SingleInstance::Role::Unanswered)
            instance.reportUnanswered();
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return role;
}

} // namespace

int main(int argc, char *argv[])
{
    switch (handOverEarly(argc, argv)) {
    case SingleInstance::Role::Forwarded:
        return 0;
    case SingleInstance::Role::Unanswered:
        // Never a second window beside the running one.
        return 1;
    case SingleInstance::Role::Primary:
    case SingleInstance::Role::Failed:
        break;
    }
    // Nothing of the web engine starts here: it is a library loaded when the first web page is shown
    // (WebModule), so AA_ShareOpenGLContexts stays unset and the start pays no shared GL context.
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
    reportFirstShown(window);
    window.show();
    for (const QString &link : instance.takePendingLinks())
        window.handleAppLink(link);
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
