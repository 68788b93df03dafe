/*
 * Two stacked labels show the online and reserved counts, both rewritten by one redraw. Online
 * changes redraw at once; reserved changes go through a frame throttle, so a burst of seat events
 * costs one redraw per frame.
 */
#include "reserve/ui/OnlineCountView.h"

#include "reserve/ReserveService.h"
#include "reserve/ui/FrameThrottle.h"

#include <QLabel>
#include <QVBoxLayout>

OnlineCountView::OnlineCountView(ReserveService &service, QWidget *parent) : QWidget(parent), m_service(service)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QLabel **label : {&m_online, &m_reserved}) {
        *label = new QLabel(this);
        (*label)->setTextFormat(Qt::PlainText);
        (*label)->setAlignment(Qt::AlignCenter);
        layout->addWidget(*label);
    }
    m_online->setObjectName(QStringLiteral("onlineCount"));
    m_reserved->setObjectName(QStringLiteral("reservedCount"));
    // Connected directly, so an online change is shown without waiting for a frame.
    connect(&service, &ReserveService::onlineCountChanged, this, &OnlineCountView::redraw);
    // Every seat event moves the reserved count: it is shown once per frame.
    auto *frame = new FrameThrottle([this] { redraw(); }, this);
    connect(&service, &ReserveService::reservedCountChanged, frame, &FrameThrottle::request);
    redraw();
}

QString OnlineCountView::onlineText() const { return QStringLiteral("현재 %1명 온라인").arg(m_service.onlineCount()); }

QString OnlineCountView::reservedText() const { return QStringLiteral("%1명 신청함").arg(m_service.reservedCount()); }

// Both labels are rewritten whichever count moved, so a throttled redraw also picks up any online
// change made since.
void OnlineCountView::redraw()
{
    m_online->setText(onlineText());
    m_reserved->setText(reservedText());
}
