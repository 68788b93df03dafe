#pragma once

#include <QCoroTask>
#include <QObject>

// Deleting all of the student's notifications on the service. It belongs to the main list, not to a
// notification page: the student may leave the page and open a new one while the service still works on
// it, and that page has to know it runs, wait for it, and show how it ended.
class NotificationDeleteAll : public QObject {
    Q_OBJECT
public:
    explicit NotificationDeleteAll(QObject *parent = nullptr);

    bool isRunning() const { return m_running; }
    // Sends DELETE "notifications" and says whether the service took it (its answer was 200). While one
    // runs, nothing is sent and the answer is false at once: ask isRunning() first.
    QCoro::Task<bool> run();

Q_SIGNALS:
    // Emitted before run() returns, so a page that waits hears of it as early as the one that asked.
    void finished(bool deleted);

private:
    bool m_running = false;
};
