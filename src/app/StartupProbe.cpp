#include "app/StartupProbe.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <ctime>

namespace {

class ExposeProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "shown %lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
            std::fflush(stderr);
            deleteLater();
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

void reportFirstShown(QWidget &window)
{
    if (qEnvironmentVariableIsEmpty("ZARNAPP_REPORT_SHOWN"))
        return;
    window.winId(); // makes the native window, so it can be watched before it is shown
    if (QWindow *handle = window.windowHandle())
        handle->installEventFilter(new ExposeProbe(handle));
}
