/*
 * Builds the info strip's three labels and drives its countdown. A QTimer calls tick, which
 * measures the time from the injected clock plus the service's offset to the start or end time of
 * the current state, moves the service on at zero and writes leftTime back to it. Every service
 * signal connected here and every tick that finds a target end in redraw, which rebuilds all
 * labels from the service and m_leftTime. A left click released on the seat block selects the
 * reserved seat in the service.
 */
#include "reserve/ui/ReserveInfoView.h"

#include "platform/Haptics.h"
#include "platform/SystemColour.h"
#include "reserve/ReserveService.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>

namespace {

// Plain text format, so a seat id or message is never rendered as markup.
QLabel *plain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QFont titleFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 1.7);
    return font;
}

} // namespace

// The default clock captures the service by reference and so lives only as long as the service.
ReserveInfoView::ReserveInfoView(ReserveService &service, Clock clock, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_clock(clock ? std::move(clock) : Clock([&service] { return service.now(); }))
{
    setObjectName(QStringLiteral("reserveInfoView"));
    // Starts as the same single space warningText returns when there is no conflict.
    m_warning = plain(QStringLiteral(" "), this);
    m_warning->setObjectName(QStringLiteral("versionWarning"));
    QFont caption = m_warning->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_warning->setFont(caption);
    SystemColour::tint(m_warning, QPalette::WindowText, SystemColour::Hue::Red);
    m_warning->setWordWrap(true);

    m_seatBlock = new QWidget(this);
    m_seatBlock->setObjectName(QStringLiteral("reservedSeatBlock"));
    m_seatBlock->setCursor(Qt::PointingHandCursor);
    // Clicks on the seat block are caught in this view's eventFilter.
    m_seatBlock->installEventFilter(this);
    auto *seatColumn = new QVBoxLayout(m_seatBlock);
    seatColumn->setContentsMargins(0, 0, 0, 0);
    seatColumn->addWidget(plain(QStringLiteral("신청한 장소"), m_seatBlock));
    m_seat = plain(QString(), m_seatBlock);
    m_seat->setObjectName(QStringLiteral("reservedSeat"));
    m_seat->setFont(titleFont(m_seat->font()));
    seatColumn->addWidget(m_seat);

    auto *timeBlock = new QWidget(this);
    auto *timeColumn = new QVBoxLayout(timeBlock);
    timeColumn->setContentsMargins(0, 0, 0, 0);
    timeColumn->addWidget(plain(QStringLiteral("남은 시간"), timeBlock));
    m_countdown = plain(QString(), timeBlock);
    m_countdown->setObjectName(QStringLiteral("countdown"));
    QFont digits = titleFont(m_countdown->font());
    digits.setFamilies({QStringLiteral("monospace")});
    digits.setStyleHint(QFont::Monospace);
    m_countdown->setFont(digits);
    timeColumn->addWidget(m_countdown);

    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_seatBlock);
    row->addStretch();
    row->addWidget(timeBlock);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_warning);
    layout->addLayout(row);

    for (auto signal : {&ReserveService::reservedSeatChanged, &ReserveService::hasVersionConflictChanged,
                        &ReserveService::reserveStateChanged, &ReserveService::hasSnapshotChanged})
        connect(&service, signal, this, &ReserveInfoView::redraw);

    connect(&m_timer, &QTimer::timeout, this, &ReserveInfoView::tick);
    m_timer.setInterval(longInterval);
    m_timer.setTimerType(Qt::CoarseTimer); // the first timer may run a little late or early
    m_timer.start();
    // Fills the labels at once rather than waiting for the first signal or tick.
    redraw();
}

QString ReserveInfoView::formatLeftTime(double seconds)
{
    // Negative times are drawn as zero; the state logic still sees the real value.
    const qint64 s = seconds > 0 && std::isfinite(seconds) ? qint64(std::trunc(seconds)) : 0;
    // For 3725.9 s, s is 3725 and the text is 01:02:05; NaN, infinity or -3 give 00:00:00, and
    // hours are not capped, so 360000 s reads 100:00:00.
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

void ReserveInfoView::syncLeftTime()
{
    m_leftTime = m_service.leftTime();
    redraw();
}

void ReserveInfoView::useTimer(bool shortTimer)
{
    // Only a change of mode restarts the timer; ticks in the same mode leave it running.
    if (shortTimer == m_usingShortTimer)
        return;
    m_usingShortTimer = shortTimer;
    m_timer.stop();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(shortTimer ? shortInterval : longInterval);
    m_timer.start();
}

void ReserveInfoView::tick()
{
    const double old = m_leftTime;
    // The offset is added in milliseconds, so the countdown runs on the clock's time shifted by
    // the service's offset.
    const QDateTime now = m_clock().addMSecs(m_service.offset());
    std::optional<QDateTime> target;
    const ReserveState state = m_service.reserveState();
    if (state == ReserveState::waiting)
        target = m_service.startTime();
    else if (state == ReserveState::started)
        target = m_service.endTime();
    // In the none or ended state, or without a start or end time, neither leftTime nor the labels
    // change.
    if (!target)
        return;
    m_leftTime = double(now.msecsTo(*target)) / 1000.0;

    // At 10.2 s the long interval holds; at 9.97 s the short one starts, and a step from 10.02 to
    // 9.97 crosses a whole second (floor 10 to 9), giving one haptic pulse when vibration is on.
    if (m_leftTime > 10) {
        useTimer(false);
    } else {
        useTimer(true);
        if (std::floor(m_leftTime) != std::floor(old) && m_settings.useVibrate())
            Haptics::shared().levelChange();
    }
    if (m_leftTime <= 0) {
        // Waiting reaches zero: the state becomes started and leftTime is measured again from the
        // same now to the end time, so the countdown goes on in this tick. Without an end time it
        // redraws and returns before writing leftTime to the service.
        if (state == ReserveState::waiting) {
            m_service.setReserveState(ReserveState::started);
            const auto end = m_service.endTime();
            if (!end) {
                redraw();
                return;
            }
            m_leftTime = double(now.msecsTo(*end)) / 1000.0;
        } else {
            // Started reaching zero ends the window and pins leftTime at 0.
            m_service.setReserveState(ReserveState::ended);
            m_leftTime = 0;
        }
    }
    m_service.setLeftTime(m_leftTime);
    redraw();
}

void ReserveInfoView::selectReservedSeat()
{
    const auto seat = m_service.reservedSeat();
    if (!seat)
        return;
    // The first two characters of the seat id are used as its area, and the area is set before the
    // seat.
    m_service.setSelectedArea(seat->left(2));
    m_service.setSelectedSeat(*seat);
}

QString ReserveInfoView::seatText() const
{
    // Without the day's snapshot the own seat is not known, which is not the same as having none.
    if (!m_service.hasSnapshot())
        return QStringLiteral("-");
    // With the snapshot loaded, no reserved seat reads as the "none" text.
    return m_service.reservedSeat().value_or(QStringLiteral("없음"));
}

QString ReserveInfoView::countdownText() const
{
    switch (m_service.reserveState()) {
    case ReserveState::none: return QStringLiteral("-");
    case ReserveState::ended: return QStringLiteral("마감됨");
    case ReserveState::waiting:
    case ReserveState::started: break;
    }
    // Only waiting and started show the formatted countdown.
    return formatLeftTime(m_leftTime);
}

bool ReserveInfoView::countdownIsRed() const
{
    const ReserveState state = m_service.reserveState();
    // Red at 30 s or less, including negative times, and only while the window is waiting or
    // running.
    return (state == ReserveState::waiting || state == ReserveState::started) && m_leftTime <= 30;
}

QString ReserveInfoView::warningText() const
{
    return m_service.hasVersionConflict()
               ? QStringLiteral("버전 충돌이 발생했습니다. 이 경고가 계속 보인다면 새로고침하세요.")
               : QStringLiteral(" ");
}

void ReserveInfoView::redraw()
{
    m_warning->setText(warningText());
    m_seat->setText(seatText());
    // Colours always named, so a redraw never falls back to a style's stale text colour.
    const QString named = QStringLiteral("color: %1;");
    // The colour depends only on whether a seat is reserved, not on the snapshot that seatText
    // checks.
    m_seat->setStyleSheet(m_service.reservedSeat()
                              ? named.arg(SystemColour::of(SystemColour::Hue::Blue, palette()).name())
                              : QStringLiteral("color: palette(window-text);"));
    m_countdown->setText(countdownText());
    m_countdown->setStyleSheet(countdownIsRed()
                                   ? named.arg(SystemColour::of(SystemColour::Hue::Red, palette()).name())
                                   : QStringLiteral("color: palette(window-text);"));
}

void ReserveInfoView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The stored leftTime is refreshed from the service each time the strip shows, before the next
    // tick measures it again.
    syncLeftTime();
}

bool ReserveInfoView::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on the release of the left button only, and returning true keeps the event from going
    // further.
    if (watched == m_seatBlock && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        selectReservedSeat();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
