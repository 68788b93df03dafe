#include "app/MainWindow.h"

#include "app/ContentView.h"
#include "app/ComboBoxAccessible.h"
#include "app/KeyboardAccess.h"
#include "app/MainList.h"
#include "app/Updater.h"
#include "app/WindowPlacement.h"
#include "client/BuildConfig.h"
#include "client/SettingsKeys.h"
#include "client/UserService.h"
#include "platform/AlertButtons.h"
#include "platform/AlertText.h"
#include "platform/UrlRouter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QLabel>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), m_userService(new UserService(this)),
      m_contentView(new ContentView(*m_userService, this))
{
    setCentralWidget(m_contentView);
    KeyboardAccess::install(this);
    ComboBoxAccessible::install();
    m_contentView->setOpenLink([](const QString &link) { UrlRouter::shared().open(link); });
    const auto followScreen = [this] {
        if (QWidget *screen = m_contentView->screenWidget()) {
            setWindowTitle(screen->windowTitle());
            // The main list titles the window after its page.
            connect(screen, &QWidget::windowTitleChanged, this, [this, screen](const QString &title) {
                if (screen == m_contentView->screenWidget())
                    setWindowTitle(title);
            });
        }
    };
    connect(m_contentView, &ContentView::screenChanged, this, followScreen);
    followScreen();
    buildAppMenu();
    buildHelpMenu();
    UrlRouter::shared().setAppLinkHandler([this](const QString &link) { handleAppLink(link); });
    connect(&UrlRouter::shared(), &UrlRouter::browserUnavailable, this, &MainWindow::showLinkFailure);
    connect(this, &MainWindow::appLinkRequested, this, &MainWindow::deliverAppLink);
    // The first update check waits for the stored sign-in, so that it carries the token; later
    // restores (after a sign-out) find the updater already started.
    connect(m_contentView, &ContentView::sessionRestored, this, [] { Updater::shared().start(); });
}

MainWindow::~MainWindow()
{
    if (m_placed && !isMinimized())
        Settings::windowGeometry.set(saveGeometry());
    UrlRouter::shared().setAppLinkHandler({});
    // The screens use the session until they are gone.
    delete takeCentralWidget();
}

void MainWindow::setVisible(bool visible)
{
    // Placed when first shown, on the screen it opens on.
    if (visible && !m_placed) {
        m_placed = true;
        placeOnScreen();
    }
    QMainWindow::setVisible(visible);
}

void MainWindow::placeOnScreen()
{
    static constexpr QSize natural(1000, 680);
    static constexpr QSize smallest(640, 480);
    const auto saved = Settings::windowGeometry.stored();
    // No minimum while the remembered place comes back: one meant for a bigger screen would grow it.
    setMinimumSize(0, 0);
    const bool restored = saved && restoreGeometry(*saved);
    // restoreGeometry brings the window back on its old screen when that still exists.
    QScreen *screen = restored ? QGuiApplication::screenAt(geometry().center()) : nullptr;
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        setMinimumSize(smallest);
        if (!restored)
            resize(natural);
        return;
    }
    const QRect available = screen->availableGeometry();
    setMinimumSize(WindowPlacement::minimumSize(smallest, available));
    if (!restored)
        setGeometry(WindowPlacement::centred(natural, available));
    else if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        // A place remembered on a larger screen or at a smaller scale comes back inside this one.
        setGeometry(WindowPlacement::fitted(geometry(), available));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!isMinimized())
        Settings::windowGeometry.set(saveGeometry());
    QMainWindow::closeEvent(event);
}

void MainWindow::buildAppMenu()
{
    QMenu *app = menuBar()->addMenu(QStringLiteral("파일"));
    QAction *quit = app->addAction(QStringLiteral("종료"), qApp, &QCoreApplication::quit);
    quit->setObjectName(QStringLiteral("quitAction"));
    // Written out: the standard Quit key depends on the platform theme and is empty on some.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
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

void MainWindow::showLinkFailure(const QUrl &url)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("오류"), QStringLiteral("링크를 열 수 없습니다."),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("linkFailureAlert"));
    box->setTextFormat(Qt::PlainText);
    // The address itself, whole, to be copied into a browser by hand.
    box->setInformativeText(url.toString());
    AlertText::showAsWritten(box);
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    AlertButtons::add(box, QStringLiteral("확인"), QMessageBox::AcceptRole);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::handleAppLink(const QString &link) { Q_EMIT appLinkRequested(link); }

void MainWindow::holdStartLinks(const QStringList &links)
{
    for (const QString &link : links)
        m_contentView->holdStartLink(link);
}

bool MainWindow::takesAppLinks() const
{
    const ContentView::Screen screen = m_contentView->screen();
    return screen == ContentView::Screen::Launch || screen == ContentView::Screen::Main;
}

void MainWindow::deliverAppLink(const QString &link)
{
    // While the stored sign-in is restored, a link handed over waits as one given at start does (replacing
    // any that waits): it opens once the main list shows, and goes should the sign-in screen come first.
    if (m_contentView->screen() == ContentView::Screen::Launch) {
        m_contentView->holdStartLink(link);
        return;
    }
    auto *list = m_contentView->screen() == ContentView::Screen::Main
                     ? qobject_cast<MainList *>(m_contentView->screenWidget())
                     : nullptr;
    if (list) {
        // The newest link wins: one still waiting for the main list (opened 0.5 s after it shows) is older.
        m_contentView->dropPendingLink();
        list->handleOpenURL(link);
        return;
    }
    // Links are for the main list only; one that comes while another screen shows is dropped, never
    // kept for a later sign-in (a "logout" or a notification's deletion would act on a session it
    // was not meant for). It drops only itself: a notification tap's link kept for the main list waits on.
    ContentView::sayDropped(link);
}
