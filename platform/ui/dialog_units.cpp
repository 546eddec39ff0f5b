/*
 * Turns dialog units into pixels in two steps: a font is measured to give base units, then each
 * coordinate is scaled by them through MulDiv. Rectangles are converted edge by edge, so
 * neighbours that share an edge in dialog units still share it in pixels. Without an application
 * object no font is measured and fixed base units are used.
 */
#include "platform/ui/dialog_units.h"

#include "platform/ui/qt_window.h"

#include <QApplication>
#include <QFontMetrics>

#include <climits>
#include <cstdlib>

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    // Half the divisor is added to the magnitude before dividing: 7 * 6 / 4 gives (42 + 2) / 4 =
    // 11, and -7 gives -11.
    const long long magnitude = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    const long long result = negative ? -magnitude : magnitude;
    // Overflow also answers -1, which can be a genuine quotient too.
    return result > INT_MAX || result < INT_MIN ? -1 : static_cast<int>(result);
}

namespace ui {

DialogBaseUnits DialogBaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    // For example, an advance of 312 gives 312 / 26 = 12, then (12 + 1) / 2 = 6.
    const int advance = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Twice the average width, plus one, halved: the average rounded to the nearest pixel.
    return DialogBaseUnits{(advance / 26 + 1) / 2, metrics.height()};
}

DialogBaseUnits ApplicationDialogBaseUnits() {
    if (!QApplication::instance()) {
        return DialogBaseUnits{6, 13}; // "MS Shell Dlg" 8 at 96 dots per inch
    }
    return DialogBaseUnitsOf(QApplication::font());
}

int DialogUnitsToPixelsX(int x, DialogBaseUnits units) {
    return MulDiv(x, units.x, 4);
}

int DialogUnitsToPixelsY(int y, DialogBaseUnits units) {
    return MulDiv(y, units.y, 8);
}

RECT DialogUnitsToPixels(const RECT& dialogUnits, DialogBaseUnits units) {
    return RECT{DialogUnitsToPixelsX(dialogUnits.left, units),
                DialogUnitsToPixelsY(dialogUnits.top, units),
                DialogUnitsToPixelsX(dialogUnits.right, units),
                DialogUnitsToPixelsY(dialogUnits.bottom, units)};
}

} // namespace ui
