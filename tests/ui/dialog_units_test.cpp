/*
 * Checks two halves of dialog-unit handling: the arithmetic that turns dialog units into pixels,
 * and the measuring of base units from a font. The first needs no application object because the
 * base units are given; the second measures fonts, so it creates one first.
 */
#include "platform/ui/application.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_window.h"

#include <gtest/gtest.h>

namespace {

// Horizontal units are scaled by x/4 and vertical ones by y/8. With {6, 13}, right edge 233 gives
// 349.5 and rounds to 350, while -4 vertically gives -6.5 and rounds to -7, away from zero.
TEST(DialogUnitsTest, EdgesConvertWithTheBaseUnitsRoundedHalfAwayFromZero) {
    const ui::DialogBaseUnits shellDlg{6, 13};
    const struct {
        RECT units;
        RECT pixels;
    } cases[] = {
        // pane 1004 at (20,1) 213 x 190: the edges 20, 1, 233, 191
        {{20, 1, 233, 191}, {30, 2, 350, 310}},
        // the whole dialog, 465 x 439
        {{0, 0, 465, 439}, {0, 0, 698, 713}},
        {{-2, -4, 2, 4}, {-3, -7, 3, 7}},
    };
    for (const auto& c : cases) {
        const RECT r = ui::DialogUnitsToPixels(c.units, shellDlg);
        EXPECT_EQ(r.left, c.pixels.left);
        EXPECT_EQ(r.top, c.pixels.top);
        EXPECT_EQ(r.right, c.pixels.right);
        EXPECT_EQ(r.bottom, c.pixels.bottom);
    }
    EXPECT_EQ(MulDiv(7, 3, 0), -1);
    EXPECT_EQ(MulDiv(1 << 30, 8, 1), -1); // overflow
}

TEST(DialogUnitsTest, BaseUnitsComeFromTheFontAndGrowWithIt) {
    ui::Application app;
    const ui::DialogBaseUnits units = ui::ApplicationDialogBaseUnits();
    EXPECT_GT(units.x, 0);
    EXPECT_GT(units.y, units.x); // characters are taller than wide
    QFont small("DejaVu Sans");
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    const ui::DialogBaseUnits a = ui::DialogBaseUnitsOf(small);
    const ui::DialogBaseUnits b = ui::DialogBaseUnitsOf(large);
    EXPECT_GT(b.x, a.x);
    EXPECT_GT(b.y, a.y);
    // Four horizontal or eight vertical units make exactly one base unit.
    EXPECT_EQ(ui::DialogUnitsToPixelsX(4, a), a.x);
    EXPECT_EQ(ui::DialogUnitsToPixelsY(8, a), a.y);
}

} // namespace
