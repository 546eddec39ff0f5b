// Rectangles of a dialog's controls in the dialog's client co-ordinates.
#pragma once

#include "platform/ui/window_types.h"

// The control's rectangle; all zero when the dialog has no such control.
RECT ControlRect(HWND dialog, int id);
inline int Width(const RECT& r) {
    return r.right - r.left;
}
inline int Height(const RECT& r) {
    return r.bottom - r.top;
}
