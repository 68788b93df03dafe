#pragma once

#include "client/DataLoads.h"
#include "client/WriteFailures.h"
#include "client/Notification.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

class UserService;

// The student's notifications, in the service's order, with the loads and deletes of the list: a
// delete is its write, and loads and deletes follow DataLoads.
class NotificationService : public QObject {
    Q_OBJECT
public:
    using LoadEnding = DataLoads::Ending;

    explicit NotificationService(QObject *parent = nullptr);

    // The window's one: it lives as long as the session object, so a delete outlives the page that
    // sent it, and a sign-out, and the next page waits for it.
    static NotificationService &of(UserService &session);
    // The session signed out: what it loaded is forgotten and no answer asked for it lands; a write still
    // running goes on and loads again when it ends.
    void forgetSession();
    // Where a write's failure goes once the page that made it is gone.
    WriteFailures &failures() { return m_failures; }

    const QList<Notification> &notifications() const { return m_notifications; }
    // Removes every notification with that id from the list; the service is not told.
    void remove(const QString &notificationId);

    // Loads the list; nothing changes unless the answer lands. Never throws.
    QCoro::Task<LoadEnding> load();
    // Gone from the list at once, then deleted on the service. A failure is not reported.
    QCoro::Task<void> deleteNotification(QString notificationId);
    // The list empties at once, then DELETE "notifications". Says whether the service took it (200).
    // While one runs nothing is sent and the answer is false at once. When the service did not take it
    // and no list landed after, the list goes back to what it held: the best known one.
    QCoro::Task<bool> deleteAll();
    bool isDeletingAll() const { return m_deletingAll; }

    // No delete runs and no answer that may still land is on its way.
    bool isSettled() const { return m_loads.isSettled(); }
    // The last load that was not dropped failed.
    bool lastLoadFailed() const { return m_loads.lastFailed(); }

Q_SIGNALS:
    void notificationsChanged();
    // A load's answer was applied.
    void landed();
    // The list has settled (isSettled()): every loading state ends here.
    void settled();
    // Emitted before deleteAll() returns, after the list it loaded, so a page made meanwhile hears of
    // it as early as the one that asked. `ownSession`: the session signed in now asked for it; a failure
    // is told to no other.
    void deleteAllFinished(bool deleted, bool ownSession);

private:
    void setNotifications(const QList<Notification> &notifications);
    // A write of the list: DELETE of one notification, or of all (none). Says whether the service took it.
    QCoro::Task<bool> sendDelete(std::optional<QString> notificationId);

    QList<Notification> m_notifications;
    DataLoads m_loads;
    WriteFailures m_failures;
    bool m_deletingAll = false;
    // Lists landed so far: whether one came after a point.
    quint64 m_landings = 0;
};
