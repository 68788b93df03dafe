#pragma once

// Where the present moment lies in the day's reservation window.
enum class ReserveState {
    none, // the day offers no reservation, or nothing is loaded
    waiting, // the window has not opened yet
    started, // the window is open
    ended, // the window has closed
};
