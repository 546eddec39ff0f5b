// What the tooltip list controls share: their tracking tooltip and the width of a
// text in a control's own font.
#pragma once

#include "platform/ui/tooltip.h"
#include "platform/ui/window_types.h"

#include <string>

namespace controls {

// The timer that hides a control's tip once the mouse has left, and its period.
inline constexpr UINT_PTR kHideTipTimer = 1;
inline constexpr UINT kHideTipPeriod = 80;

// Creates the tracking tooltip of `control` (a child of it, so it goes with the
// control), registers the one tool `info` (filled here) and gives the tip the
// highlight colours, no side margins and the control's font. Null when the tooltip
// cannot be created.
HWND CreateTrackingTip(HWND control, TOOLINFO* info);

// Width and height of `text` in the font the control reports through WM_GETFONT.
SIZE MeasureInControlFont(HWND control, const std::string& text);

// Shows the tip with `info`'s current text, its top-left corner at `at` (screen).
void ShowTrackingTip(HWND tip, TOOLINFO* info, POINT at);
void HideTrackingTip(HWND tip, TOOLINFO* info);

bool PointInRect(const RECT& rect, POINT point);

} // namespace controls
