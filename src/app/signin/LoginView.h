#pragma once

#include "platform/WebAuthenticator.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QParallelAnimationGroup;
class QPushButton;
class UserService;

// The sign-in screen: the service's OAuth code flow in the web sign-in dialog, then the token
// exchange and the user record. It also shows the start-up error the root view hands it, with a
// button that quits so that the next start checks for an update.
class LoginView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal yOffset READ yOffset WRITE setYOffset)
    Q_PROPERTY(qreal buttonOpacity READ buttonOpacity WRITE setButtonOpacity)
public:
    explicit LoginView(UserService &userService, QWidget *parent = nullptr);
    ~LoginView() override;

    // The web sign-in to use (not owned); without one the screen makes its own through
    // the web library.
    void setAuthenticator(WebAuthenticator *authenticator) { m_authenticator = authenticator; }

    // The root view's error text; the screen writes it back through errorMessageEdited.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString> &message);
    void setShowAppStoreLinkOnError(bool show);

    // 0 idle, 1 sign-in page open, 2 exchanging the code, 3 loading the user.
    int loginState() const { return m_loginState; }
    static QString loginMessage(int state);

    // "https://<host>/authorize?client_id=…&redirect_uri=zarnapp://auth&version=<version or nothing>".
    static QString authorizationAddress(const std::optional<QString> &appVersion);
    // The value of the first "code" query item; nothing when that item is missing or has no value.
    static std::optional<QString> codeFrom(const QUrl &callback);

    qreal yOffset() const { return m_yOffset; }
    qreal buttonOpacity() const { return m_buttonOpacity; }
    void setYOffset(qreal offset);
    void setButtonOpacity(qreal opacity);

    // The button's action.
    void startOAuthLogin();

Q_SIGNALS:
    void errorMessageEdited(const std::optional<QString> &message);
    void loginStateChanged(int state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSchoolName();
    QCoro::Task<void> performOAuthLogin();
    WebAuthenticator &authenticator();
    void setLoginState(int state);
    void editErrorMessage(const std::optional<QString> &message);
    void appear();
    void relayout();

    UserService &m_userService;
    WebAuthenticator *m_authenticator = nullptr;
    std::unique_ptr<WebAuthenticator> m_session;

    int m_loginState = 0;
    std::optional<QString> m_errorMessage;
    bool m_showAppStoreLinkOnError = false;
    qreal m_yOffset = 0;
    qreal m_buttonOpacity = 0;

    // First of the screen's parts, so that a screen reader meets the name first.
    QLabel *m_schoolName;
    QPushButton *m_button;
    QLabel *m_errorLabel;
    QPushButton *m_quitButton;
    QGraphicsOpacityEffect *m_buttonEffect;
    QGraphicsOpacityEffect *m_errorEffect;
    QPointer<QParallelAnimationGroup> m_animation;
};
