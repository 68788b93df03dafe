#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// Tells the user when a newer version of the app exists and where to get it. It never downloads or
// runs anything: installing stays the user's (or the package manager's) business.
//
// The service answers GET "devices/iosversion" with {"has_update": <boolean>}. Automatic checks run at
// most once a day; the time of the last answered check is kept under "SULastCheckTime" in the standard
// store (a check that got no answer leaves it as it was), and removing that key (quitForUpdateCheck)
// makes the next start check again. The user hears why a check failed: no connection, or the service's
// refusal.
class Updater : public QObject {
    Q_OBJECT
public:
    static Updater &shared();

    explicit Updater(QObject *parent = nullptr);

    void setAutomaticallyChecksForUpdates(bool on);
    bool automaticallyChecksForUpdates() const { return m_automatic; }

    // Checks now when a check is due and keeps checking once a day while the app runs. A quiet check
    // speaks up only when a newer version exists.
    void start();

    // The user asked ("업데이트 확인"): always answers, also when nothing is new or the check failed.
    void checkForUpdates();

    // An answer of the service: whether a newer version exists (nothing when no answer came), and whether
    // the user has been told about that newer version already.
    struct VersionAnswer {
        std::optional<bool> hasUpdate;
        bool announced = false;
    };
    // For the main list's daily check: the answer of the updater's own check in this run when there is one
    // (waiting for it while it runs), else a request made now, which an updater check starting meanwhile
    // shares. So one start asks the service once and tells the user once.
    QCoro::Task<VersionAnswer> versionAnswer();

    // Time of the last check, from the store; nothing when absent or unreadable.
    std::optional<QDateTime> lastUpdateCheckDate() const;

    // Shows a message to the user. By default a message box opened with open() over the active window;
    // tests catch the texts instead.
    using Presenter = std::function<void(const QString &text)>;
    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    // A check has ended (and its message, if any, has been handed to the presenter).
    void checkFinished();
    // The same moment, with its answer, for those who joined the running check.
    void answered(bool known, bool hasUpdate, bool announced);

private:
    // Who wants the answer of a check: the user (always told), the updater's schedule (told only of a newer
    // version), the main list's daily check (tells the user itself).
    enum class Asker { User, Schedule, DailyCheck };
    QCoro::Task<VersionAnswer> check(Asker asker);
    void runIfDue();
    void present(const QString &text) const;

    bool m_automatic = false;
    bool m_started = false;
    bool m_checking = false;
    bool m_userWaiting = false;     // a running check owes the user an answer
    bool m_scheduleWaiting = false; // the schedule wants the running check's answer
    // The newest answer of a check the user or the schedule made in this run.
    std::optional<VersionAnswer> m_latest;
    QTimer m_timer;
    Presenter m_presenter;
    Clock m_clock;
};
