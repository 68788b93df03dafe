#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where a top-level window goes inside a screen's free area (logical pixels, any scale factor).
// Before a window is shown its frame is unknown, so room is kept for a generous one.
namespace WindowPlacement {

// Room for the title bar and borders the desktop puts around the window.
QMargins frameAllowance();

// The window's own minimum, but no larger than the free area holds with the frame: on a small or
// heavily scaled screen the minimum yields rather than push the window off the screen.
QSize minimumSize(QSize wanted, const QRect &available);

// A window of the wanted size, shrunk to what the free area holds, its frame centred in the area.
QRect centred(QSize wanted, const QRect &available);

// A remembered place: kept as it is while it lies inside the free area, otherwise shrunk and moved
// just enough to fit with its frame.
QRect fitted(const QRect &geometry, const QRect &available);

} // namespace WindowPlacement
