#pragma once

// The out-request page shares its width between the list and the inspector at every window size from the
// window's minimum up, beside the sidebar: neither asks for more than this, and what they show wraps or
// elides below their natural width.
namespace OutLayout {

inline constexpr int listMinimumWidth = 180;
inline constexpr int inspectorMinimumWidth = 200;

} // namespace OutLayout
