#include "app/ContentView.h"

#include "platform/AppLink.h"
#include "platform/Scheduler.h"
#include "platform/UrlRouter.h"

#include "app/ColourScheme.h"
#include "app/DeepLinkCenter.h"
#include "app/FirstExpose.h"
#include "app/GettingStartedView.h"
#include "app/LaunchView.h"
#include "app/MainList.h"
#include "app/signin/LoginView.h"
#include "client/AuthManager.h"
#include "client/JsonRead.h"
#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"

#include <QDebug>
#include <QTextStream>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// A link text that names something to open: an absolute address. Links stay text all the way to
// the deep-link handler, which reads hosts such as "noti-<id>" exactly as written.
bool isLink(const QString &text)
{
    const auto link = AppLink::parse(text);
    if (!link)
        return false;
    // QUrl refuses app hosts such as "noti-"; every other address must also be a valid URL.
    return link->normalizedScheme() == QStringLiteral("zarnapp") || QUrl(text, QUrl::StrictMode).isValid();
}

// Fire and forget: the answer and every failure are ignored.
QCoro::Task<void> sendPushToken(QString method, QString path, QJsonObject body)
{
    try {
        co_await ZARNClient::sendRequestWithBody(method, path, body, false);
    } catch (...) {
    }
}

} // namespace

ContentView::ContentView(UserService &userService, QWidget *parent)
    : QWidget(parent), m_userService(userService)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    connect(&m_userService, &UserService::isLoadingChanged, this, &ContentView::updateScreen);
    connect(&m_userService, &UserService::loggedInChanged, this, &ContentView::updateScreen);
    connect(&Settings::showGettingStarted.store(), &SettingsStore::changed, this, [this](const QString &key) {
        if (key == Settings::showGettingStarted.key())
            updateScreen();
        else if (key == Settings::darkMode.key())
            applyColourScheme();
    });
    updateScreen();
}

ContentView::~ContentView() = default;

std::optional<QPalette> ContentView::paletteFor(const QString &darkMode)
{
    return ColourScheme::paletteFor(darkMode);
}

ContentView::Screen ContentView::wantedScreen() const
{
    if (m_userService.isLoading() || m_isAnimating)
        return Screen::Launch;
    if (!m_userService.loggedIn())
        return Screen::Login;
    if (Settings::showGettingStarted.value())
        return Screen::GettingStarted;
    return Screen::Main;
}

void ContentView::updateScreen()
{
    const Screen next = wantedScreen();
    if (next == m_screen)
        return;
    if (m_screen == Screen::Main)
        disconnect(m_deepLinkConnection);
    if (m_screenWidget) {
        // Later: the old screen may be the sender of what brought us here.
        m_screenWidget->hide();
        m_screenWidget->deleteLater();
    }
    m_screen = next;
    if (next == Screen::Login)
        dropStartLink();
    else if (next == Screen::Main)
        m_startLink.reset(); // it is the pending link now, opened by the deferred task below
    m_screenWidget = makeScreen(next);
    layout()->addWidget(m_screenWidget);
    applyColourScheme();
    m_screenWidget->show();
    Q_EMIT screenChanged(next);

    // Last: these may change the session at once and so choose the next screen themselves.
    if (next == Screen::Launch) {
        // The first request loads the TLS library (some 20 ms): the launch screen goes up first.
        afterFirstFrame(*this, [this] { restoreSession(); });
    } else if (next == Screen::Main) {
        m_deepLinkConnection = connect(&DeepLinkCenter::shared(), &DeepLinkCenter::deepLinkReceived, this,
                                       &ContentView::handleDeepLinkNotification);
        scheduleDeferredStartupTasks();
    }
}

QWidget *ContentView::makeScreen(Screen screen)
{
    switch (screen) {
    case Screen::Launch: {
        auto *view = new LaunchView(this);
        connect(view, &LaunchView::animationFinished, this, [this] {
            if (!m_isAnimating)
                return;
            m_isAnimating = false;
            updateScreen();
        });
        return view;
    }
    case Screen::Login: {
        auto *view = new LoginView(m_userService, this);
        view->setShowAppStoreLinkOnError(m_showAppStoreLinkOnError);
        view->setErrorMessage(m_errorMessage);
        view->setAuthenticator(m_authenticator);
        connect(view, &LoginView::errorMessageEdited, this,
                [this](const std::optional<QString> &message) { m_errorMessage = message; });
        return view;
    }
    case Screen::GettingStarted:
        return new GettingStartedView(this);
    case Screen::Main:
    case Screen::None:
        break;
    }
    return new MainList(m_userService, this);
}

void ContentView::applyColourScheme()
{
    if (!m_screenWidget)
        return;
    // The whole application follows the chosen scheme (menus, message boxes and popups included); only the
    // getting-started pages always follow the system.
    ColourScheme::apply(Settings::darkMode.value());
    if (m_screen == Screen::GettingStarted)
        m_screenWidget->setPalette(ColourScheme::systemPalette());
    m_screenWidget->setAutoFillBackground(true);
}

QCoro::Task<void> ContentView::restoreSession()
{
    QPointer<ContentView> self(this);
    QPointer<UserService> userService(&m_userService);
    m_userService.setUser(std::nullopt);
    co_await TokenStore::instance().load();
    if (!self || !userService)
        co_return;
    const QString token = TokenStore::instance().token();
    if (token.isEmpty()) {
        // The sign-in screen follows once the launch animation is over.
        userService->setIsLoading(false);
        Q_EMIT sessionRestored();
        co_return;
    }
    AuthManager::shared().setAccessToken(token);
    std::exception_ptr failure;
    try {
        co_await userService->refreshUser();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !userService)
        co_return;
    if (failure)
        handleStartupError(failure);
    else
        userService->setIsLoading(false);
    if (self)
        Q_EMIT sessionRestored();
}

void ContentView::handleStartupError(std::exception_ptr error)
{
    const auto noConnection = [this] {
        m_errorMessage =
            QStringLiteral("서버 연결에 실패했습니다. 인터넷 연결을 확인하고 앱을 다시 시작해 보세요.");
        m_showAppStoreLinkOnError = false;
    };
    try {
        std::rethrow_exception(error);
    } catch (const FetcherError &failure) {
        if (!failure.isBadStatus()) {
            noConnection();
        } else {
            qInfo().noquote() << failure.status();
            m_showAppStoreLinkOnError = true;
            switch (failure.status()) {
            case 500:
                m_errorMessage = QStringLiteral("서버 오류가 발생했습니다.");
                break;
            case 418:
                m_errorMessage = QStringLiteral(
                    "TestFlight 베타가 종료되었습니다. 사이트에 접속해서 정식 앱을 설치하세요.");
                break;
            case 401:
                // Both copies go, so that the next start begins signed out.
                AuthManager::shared().setAccessToken(std::nullopt);
                m_userService.setAccessToken(QString());
                m_errorMessage = QStringLiteral("로그인하지 않았거나 세션이 만료되었습니다.");
                m_showAppStoreLinkOnError = false;
                break;
            default: {
                std::optional<QString> message;
                if (failure.body())
                    message = JsonRead::optText(JsonRead::at(*failure.body(), {u"message"}));
                m_errorMessage = message.value_or(QStringLiteral("알 수 없는 오류가 발생했습니다."));
            }
            }
        }
    } catch (...) {
        noConnection();
    }
    // Last, so that the sign-in screen is made with the text already in place.
    m_userService.setIsLoading(false);
}

void ContentView::handleDeepLinkNotification(const QVariantMap &userInfo)
{
    // The link is taken here, not later by the deferred task.
    AuthManager::shared().setDeeplink(std::nullopt);
    const QVariant link = userInfo.value(QStringLiteral("deeplink"));
    if (link.typeId() != QMetaType::QString)
        return;
    if (isLink(link.toString()))
        open(link.toString());
}

void ContentView::scheduleDeferredStartupTasks()
{
    // Neither is cancelled when the screen changes before it runs.
    Scheduler::current().after(500ms, this, [this] { openPendingDeepLink(); });
    Scheduler::current().after(3000ms, this, [this] { registerPushToken(); });
}

void ContentView::openPendingDeepLink()
{
    const auto link = AuthManager::shared().deeplink();
    if (!link)
        return;
    if (!isLink(*link))
        return;
    AuthManager::shared().setDeeplink(std::nullopt);
    open(*link);
}

void ContentView::registerPushToken()
{
    const auto token = AuthManager::shared().firebaseToken();
    if (!token || token->isEmpty())
        return;
    sendPushToken(QStringLiteral("PUT"), QStringLiteral("devices"),
                  QJsonObject{{QStringLiteral("token"), *token}});
}

void ContentView::holdStartLink(const QString &link)
{
    // One slot: the newest link replaces what waits there, which is dropped as a link for no screen is.
    dropPendingLink();
    m_startLink = link;
    AuthManager::shared().setDeeplink(link);
}

void ContentView::dropPendingLink()
{
    m_startLink.reset();
    const std::optional<QString> link = AuthManager::shared().deeplink();
    if (!link)
        return;
    AuthManager::shared().setDeeplink(std::nullopt);
    sayDropped(*link);
}

void ContentView::sayDropped(const QString &link)
{
    QTextStream(stdout) << QStringLiteral("dropped: ") << AppLink::forConsole(link) << Qt::endl;
}

void ContentView::dropStartLink()
{
    const std::optional<QString> link = std::exchange(m_startLink, std::nullopt);
    // A notification tap since then has replaced it in the slot; that link waits on.
    if (!link || AuthManager::shared().deeplink() != link)
        return;
    AuthManager::shared().setDeeplink(std::nullopt);
    sayDropped(*link);
}

void ContentView::open(const QString &link)
{
    if (m_openLink)
        m_openLink(link);
    else
        UrlRouter::shared().open(link);
}
