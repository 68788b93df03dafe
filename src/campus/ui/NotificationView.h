#pragma once

#include "client/Notification.h"
#include "platform/UrlRouter.h"

#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class NotificationService;
class QListWidget;

class QStackedWidget;
class QToolButton;
class UserService;

// The sidebar's notification page: the student's notifications, newest as the service orders them. A
// click opens the notification's link (in the app or in the browser) and removes it; the context menu and
// the Delete key remove one, the toolbar reloads or removes all. Loading clears the sidebar's unread badge.
class NotificationView : public QWidget {
    Q_OBJECT
public:
    // Hands a link to the platform and says what became of it (UrlRouter::route).
    using LinkOpener = std::function<UrlRouter::Outcome(const QString &link)>;

    // `service` outlives the page (NotificationService::of): a page made while its delete-all runs
    // shows it running and lists afterwards.
    NotificationView(UserService &userService, NotificationService &service, LinkOpener openLink,
                     QWidget *parent = nullptr);

    // The alert of a delete-all that failed while no notification page was open.
    static QMessageBox *showDeleteAllFailure(QWidget *parent);

    NotificationService &service() const { return *m_service; }
    bool displayLoading() const { return m_displayLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool presentError() const { return m_presentError; }
    QMessageBox *errorAlert() const { return m_errorAlert; }
    QListWidget *list() const { return m_list; }
    QToolButton *refreshButton() const { return m_refreshButton; }
    QToolButton *deleteAllButton() const { return m_deleteAllButton; }

    // The routines of the page. Each is complete when its task ends; none throws.
    QCoro::Task<void> loadNotifications();   // each time the page is shown
    QCoro::Task<void> reloadNotifications(); // the toolbar's refresh button
    QCoro::Task<void> refreshNotifications(); // a quiet refresh: no loading state, no badge change
    // A click on the row of that notification.
    void openNotificationLink(const QString &notificationId);
    void deleteNotification(const QString &notificationId);
    QCoro::Task<void> deleteAllNotifications();

public Q_SLOTS:
    // The window shows the page: load it.
    void activate();
    // The window leaves the page. Running tasks finish on their own and no longer touch it.
    void deactivate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A load of the list. One that is not quiet clears the badge even when the page has gone meanwhile.
    QCoro::Task<void> loadList(bool quiet);
    void setDisplayLoading(bool loading);
    // Shows the loading row, the list, the empty state or the error state, as the state says.
    void showState();
    // The list has settled: a load this page waits for ends, on the list or its failure.
    void listSettled();
    void fail(const std::optional<QString> &message);
    void clearUnreadCountOnce();
    // Where the student is in the list: the row at its top and how far it is scrolled past.
    struct ListPlace {
        QString topId;
        int offset = 0;
    };
    ListPlace listPlace() const;
    // The end of a delete-all, on the page that started it or one made while it ran: the list as the
    // service holds it, the place kept, and the failure shown.
    void deleteAllEnded(bool deleted, bool ownSession);
    // The place to keep when the list becomes `notifications`.
    ListPlace placeKeptIn(const QList<Notification> &notifications) const;
    void restoreListPlace(const ListPlace &place);
    void applyPendingPlace();
    void rebuildList();
    // Adds the next part of the rows being filled in, and asks for the part after it.
    void fillSome();
    void showContextMenu(const QPoint &position);
    QString currentId() const;

    UserService &m_userService;
    LinkOpener m_openLink;
    NotificationService *m_service;
    bool m_displayLoading = true;
    std::optional<QString> m_errorMessage;
    bool m_presentError = false;
    bool m_active = false;
    // The window has left the page; it goes soon.
    bool m_left = false;
    // A load has answered, or delete-all emptied the service: before that, an empty list means nothing
    // was loaded, not "no notifications".
    bool m_loadedOnce = false;
    // The badge was cleared by the page's first list that answered.
    bool m_unreadCleared = false;
    // A delete-all runs; this page started it, or was made meanwhile and waits for its end.
    bool m_deletingAll = false;
    // Where the student was when this page started the delete-all.
    ListPlace m_deleteAllPlace;
    // The page asked for the list and waits for it to settle: a dropped answer ends nothing.
    bool m_waitingForList = false;
    // The rows being filled into the list, from `next` on; `keep` is the current row's id until it is in.
    struct Fill {
        QList<Notification> rows;
        qsizetype next = 0;
        QString keep;
        QDateTime now;
    };
    static constexpr qsizetype FillPart = 500;
    Fill m_fill;
    // Fills started; a later one stops the one under way.
    quint64 m_fills = 0;
    // The place to go back to once its row is laid out.
    struct PendingPlace {
        int row = 0;
        ListPlace place;
    };
    std::optional<PendingPlace> m_pendingPlace;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QListWidget *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_loadError = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QToolButton *m_deleteAllButton = nullptr;
    QPointer<QMessageBox> m_errorAlert;
};
