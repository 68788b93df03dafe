#include "app/AppDelegate.h"
#include "app/BuildConfigAlert.h"
#include "app/ContentView.h"
#include "app/FirstExpose.h"
#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "app/StartupProbe.h"
#include "app/Updater.h"
#include "client/BuildConfig.h"
#include "client/SettingsStore.h"
#include "client/TokenStore.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include <optional>

// The window side of the program, in a library of its own: the launcher (src/launch) hands a second
// launch's link over with nothing but QtCore and QtDBus loaded, and loads this library, with the window
// libraries it needs, only when it is the one to run the app.
extern "C" __attribute__((visibility("default"))) int zarnapp_gui_main(int argc, char *argv[])
{
    // Nothing of the web engine starts here: it is a library loaded when the first web page is shown
    // (WebModule), so AA_ShareOpenGLContexts stays unset and the start pays no shared GL context.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarnapp"));
    QApplication::setApplicationVersion(QStringLiteral(ZARNAPP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zarnapp"));
    installQtTranslations(app);
    // The claim for good: a launch that slipped in since the launcher looked may own it, and then this
    // one hands its link over after all.
    SingleInstance instance(SingleInstance::defaultServiceName(), SingleInstance::sessionBusIfAny());
    switch (instance.claimOrForward(QApplication::arguments().mid(1))) {
    case SingleInstance::Role::Forwarded:
        return 0;
    case SingleInstance::Role::Unanswered:
        // Never a second window beside the running one; the links are printed so nothing is lost.
        instance.reportUnanswered();
        return 1;
    case SingleInstance::Role::NotTaken:
        instance.reportNotTaken();
        return 1;
    case SingleInstance::Role::Primary:
    case SingleInstance::Role::Failed:
        break;
    }
    {
        const QString path = BuildConfig::defaultPath();
        BuildConfig::Refusal refusal;
        const auto config = BuildConfig::loadFile(path, nullptr, &refusal);
        if (!config) {
            // Started from the desktop's menu, nobody reads the console: the window says it, and the
            // console repeats the window's words.
            std::unique_ptr<QMessageBox> alert(BuildConfigAlert::make(path, refusal));
            const QByteArray said = BuildConfigAlert::forConsole(*alert).toUtf8();
            std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
            std::fflush(stderr);
            // This window opens no link: later launches hear that theirs was not opened. One without a
            // link brings the alert to the front.
            instance.setTakesLinks([] { return false; });
            QObject::connect(&instance, &SingleInstance::activationRequested, alert.get(), [&alert] {
                alert->raise();
                alert->activateWindow();
            });
            alert->exec();
            return 1;
        }
        BuildConfig::install(*config);
    }
    SettingsStore::standard();
    SettingsStore::appGroup();
    TokenStore::instance();

    // The window starts the updater once the stored sign-in is restored.
    Updater::shared().setAutomaticallyChecksForUpdates(true);

    MainWindow window;
    // A link the window would drop (signed out) is refused in the hand-over, and its launch says so.
    instance.setTakesLinks([&window] { return window.takesAppLinks(); });
    QObject::connect(&instance, &SingleInstance::linkNotTaken, &window, &ContentView::sayDropped);
    QObject::connect(&instance, &SingleInstance::linkReceived, &window, &MainWindow::handleAppLink);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.raise();
        window.activateWindow();
    });
    reportFirstShown(window);
    // What the first window need not wait for starts once it is on screen: the icon (the SVG drawn at
    // every size the window system takes) and the launch steps (the notification server and the push
    // layer on the session bus).
    std::optional<AppDelegate> delegate;
    afterFirstFrame(window, [&delegate] {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/LogoIcon.svg")));
        delegate.emplace();
        delegate->applicationDidFinishLaunching();
    });
    window.holdStartLinks(instance.takePendingLinks());
    window.show();
    return app.exec();
}
