#pragma once

#include <functional>

// A two-way view of a value another object holds (the page's edit mode, its inspector flag): panes read
// and write the page's state through it without knowing the page.
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T &)> set;
};
