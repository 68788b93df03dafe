/*
 * A press starts a detached coroutine that measures the clock offset and hands it to the service.
 * The view never stores the offset itself: it redraws from the service on every offsetChanged
 * signal, so the label also follows offsets set elsewhere.
 */
#include "reserve/ui/AdjustTimeView.h"

#include "client/ZARNClient.h"
#include "reserve/ReserveService.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

QCoro::Task<void> calibrateDetached(QPointer<ReserveService> service)
{
    qint64 offset = 0;
    try {
        // If the measurement throws, offset stays 0 and is still written to the model below.
        offset = co_await ZARNClient::getTimeAdjustment();
    } catch (...) {
        // Measurements never throw; should one, it counts as a failed one.
    }
    QTextStream(stdout) << offset << Qt::endl;
    // The service may have been destroyed while the measurement was awaited; the QPointer then
    // reads null and nothing is set.
    if (service)
        service->setOffset(offset);
}

} // namespace

AdjustTimeView::AdjustTimeView(ReserveService &service, QWidget *parent) : QWidget(parent), m_service(service)
{
    m_button = new QPushButton(QStringLiteral("시간차 보정"), this);
    m_button->setObjectName(QStringLiteral("adjustTime"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("offsetText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 5);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addWidget(m_label);
    connect(m_button, &QPushButton::clicked, this, &AdjustTimeView::calibrate);
    connect(&service, &ReserveService::offsetChanged, this, &AdjustTimeView::redraw);
    redraw();
}

QString AdjustTimeView::offsetText(qint64 offset)
{
    if (offset == 0)
        return QStringLiteral("처음에는 보정값이 부정확할 수 있으니 여러 번 눌러야 합니다. 앱이 백그라운드로 이동하거나 "
                              "다른 메뉴로 이동하면 보정이 초기화됩니다.");
    // 64-bit all the way: no offset is ever cut short.
    return QStringLiteral("시간차: ") + QString::asprintf("%+lld", static_cast<long long>(offset)) + QStringLiteral("ms");
}

QString AdjustTimeView::text() const { return m_label->text(); }

// Only the service is handed to the coroutine, so closing this view mid-measurement leaves nothing
// dangling.
void AdjustTimeView::calibrate() { calibrateDetached(&m_service); }

void AdjustTimeView::redraw()
{
    m_label->setText(offsetText(m_service.offset()));
    QFont font = m_label->font();
    // Scaled from the default font rather than the label's current one, so repeated redraws never
    // shrink it further.
    font.setPointSizeF(QFont().pointSizeF() * (m_service.offset() == 0 ? 0.85 : 1.0));
    m_label->setFont(font);
}
