#include "app/FirstExpose.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

class ExposeWatcher : public QObject {
public:
    ExposeWatcher(QWindow *window, std::function<void()> action) : QObject(window), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            deleteLater();
            m_action();
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

void whenFirstExposed(QWidget &window, std::function<void()> action)
{
    window.winId();
    if (QWindow *handle = window.windowHandle())
        handle->installEventFilter(new ExposeWatcher(handle, std::move(action)));
}
