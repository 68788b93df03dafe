#include "app/WindowIconOnceShown.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

class IconOnExpose : public QObject {
public:
    IconOnExpose(QWindow *window, QIcon icon) : QObject(window), m_icon(std::move(icon)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // After this event: the first frame is drawn first.
            QTimer::singleShot(0, qApp, [icon = m_icon] { QApplication::setWindowIcon(icon); });
            deleteLater();
        }
        return false;
    }

private:
    QIcon m_icon;
};

} // namespace

void setWindowIconOnceShown(QWidget &window, const QIcon &icon)
{
    window.winId(); // the native window, so its first expose can be watched
    if (QWindow *handle = window.windowHandle())
        handle->installEventFilter(new IconOnExpose(handle, icon));
    else
        QApplication::setWindowIcon(icon);
}
