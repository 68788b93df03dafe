#pragma once

class QWidget;
class QIcon;

// Gives the application its window icon once `window` is first on screen. Setting it draws the SVG at
// every size the window system takes, which would otherwise delay the first window.
void setWindowIconOnceShown(QWidget &window, const QIcon &icon);
