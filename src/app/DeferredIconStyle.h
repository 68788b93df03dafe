#pragma once

#include <QProxyStyle>

// The app's styles: the base style as it is, except that the menu bar's overflow arrow is read from the
// base style only when it is first drawn. The base style reads that arrow from a PNG file as the menu
// bar is made, and the first image read in a process loads every image-format plugin (and the JPEG
// library) to ask each whether it reads PNG: some 2 ms of the first window's start, for an arrow shown
// only when the window is too narrow for its menus.
// And buttons of dialogs carry no icon: where the desktop's theme asks for them (X11 without a desktop,
// GNOME, KDE), Qt puts them on its standard buttons only, so "확인" of one alert had a check mark and
// that of the next (made in its own order, see AlertButtons) had none.
class DeferredIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes `base` over, as QProxyStyle does.
    explicit DeferredIconStyle(QStyle *base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
