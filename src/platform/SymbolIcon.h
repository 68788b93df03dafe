#pragma once

#include <QIcon>
#include <QPalette>
#include <QPixmap>

class QWidget;

// Our symbols (black SVGs under :/icons) drawn in one colour, like text in the colour of where they stand.
namespace SymbolIcon {

QPixmap pixmap(const QString &name, const QColor &colour, int side, qreal pixelRatio);
// How a symbol is drawn in one colour: `pixmap` above, or a screen's own drawings.
using Draw = QPixmap (*)(const QString &name, const QColor &colour, int side, qreal pixelRatio);
// An icon drawn from `widget`'s palette (or the application's when there is none) each time it is
// painted, so it follows a change of colour scheme: `role` when normal, the disabled colour when
// disabled, HighlightedText when selected.
QIcon icon(const QString &name, const QWidget *widget = nullptr,
           QPalette::ColorRole role = QPalette::ButtonText, Draw draw = &pixmap);

} // namespace SymbolIcon
