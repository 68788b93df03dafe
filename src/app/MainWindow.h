#pragma once

#include <QMainWindow>
#include <QUrl>

class ContentView;
class UserService;

// The app's one window: the root view with the window's UserService, the title of the screen it
// shows, the app menu ("종료") and the Help menu. It remembers its size and place between runs.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    UserService &userService() { return *m_userService; }
    ContentView &contentView() { return *m_contentView; }

    // Every link the window opens goes through UrlRouter: "zarnapp" links stay in the app
    // (appLinkRequested), web links open in the desktop browser, any other scheme is refused.
    void openUrl(const QUrl &url);
    // "링크를 열 수 없습니다." over the window, with the address to copy.
    void showLinkFailure(const QUrl &url);
    // A "zarnapp" link from inside the app or handed over by a second launch, exactly as written.
    // The main list interprets it; while the launch screen shows, it waits as a start link does
    // (holdStartLinks); while another screen shows, it is dropped (and said so on the console).
    void handleAppLink(const QString &link);
    // Whether a link handed over now is taken (opened, or kept while the launch screen shows), not dropped.
    bool takesAppLinks() const;
    // The links the program was started with: opened when the main list first shows, dropped should the
    // sign-in screen come first.
    void holdStartLinks(const QStringList &links);
    // The window finds its place when first shown, on the screen it is shown on.
    void setVisible(bool visible) override;

Q_SIGNALS:
    // A "zarnapp" link for the in-app deep-link handling, exactly as written.
    void appLinkRequested(const QString &link);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The last size and place, or the first window's, inside the screen's available area; the
    // minimum size yields to a screen too small for it.
    void placeOnScreen();
    // "종료" (Ctrl+Q) quits the application, as the desktop's other programs do.
    void buildAppMenu();
    void buildHelpMenu();
    void deliverAppLink(const QString &link);

    UserService *m_userService;
    ContentView *m_contentView;
    bool m_placed = false;
};
