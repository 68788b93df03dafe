#include "app/SessionStartup.h"
#include "client/BuildConfig.h"
#include "client/SettingsStore.h"
#include "client/UserService.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zarnapp"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZARNAPP_VERSION));
    BuildConfig::installOrExit();
    SettingsStore::standard();
    SettingsStore::appGroup();

    UserService userService;
    QTimer::singleShot(0, &app, [&userService] {
        [](UserService &service) -> QCoro::Task<void> {
            const int status = co_await restoreStoredSession(service);
            QCoreApplication::exit(status == 0 ? 0 : 1);
        }(userService);
    });
    return app.exec();
}
