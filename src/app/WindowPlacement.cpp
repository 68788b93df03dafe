/*
 * Pure geometry helpers that shrink and place a window inside the free area minus frameAllowance,
 * never below 1x1 pixel.
 */
#include "app/WindowPlacement.h"

#include <QtGlobal>

namespace WindowPlacement {

QMargins frameAllowance() { return QMargins(20, 60, 20, 20); }

static QRect roomFor(const QRect &available) { return available.marginsRemoved(frameAllowance()); }

QSize minimumSize(QSize wanted, const QRect &available)
{
    return wanted.boundedTo(roomFor(available).size()).expandedTo(QSize(1, 1));
}

QRect centred(QSize wanted, const QRect &available)
{
    const QRect room = roomFor(available);
    QRect placed(QPoint(), wanted.boundedTo(room.size()).expandedTo(QSize(1, 1)));
    placed.moveCenter(room.center());
    return placed;
}

QRect fitted(const QRect &geometry, const QRect &available)
{
    if (available.contains(geometry))
        return geometry;
    const QRect room = roomFor(available);
    QRect placed(geometry.topLeft(), geometry.size().boundedTo(room.size()).expandedTo(QSize(1, 1)));
    // qMax keeps the upper bound at or above room.left, so qBound never gets a maximum below its
    // minimum. Example: in a 1920x1080 area the room spans x 20..1899; a 2000x900 window at x 100
    // becomes 1880 wide and moves to x 20.
    placed.moveLeft(qBound(room.left(), placed.left(), qMax(room.left(), room.right() + 1 - placed.width())));
    placed.moveTop(qBound(room.top(), placed.top(), qMax(room.top(), room.bottom() + 1 - placed.height())));
    return placed;
}

} // namespace WindowPlacement
