#include "app/MainWindow.h"

#include "app/ContentView.h"
#include "app/Updater.h"
#include "client/BuildConfig.h"
#include "client/UserService.h"
#include "platform/UrlRouter.h"

#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), m_userService(new UserService(this)),
      m_contentView(new ContentView(*m_userService, this))
{
    resize(1000, 680);
    setMinimumSize(640, 480);
    setCentralWidget(m_contentView);
    m_contentView->setOpenUrl([this](const QUrl &url) { openUrl(url); });
    const auto followScreen = [this] {
        if (QWidget *screen = m_contentView->screenWidget())
            setWindowTitle(screen->windowTitle());
    };
    connect(m_contentView, &ContentView::screenChanged, this, followScreen);
    followScreen();
    buildHelpMenu();
    UrlRouter::shared().setAppLinkHandler([this](const QString &link) { handleAppLink(link); });
}

MainWindow::~MainWindow()
{
    // The screens use the session until they are gone.
    delete takeCentralWidget();
}

void MainWindow::buildHelpMenu()
{
    QMenu *help = menuBar()->addMenu(QStringLiteral("도움말"));
    help->addAction(QStringLiteral("도움말"), this,
                    [this] { openUrl(QUrl(QStringLiteral("zarnapp://open/help"))); });
    help->addSeparator();
    const QString host = BuildConfig::current().serviceHost;
    help->addAction(host + QStringLiteral("으로 이동"), this, [this, host] {
        const QUrl site(QStringLiteral("https://") + host + QStringLiteral("/"), QUrl::StrictMode);
        if (site.isValid())
            openUrl(site);
    });
    help->addAction(QStringLiteral("업데이트 확인"), this, [] { Updater::shared().checkForUpdates(); });
}

void MainWindow::openUrl(const QUrl &url) { UrlRouter::shared().open(url); }

void MainWindow::handleAppLink(const QString &link) { Q_EMIT appLinkRequested(link); }
