#pragma once

#include "platform/EmbeddedPage.h"
#include "reserve/PusherClient.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class MealService;
class NotificationService;
class QListWidget;
class QListWidgetItem;
class QLabel;
class QSplitter;
class QVBoxLayout;
class ReserveService;
class UserService;

// The window's content once a user is signed in: the sidebar of pages beside the selected page. It owns
// the window's meal service and reservation model, interprets deep links, and does the periodic work:
// the start-up task (meal cache, daily update check, analytics report), the realtime connection that
// follows the reservation page, and the refresh of the user record and the current meal.
class MainList : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // Badge colours of the sidebar rows.
    enum class BadgeColor { Default, Primary, Green, Yellow, Red };
    Q_ENUM(BadgeColor)

    // Data of the sidebar's rows (QListWidgetItem::data).
    enum Role {
        TagRole = Qt::UserRole + 1, // QString; absent on the header and section titles
        SymbolRole,                 // the icon's name, e.g. "bell"
        BadgeRole,                  // QString; absent without badge
        BadgeColorRole,             // BadgeColor
        BadgeProminentRole,         // bool
        SectionRole,                // bool: a section title
    };

    struct Options {
        Clock clock; // the system clock when empty
        // The realtime relay; the installed BuildConfig's when absent.
        std::optional<PusherClient::Options> realtime;
        // Builds the pages' embedded web views; PageFactory's when absent.
        std::optional<EmbeddedPageFactory> webViewFactory;
    };

    explicit MainList(UserService &userService, QWidget *parent = nullptr);
    MainList(UserService &userService, Options options, QWidget *parent = nullptr);
    ~MainList() override;

    // The selected sidebar tag; none shows the home pane. A change runs the selection handler.
    const std::optional<QString> &selected() const { return m_selected; }
    void setSelected(const std::optional<QString> &tag);
    // The out request the out-request page selects (a two-way binding for that page).
    const std::optional<QString> &initalOutSelection() const { return m_initalOutSelection; }
    void setInitalOutSelection(const std::optional<QString> &id);

    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool presentError() const { return m_presentError; }
    bool presentUpdateError() const { return m_presentUpdateError; }
    bool presentUpdateWaning() const { return m_presentUpdateWaning; }
    // When the last refresh began (at first: when the list was made).
    QDateTime lastUpdated() const { return m_lastUpdated; }

    UserService &userService() const { return m_userService; }
    MealService &mealService() const { return *m_mealService; }
    ReserveService &reserveService() const { return *m_reserveService; }
    QListWidget *sidebar() const { return m_sidebar; }
    QWidget *page() const { return m_page; }
    // The open alert of each kind, if any.
    QMessageBox *errorAlert() const { return m_errorAlert; }
    QMessageBox *updateErrorAlert() const { return m_updateErrorAlert; }
    QMessageBox *updateWarningAlert() const { return m_updateWarningAlert; }

    // The address of the update page on the documentation site.
    static QUrl updatePageUrl();

    // The one interpreter of app links ("zarnapp://open/<page>", "zarnapp://noti-<id>/<page>",
    // "zarnapp://logout", and links of any scheme to the service's host).
    void handleOpenURL(const QString &link);

    // Runs each time the list is shown: meal-cache refresh when due, then the daily update check (skipped
    // when that refresh failed), then the analytics report when due. Never fails.
    QCoro::Task<void> startupTaskBody();
    QCoro::Task<void> checkServerUpdate();
    QCoro::Task<void> sendAnalyticsIfDue();
    // The user record, then the current meal; failures become alerts (or a sign-out on 401).
    QCoro::Task<void> refresh();

Q_SIGNALS:
    void selectedChanged();
    void initalOutSelectionChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDateTime now() const { return m_clock(); }
    void buildSidebar();
    QListWidgetItem *addRow(const QString &tag, const QString &title, const QString &symbol);
    void addSection(const QString &title);
    void updateHeader();
    void updateBadges();
    // What a screen reader says for a row: its title and, when it has one, its badge.
    static void nameRow(QListWidgetItem *item);
    void updateReleaseNoteRow();
    void syncSidebarSelection();
    void sidebarSelectionChanged();
    void showPage();
    void selectionChanged();
    void handleRefreshError(std::exception_ptr error);
    void showError(const QString &message);
    void setPresentError(bool present);
    void setPresentUpdateError(bool present);
    void setPresentUpdateWaning(bool present);
    void openLink(const QString &link);
    // The pages' factory, noting every web view it makes, so the refresh can reload them.
    EmbeddedPageFactory trackingWebViews(EmbeddedPageFactory factory);
    // F5, Ctrl+R and the refresh button: the user record and meal, and the shown page's web content.
    void refreshAsked();

    UserService &m_userService;
    Clock m_clock;
    EmbeddedPageFactory m_webViewFactory;
    QList<QPointer<QWidget>> m_webViews; // made by m_webViewFactory and still alive
    MealService *m_mealService;
    ReserveService *m_reserveService;
    NotificationService *m_notifications; // the session's: a delete outlives this list

    std::optional<QString> m_selected;
    std::optional<QString> m_initalOutSelection;
    std::optional<QString> m_errorMessage;
    bool m_presentError = false;
    bool m_presentUpdateError = false;
    bool m_presentUpdateWaning = false;
    QDateTime m_lastUpdated;
    bool m_appeared = false;

    QSplitter *m_splitter = nullptr;
    QListWidget *m_sidebar = nullptr;
    QLabel *m_userLine = nullptr;
    QListWidgetItem *m_headerItem = nullptr;
    QListWidgetItem *m_notiRow = nullptr;
    QListWidgetItem *m_newReleaseRow = nullptr; // shown while the current version's notes are unseen
    QListWidgetItem *m_penaltyRow = nullptr;
    QListWidgetItem *m_reserveRow = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<QMessageBox> m_updateErrorAlert;
    QPointer<QMessageBox> m_updateWarningAlert;
};
