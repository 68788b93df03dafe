#pragma once

#include <functional>

class QWidget;

// Runs `action` once, when `window` is first exposed on screen (from inside that expose event). Makes
// the native window now so it can be watched before it is shown.
void whenFirstExposed(QWidget &window, std::function<void()> action);
