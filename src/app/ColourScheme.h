#pragma once

#include <QPalette>
#include <QString>
#include <optional>

// The app's light and dark schemes, applied to the whole application (every window, menu, message box and
// list popup), so that a page follows the chosen scheme without code of its own. Secondary text uses the
// PlaceholderText role, which keeps at least 4.5:1 against Window and Base in both schemes.
namespace ColourScheme {

// The palette for a "darkMode" value: none for "default" (the desktop's own, where apply() only brings the
// secondary text, link and selection up to 4.5:1), dark for "dark", light otherwise.
std::optional<QPalette> paletteFor(const QString &darkMode);
// The desktop's palette, as it was before the app chose a scheme.
QPalette systemPalette();
// Makes the scheme of a "darkMode" value the application's palette (and its style one that honours it).
void apply(const QString &darkMode);
bool isDark(const QPalette &palette);
// The contrast of two colours as the accessibility guidelines count it: 1 (none) to 21 (black on white).
double contrast(const QColor &a, const QColor &b);

} // namespace ColourScheme
