/*
 * A sign-in screen: a painted logo with a fading button that, when clicked, runs an OAuth flow
 * through a web authenticator, trades the returned code for a token and loads the user.
 * setLoginState drives the button's text and whether it is enabled, and setErrorMessage drives the
 * error and quit-button rows. relayout stacks these rows in a centred column below room kept for
 * the logo. The entry animation moves the logo up and fades in the button and the error together.
 */
#include "app/signin/LoginView.h"

#include "app/BrandMark.h"
#include "app/EaseOut.h"
#include "app/QuitForUpdateCheck.h"
#include "app/WebModule.h"
#include "client/AuthManager.h"
#include "client/BuildConfig.h"
#include "client/JsonRead.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "platform/Scheduler.h"
#include "platform/SystemColour.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSslCertificate>

using namespace std::chrono_literals;

namespace {

const QString CallbackScheme = QStringLiteral("zarnapp");
constexpr int Margin = 16;
constexpr int ErrorWidth = 420;

// An empty build version yields nothing, which the authorization address turns into an empty
// version value.
std::optional<QString> appVersion()
{
    const QString version = QStringLiteral(ZARNAPP_VERSION);
    return version.isEmpty() ? std::nullopt : std::optional<QString>(version);
}

// A failure without a bad status gets the generic text. A bad status shows the service's message
// when its body has one, and otherwise the status code.
QString failureText(const FetcherError &error)
{
    if (!error.isBadStatus())
        return QStringLiteral("로그인 중 오류가 발생했습니다.");
    if (error.body()) {
        if (const auto message = JsonRead::optText(JsonRead::at(*error.body(), {u"message"})))
            return *message;
    }
    return QStringLiteral("사용자 정보를 불러오는 중 오류가 발생했습니다(코드: ") +
           QString::number(error.status()) + QStringLiteral(")");
}

} // namespace

LoginView::LoginView(UserService &userService, QWidget *parent)
    : QWidget(parent), m_userService(userService), m_schoolName(new QLabel(this)), m_button(new QPushButton(this)),
      m_errorLabel(new QLabel(this)),
      m_quitButton(new QPushButton(QStringLiteral("지금 종료(재실행해서 업데이트 확인)"), this)),
      m_buttonEffect(new QGraphicsOpacityEffect(this)), m_errorEffect(new QGraphicsOpacityEffect(this))
{
    setWindowTitle(QStringLiteral("로그인"));

    m_button->setObjectName(QStringLiteral("signInButton"));
    m_button->setText(loginMessage(0));
    m_button->setMinimumSize(260, 36);
    // The button starts fully transparent; appear fades it in together with the error label.
    m_buttonEffect->setOpacity(0);
    m_button->setGraphicsEffect(m_buttonEffect);
    connect(m_button, &QPushButton::clicked, this, &LoginView::startOAuthLogin);

    // The text may come from the service: never read as markup.
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    SystemColour::tint(m_errorLabel, QPalette::WindowText, SystemColour::Hue::Red);
    m_errorEffect->setOpacity(0);
    m_errorLabel->setGraphicsEffect(m_errorEffect);
    m_errorLabel->hide();

    m_quitButton->setObjectName(QStringLiteral("quitButton"));
    m_quitButton->hide();

    // The school's name is painted with the logo (so it keeps its place from the launch screen); this
    // empty label lies over it and gives the name to a screen reader.
    m_schoolName->setObjectName(QStringLiteral("schoolName"));
    m_schoolName->setAccessibleName(BrandMark::schoolName());
    connect(m_quitButton, &QPushButton::clicked, this, [] { quitForUpdateCheck(); });

    Scheduler::current().after(500ms, this, [this] { appear(); });
}

LoginView::~LoginView() = default;

QString LoginView::loginMessage(int state)
{
    // States: 0 idle, 1 signing in, 2 authenticating the callback, 3 fetching the user; any other
    // number shows the idle text.
    switch (state) {
    case 1:
        return QStringLiteral("로그인 중...");
    case 2:
        return QStringLiteral("인증 중...");
    case 3:
        return QStringLiteral("사용자 정보 가져오는 중...");
    default:
        return BuildConfig::current().serviceHost.toUpper() + QStringLiteral("으로 로그인");
    }
}

QString LoginView::authorizationAddress(const std::optional<QString> &appVersion)
{
    // The values go in as they are: the service expects the redirect address unencoded.
    const BuildConfig &config = BuildConfig::current();
    return QStringLiteral("https://") + config.serviceHost + QStringLiteral("/authorize?client_id=") +
           config.oauthClientId + QStringLiteral("&redirect_uri=zarnapp://auth&version=") +
           appVersion.value_or(QString());
}

std::optional<QString> LoginView::codeFrom(const QUrl &callback)
{
    if (!callback.hasQuery())
        return std::nullopt;
    // Item by item, in order: QUrlQuery would fold repeated keys and decode "+" as a blank.
    const QByteArray query = callback.query(QUrl::FullyEncoded).toUtf8();
    // The first item named code decides: a bare code with no = gives nothing, even if a later item
    // has a value. Example: the query state=x&code=a%2Bb+c gives a+b+c, with the plus kept.
    for (const QByteArray &item : query.split('&')) {
        const qsizetype equals = item.indexOf('=');
        const QByteArray name = equals < 0 ? item : item.left(equals);
        if (QUrl::fromPercentEncoding(name) != QStringLiteral("code"))
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1));
    }
    return std::nullopt;
}

void LoginView::setErrorMessage(const std::optional<QString> &message)
{
    m_errorMessage = message;
    m_errorLabel->setText(message.value_or(QString()));
    m_errorLabel->setVisible(message.has_value());
    // The quit button appears only beside an error, and only when the flag is set.
    m_quitButton->setVisible(message.has_value() && m_showAppStoreLinkOnError);
    relayout();
}

void LoginView::setShowAppStoreLinkOnError(bool show)
{
    m_showAppStoreLinkOnError = show;
    // Reapplies the current message so the flag takes effect at once.
    setErrorMessage(m_errorMessage);
}

void LoginView::editErrorMessage(const std::optional<QString> &message)
{
    setErrorMessage(message);
    Q_EMIT errorMessageEdited(message);
}

void LoginView::setLoginState(int state)
{
    m_loginState = state;
    m_button->setText(loginMessage(state));
    // Only the idle state accepts clicks, so a login that is running cannot be started again from
    // the button.
    m_button->setEnabled(state == 0);
    relayout();
    Q_EMIT loginStateChanged(state);
}

WebAuthenticator &LoginView::authenticator()
{
    // An authenticator that is already set is used as it is. Otherwise one session is made the
    // first time it is needed and then kept. makeAuthenticator throws WebUnavailableError when the
    // web library is missing, and performOAuthLogin reports that error.
    if (m_authenticator)
        return *m_authenticator;
    if (!m_session) {
        const QString extraCa = BuildConfig::current().extraCaCertificates;
        m_session = WebModule::makeAuthenticator(extraCa.isEmpty() ? QList<QSslCertificate>()
                                                                   : QSslCertificate::fromPath(extraCa));
    }
    return *m_session;
}

void LoginView::startOAuthLogin()
{
    if (m_loginState != 0)
        return;
    editErrorMessage(std::nullopt);
    setLoginState(1);
    performOAuthLogin();
}

QCoro::Task<void> LoginView::performOAuthLogin()
{
    // Guards for the awaits below: the view or the user service may be destroyed while the
    // browser, the token request or the user refresh is pending.
    QPointer<LoginView> self(this);
    QPointer<UserService> userService(&m_userService);
    std::optional<QString> failure;
    try {
        const QUrl address(authorizationAddress(appVersion()), QUrl::StrictMode);
        // An address that fails strict parsing becomes a FetcherError without a bad status, which
        // is shown as the generic login error.
        if (!address.isValid())
            throw FetcherError::runtimeError();
        const QUrl callback = co_await authenticator().authenticate(address, CallbackScheme, window());
        if (!self)
            co_return;
        setLoginState(2);

        const auto code = codeFrom(callback);
        // A callback without a code returns to idle without any error message.
        if (!code) {
            setLoginState(0);
            co_return;
        }
        const QString token = co_await ZARNClient::postToken(*code);
        if (!self || !userService)
            co_return;
        // The token goes to the shared auth manager and to the user service before the user is
        // refreshed.
        AuthManager::shared().setAccessToken(token);
        userService->setAccessToken(token);
        setLoginState(3);

        co_await userService->refreshUser();
        if (!self)
            co_return;
        setLoginState(0);
        co_return;
    } catch (const FetcherError &error) {
        failure = failureText(error);
    } catch (const WebUnavailableError &) {
        failure = WebModule::unavailableText();
    } catch (...) {
        // A closed page, a failed page, no connection.
        failure = QStringLiteral("로그인 중 오류가 발생했습니다.");
    }
    // Every failure path ends here: the state goes back to idle, then the message is shown and
    // announced.
    if (!self)
        co_return;
    setLoginState(0);
    editErrorMessage(failure);
}

void LoginView::appear()
{
    m_animation = startEaseOut(this, 300, {{"yOffset", -40}, {"buttonOpacity", 1}});
    // Forces the final values once the animation's length has passed, whether or not the animation
    // ran to its end.
    Scheduler::current().after(300ms, this, [this] {
        if (m_animation)
            m_animation->stop();
        setYOffset(-40);
        setButtonOpacity(1);
    });
}

void LoginView::setYOffset(qreal offset)
{
    m_yOffset = offset;
    placeSchoolName();
    update();
}

void LoginView::placeSchoolName()
{
    // The accessible label follows the painted title, so it moves with yOffset during the
    // animation.
    m_schoolName->setGeometry(BrandMark::titleRect(*this, QRectF(rect()).center(), -15, m_yOffset).toAlignedRect());
}

void LoginView::setButtonOpacity(qreal opacity)
{
    m_buttonOpacity = opacity;
    m_buttonEffect->setOpacity(opacity);
    m_errorEffect->setOpacity(opacity);
}

void LoginView::resizeEvent(QResizeEvent *)
{
    relayout();
}

void LoginView::relayout()
{
    placeSchoolName();
    // A centred column: room the size of the logo, the button, then the error and the quit button.
    const int reserved = BrandMark::logoSize + 2 * Margin;
    const QSize button = m_button->sizeHint().expandedTo(m_button->minimumSize());
    // Example: a view 300 pixels wide gives an error width of 268; a view 100 pixels wide would
    // give 68, which is raised to 100.
    const int errorWidth = qMax(100, qMin(ErrorWidth, width() - 2 * Margin));
    // isVisibleTo also counts a label that is hidden only because the view is not yet shown, so
    // the layout is right before the first display.
    const int errorHeight = m_errorLabel->isVisibleTo(this) ? m_errorLabel->heightForWidth(errorWidth) : 0;
    const QSize quit = m_quitButton->isVisibleTo(this) ? m_quitButton->sizeHint() : QSize();

    int total = reserved + Margin + button.height();
    if (errorHeight > 0)
        total += Margin / 2 + errorHeight + Margin;
    total += quit.height();

    // The column is centred vertically as a whole; the button starts below the logo's room plus
    // one margin.
    int y = (height() - total) / 2 + reserved + Margin;
    m_button->setGeometry((width() - button.width()) / 2, y, button.width(), button.height());
    y += button.height();
    if (errorHeight > 0) {
        y += Margin / 2;
        m_errorLabel->setGeometry((width() - errorWidth) / 2, y, errorWidth, errorHeight);
        y += errorHeight + Margin;
    }
    if (quit.isValid())
        m_quitButton->setGeometry((width() - quit.width()) / 2, y, quit.width(), quit.height());
}

void LoginView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The logo and the school's name are painted around the centre and follow yOffset.
    BrandMark::paint(painter, *this, QRectF(rect()).center(), -95, -15, m_yOffset, 1);
}
