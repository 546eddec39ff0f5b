// Dialog units to pixels. A dialog template gives its rectangles in dialog units: a
// horizontal unit is a quarter of the dialog font's average character width (baseX),
// a vertical unit an eighth of its character height (baseY). baseX is the advance of
// "A".."Z""a".."z" divided by 26, rounded (as the classic window system computes
// it), baseY the font's line height.
#pragma once

#include "platform/ui/window_types.h"

namespace ui {

struct DialogBaseUnits {
    int x; // pixels per 4 horizontal dialog units
    int y; // pixels per 8 vertical dialog units
};

// Base units of the application's default font (the dialog font when a template names
// none the toolkit knows). GUI thread, with an Application.
DialogBaseUnits ApplicationDialogBaseUnits();

// x * baseX / 4 and y * baseY / 8, rounded half away from zero (MulDiv).
int DialogUnitsToPixelsX(int x, DialogBaseUnits units);
int DialogUnitsToPixelsY(int y, DialogBaseUnits units);
// Converts each edge of a rectangle given in dialog units.
RECT DialogUnitsToPixels(const RECT& dialogUnits, DialogBaseUnits units);

} // namespace ui

// (a * b) / c in 64 bits, rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);
