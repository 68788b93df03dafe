/*
 * A seat cell of the seat map: it paints the seat id and, when taken, the occupant's badge and
 * name, and it turns clicks, the Delete key and its context menu into reservation or cancellation
 * requests. Its enabled state, tooltip, spoken name and green highlight are all derived in
 * refresh() and paintEvent() from the occupant and the model's reserve state. Requests run in a
 * detached coroutine that writes only to the model, and isReserving keeps a second request from
 * starting while one is running.
 */
#include "reserve/ui/ReserveButton.h"

#include "client/FetcherError.h"
#include "client/ReserveError.h"
#include "platform/SymbolIcon.h"
#include "reserve/ReserveService.h"
#include "reserve/ui/PlainTextToolTip.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <optional>

namespace {

const QString EmptyPlace = QStringLiteral("0");

// Badges carry white letters: every fill keeps 4.5:1 against white.
QColor badgeColor(const std::optional<QString> &sex)
{
    // An absent sex compares unequal to both strings and gets the grey fill.
    if (sex == QStringLiteral("f"))
        return QColor(0xc6, 0x28, 0x28);
    if (sex == QStringLiteral("m"))
        return QColor(0x0a, 0x5c, 0xc8);
    return QColor(0x63, 0x63, 0x66);
}

// Fire and forget: the request outlives any button (the seat map may be rebuilt meanwhile), so only the
// model is touched afterwards, and only while it lives and still shows the visit the request was sent in:
// the answer for a day the student has left says nothing about the day shown now.
QCoro::Task<void> sendDetached(QPointer<ReserveService> service, std::optional<QString> seat)
{
    if (!service)
        co_return;
    const quint64 visit = service->visit();
    try {
        // Only the streak is used; it feeds the remaining-changes text.
        const auto [changed, streak] = co_await service->reserve(seat);
        Q_UNUSED(changed)
        if (service && service->visit() == visit)
            service->setSuccessMessage(ReserveButton::successText(service->changeStreakLimit(), streak));
    } catch (...) {
        if (service && service->visit() == visit)
            service->setErrorMessage(ReserveButton::errorText(std::current_exception()));
    }
}

} // namespace

ReserveButton::ReserveButton(ReserveService &service, const QString &seat, const std::optional<MinimalUser> &user,
                             bool useHoverEffect, QWidget *parent)
    : QAbstractButton(parent), m_service(service), m_seat(seat), m_user(user)
{
    Q_UNUSED(useHoverEffect) // draws and behaves the same either way
    setObjectName(seat);
    setFixedSize(cellWidth, cellHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &ReserveButton::tapSeat);
    refresh();
}

void ReserveButton::setUser(const std::optional<MinimalUser> &user)
{
    // Unchanged occupants skip refresh and the repaint it asks for.
    if (m_user == user)
        return;
    m_user = user;
    refresh();
}

void ReserveButton::refresh()
{
    const ReserveState state = m_service.reserveState();
    const bool closed = state == ReserveState::none || state == ReserveState::ended;
    // A "0" place is always disabled; an empty seat is disabled outside the window, while an
    // occupied one stays enabled so its menu and tooltip remain reachable.
    setEnabled(!(m_seat == EmptyPlace || (!m_user && closed)));
    // Names come from the service: shown as typed, whatever they look like.
    const QString tip = plainTextToolTip(description(m_seat));
    // Set only when different, so a refresh that leaves the text unchanged does no tooltip work.
    if (tip != toolTip())
        setToolTip(tip);
    setAccessibleName(spokenName());
    update();
}

QString ReserveButton::label() const { return m_seat == EmptyPlace ? QStringLiteral("신청 불가") : m_seat; }

bool ReserveButton::isHighlighted() const
{
    // A place without a seat is never offered, so never green.
    return m_service.reserveState() == ReserveState::started && !m_user && m_seat != EmptyPlace;
}

QString ReserveButton::description(const QString &head) const
{
    // An empty seat's description is just the head, e.g. the seat id or "신청 불가".
    if (!m_user)
        return head;
    return head + QStringLiteral(": ") + m_user->studentId + QLatin1Char(' ') + m_user->name;
}

QString ReserveButton::spokenName() const
{
    // Three spoken forms: the place label, the seat with "내 좌석" or "사용 중" and the occupant, or the
    // seat with whether it is open now.
    if (m_seat == EmptyPlace)
        return label();
    if (m_user) {
        const QString who = m_user->studentId + QLatin1Char(' ') + m_user->name;
        return m_seat + (isOwnSeat() ? QStringLiteral(" 내 좌석: ") : QStringLiteral(" 사용 중: ")) + who;
    }
    return m_seat + (m_service.reserveState() == ReserveState::started ? QStringLiteral(" 빈 좌석")
                                                                       : QStringLiteral(" 신청 시간 아님"));
}

bool ReserveButton::isOwnSeat() const
{
    // False when the seat is empty or the model has no student id for the user.
    return m_user && m_service.userStudentId() && *m_service.userStudentId() == m_user->studentId;
}

void ReserveButton::tapSeat()
{
    const ReserveState state = m_service.reserveState();
    // A click before the window opens sends nothing; it only puts the student into the penalty
    // state.
    if (state == ReserveState::waiting) {
        m_service.setInPenalty(true);
        // Every early click ends its own lockout 5 s later; the model is the context, as the button may be
        // gone by then.
        QPointer<ReserveService> service(&m_service);
        m_service.after(ReserveService::penaltyHold, &m_service, [service] {
            if (service)
                service->setInPenalty(false);
        });
        return;
    }
    // Occupied seats and "0" places do nothing on click; the own seat is cancelled only through
    // the menu or the keyboard.
    if (!m_user && state == ReserveState::started && m_seat != EmptyPlace)
        sendReservation(m_seat);
}

void ReserveButton::cancelOwnSeat()
{
    if (isOwnSeat() && m_service.reserveState() == ReserveState::started)
        sendReservation(std::nullopt);
}

void ReserveButton::sendReservation(const std::optional<QString> &seat)
{
    // A request already running makes this a no-op, so double clicks send one request.
    if (m_service.isReserving())
        return;
    m_service.setIsReserving(true);
    // Both outcome flags are cleared before sending, so the previous outcome no longer shows while
    // this request runs.
    m_service.setIsReserveSuccessed(false);
    m_service.setIsReserveFailed(false);
    sendDetached(&m_service, seat);
}

QMenu *ReserveButton::makeContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The first line is a disabled caption: the seat label plus the occupant, if any.
    QAction *line = menu->addAction(description(label()));
    line->setEnabled(false);
    if (isOwnSeat() && m_service.reserveState() == ReserveState::started) {
        QAction *cancel =
            menu->addAction(SymbolIcon::icon(QStringLiteral("x.square"), menu), QStringLiteral("신청 취소"));
        cancel->setObjectName(QStringLiteral("cancelOwnSeat"));
        // The action fires later; the QPointer turns it into a no-op if the button is gone by
        // then.
        QPointer<ReserveButton> self(this);
        connect(cancel, &QAction::triggered, menu, [self] {
            if (self)
                self->cancelOwnSeat();
        });
    }
    return menu;
}

QString ReserveButton::successText(qint64 changeStreakLimit, qint64 changeStreak)
{
    // E.g. a limit of 3 and a streak of 1 give "2회 더 변경 가능".
    return QString::number(changeStreakLimit - changeStreak) + QStringLiteral("회 더 변경 가능");
}

QString ReserveButton::errorText(std::exception_ptr error)
{
    try {
        // Rethrown to recover the type: anything that is not a ReserveError ends at the generic
        // text below.
        std::rethrow_exception(error);
    } catch (const ReserveError &e) {
        switch (e.kind()) {
        case ReserveError::Kind::NoSeat: return QStringLiteral("존재하는 좌석이 아닙니다. 앱이 업데이트되었는지 확인하세요.");
        case ReserveError::Kind::BadDevice: return QStringLiteral("이 기기에서 신청할 수 없습니다. 문서를 참고하세요.");
        case ReserveError::Kind::BadTime:
            return QStringLiteral("신청할 수 있는 시간이 아닙니다. 시간이 동기화되었는지 확인해 주세요.");
        case ReserveError::Kind::Occupied: return QStringLiteral("이미 신청된 좌석입니다!");
        case ReserveError::Kind::LimitExceeded: return QStringLiteral("최대 신청 횟수 한도를 초과했습니다.");
        case ReserveError::Kind::ServerError: return QStringLiteral("서버 오류가 발생했습니다. 재시도해 주세요.");
        case ReserveError::Kind::OtherResponse:
            // Of the other responses, only 401 gets its own message; any other status is shown by
            // its number.
            if (e.status() == 401)
                return QStringLiteral("세션이 만료되었습니다. 로그아웃 후 로그인하세요.");
            return QStringLiteral("기타 오류가 발생했습니다. 오류 코드: ") + QString::number(e.status());
        }
    } catch (...) {
    }
    return QStringLiteral("알 수 없는 오류가 발생했습니다.");
}

void ReserveButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    // Inset by half a pixel so the antialiased outline falls on pixel centres instead of being
    // clipped at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = isHighlighted() ? QColor(0x1f, 0x7a, 0x3a) : QColor(Qt::black);
    // A pressed cell is drawn 40% lighter than its fill.
    if (isDown())
        fill = fill.lighter(140);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    p.fillPath(shape, fill);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawPath(shape);
    }
    p.setPen(Qt::white);
    if (!m_user) {
        p.drawText(rect(), Qt::AlignCenter, label());
        return;
    }
    // With an occupant, the seat label moves to the top half, starting 5 px down, to leave the
    // bottom row for the badge and name.
    p.drawText(QRect(0, 5, width(), height() / 2), Qt::AlignHCenter | Qt::AlignTop, label());

    // Bottom row: the badge and the name, centred together, 5 px above the bottom edge, a little smaller.
    // The fonts are made once per base font: a seat event repaints one cell, and that should stay cheap.
    static QFont base;
    static QFont rowFont;
    static QFont badgeFont;
    static std::optional<QFontMetrics> rowMetrics;
    static std::optional<QFontMetrics> badgeMetrics;
    // These statics are shared by every cell, so the fonts are rebuilt only when a cell's font
    // differs from the last one seen.
    if (!rowMetrics || base != font()) {
        base = font();
        rowFont = base;
        rowFont.setPointSizeF(rowFont.pointSizeF() * 0.9);
        badgeFont = rowFont;
        badgeFont.setBold(true);
        rowMetrics.emplace(rowFont);
        badgeMetrics.emplace(badgeFont);
    }
    const QFontMetrics &rfm = *rowMetrics;
    const QFontMetrics &bfm = *badgeMetrics;
    const QString initial = m_user->studentId.left(1);
    const int rowH = std::max(bfm.height(), rfm.height());
    // At least the initial's width plus 6 px of padding, and no narrower than the row height less
    // 4, e.g. rowH 16 and an initial 8 px wide give max(14, 12) = 14.
    const int badgeW = std::max(bfm.horizontalAdvance(initial) + 6, rowH - 4);
    // The name gets what the badge leaves; only a name longer than that is cut short.
    const int room = width() - badgeW - 3 - 6;
    const QString name = rfm.elidedText(m_user->name, Qt::ElideRight, room);
    const int nameW = std::min(room, rfm.boundingRect(name).width() + 2);
    // Badge, gap and name are centred as one block, e.g. (60 − (14 + 3 + 30)) / 2 = 6.
    const int x = (width() - (badgeW + 3 + nameW)) / 2;
    const int y = height() - 5 - rowH;
    QPainterPath badge;
    badge.addRoundedRect(QRectF(x, y, badgeW, rowH), 3, 3);
    p.fillPath(badge, badgeColor(m_user->sex));
    p.setFont(badgeFont);
    p.drawText(QRect(x, y, badgeW, rowH), Qt::AlignCenter, initial);
    p.setFont(rowFont);
    p.drawText(QRect(x + badgeW + 3, y, room, rowH), Qt::AlignLeft | Qt::AlignVCenter, name);
}

void ReserveButton::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeContextMenu(this);
    // The menu deletes itself once closed, so each right click builds a fresh one from the current
    // state.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ReserveButton::keyPressEvent(QKeyEvent *event)
{
    // Delete or Backspace cancels only on the student's own seat during the window; every other
    // key goes to the base button, e.g. Space to click.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && isOwnSeat() &&
        m_service.reserveState() == ReserveState::started) {
        cancelOwnSeat();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
