#pragma once

#include <functional>

class QWidget;

// Runs `action` once, when `window` is first exposed on screen (from inside that expose event). Makes
// the native window now so it can be watched before it is shown.
void whenFirstExposed(QWidget &window, std::function<void()> action);

// Runs `action` once the window holding `widget` has its first frame on screen: at once when it has,
// on the next turn of the event loop when that window is not being shown, else on the turn after its
// first expose was drawn. Dropped when `widget` is destroyed first.
// For work that can wait for the window, and that the window must not wait for.
void afterFirstFrame(QWidget &widget, std::function<void()> action);
