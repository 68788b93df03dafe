#pragma once

#include <QCoroTask>
#include <QPalette>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class UserService;
class WebAuthenticator;

// The window's root: shows the launch view, the sign-in screen, the getting-started pages or the main
// list, whichever the session and the settings call for. It restores the stored sign-in while the
// launch view shows, turns a failed restore into the sign-in screen's error, and while the main list
// shows opens the links of notification taps and sends the push registration token.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { None, Launch, Login, GettingStarted, Main };
    Q_ENUM(Screen)

    explicit ContentView(UserService &userService, QWidget *parent = nullptr);
    ~ContentView() override;

    Screen screen() const { return m_screen; }
    QWidget *screenWidget() const { return m_screenWidget; }

    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool showAppStoreLinkOnError() const { return m_showAppStoreLinkOnError; }

    // How links are opened (the window's link handling); by default web links go to the browser.
    void setOpenLink(std::function<void(const QString &)> openLink) { m_openLink = std::move(openLink); }
    // A link the program was started with, or one handed over while the launch screen shows: it waits in
    // the pending-link slot, as a notification tap that launched the app does, and opens once the main
    // list shows; should the sign-in screen come first, it is dropped, so a link never acts after a
    // sign-in it did not see.
    void holdStartLink(const QString &link);
    // A newer link has come: the one still waiting in the pending-link slot (a start link, one held from
    // the launch screen, a notification tap's) would act after it, so it goes, said dropped on the console
    // as every link that no main list takes is.
    void dropPendingLink();
    // Says on the console that a link was dropped, not opened.
    static void sayDropped(const QString &link);
    // Handed to every sign-in screen (tests).
    void setAuthenticator(WebAuthenticator *authenticator) { m_authenticator = authenticator; }

    // The colours for a "darkMode" value: nothing for "default" (the system's), dark for "dark", light
    // for anything else.
    static std::optional<QPalette> paletteFor(const QString &darkMode);

Q_SIGNALS:
    void screenChanged(ContentView::Screen screen);
    // The stored sign-in has been restored, or found absent or refused: requests made from now on
    // carry the token when there is one.
    void sessionRestored();

private:
    Screen wantedScreen() const;
    void updateScreen();
    QWidget *makeScreen(Screen screen);
    void applyColourScheme();

    QCoro::Task<void> restoreSession();
    void handleStartupError(std::exception_ptr error);
    void handleDeepLinkNotification(const QVariantMap &userInfo);
    void scheduleDeferredStartupTasks();
    void openPendingDeepLink();
    void registerPushToken();
    void open(const QString &link);
    void dropStartLink();

    UserService &m_userService;
    Screen m_screen = Screen::None;
    QPointer<QWidget> m_screenWidget;
    QMetaObject::Connection m_deepLinkConnection;

    bool m_isAnimating = true;
    std::optional<QString> m_errorMessage;
    bool m_showAppStoreLinkOnError = true;

    // The start link put in the pending-link slot, until the main list or the sign-in screen shows.
    std::optional<QString> m_startLink;
    std::function<void(const QString &)> m_openLink;
    WebAuthenticator *m_authenticator = nullptr;
};
