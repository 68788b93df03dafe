/*
 * Runs a callback once a window is first on screen. whenFirstExposed hangs a one-shot event filter
 * on the native window and fires from inside its first real expose. afterFirstFrame runs at once
 * when the window is already exposed; otherwise it waits one event-loop turn, then runs or chains
 * through whenFirstExposed and another zero timer, so the action lands after the first expose has
 * been painted.
 */
#include "app/FirstExpose.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Parented to the window handle, so it is destroyed with the window even when no expose ever
// comes.
class ExposeWatcher : public QObject {
public:
    ExposeWatcher(QWindow *window, std::function<void()> action) : QObject(window), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Expose events also arrive for a window that is hidden or minimised; only one with
        // isExposed true counts.
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            // Removed and queued for deletion before the action runs, so re-entry during the
            // action cannot fire it twice; m_action stays alive until the event loop deletes the
            // watcher.
            watched->removeEventFilter(this);
            deleteLater();
            m_action();
        }
        // Returning false lets the expose reach the window and be painted.
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

void whenFirstExposed(QWidget &window, std::function<void()> action)
{
    // winId creates the native window, so windowHandle is non-null even before the widget is
    // shown.
    window.winId();
    if (QWindow *handle = window.windowHandle())
        handle->installEventFilter(new ExposeWatcher(handle, std::move(action)));
}

void afterFirstFrame(QWidget &widget, std::function<void()> action)
{
    if (const QWindow *handle = widget.window()->windowHandle(); handle && handle->isExposed()) {
        action();
        return;
    }
    // Whether the window is being shown is known once the code that built it has run.
    QTimer::singleShot(0, &widget, [guard = QPointer<QWidget>(&widget), action = std::move(action)] {
        // The timer's context is the widget, so this lambda is dropped if the widget dies first,
        // and guard is still set here.
        QWidget *window = guard->window();
        const QWindow *handle = window->windowHandle();
        // A window that is not visible will never be exposed, so the action runs now instead of
        // waiting forever.
        if (!window->isVisible() || (handle && handle->isExposed())) {
            action();
            return;
        }
        // The expose event is drawn right after its filters have run.
        whenFirstExposed(*window, [guard, action] {
            // By the time of the expose the widget may be gone, hence the check; the zero timer
            // moves the action past the painting.
            if (guard)
                QTimer::singleShot(0, guard.data(), action);
        });
    });
}
