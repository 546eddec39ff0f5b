/*
 * Exercises the drawing layer that answers Win32-style GDI calls from Qt: system colours from the
 * palette, metrics from the screen and style, text extents from a control's font, and icons and
 * bitmaps from image data or registered resources. Expected values are mostly read from Qt itself,
 * so the tests hold under different themes and screen sizes. The resource test also pins
 * ownership: which handles a caller's destroy call really ends.
 */
#include "ui_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/qt_gdi.h"
#include "platform/ui/qt_window.h"

#include <QApplication>
#include <QBuffer>
#include <QPalette>
#include <QScreen>

namespace {

using uitest::UiTest;

// Goes through RGB() because a COLORREF keeps red in the low byte, the reverse of Qt's packed
// colour; comparing packed values directly would swap red and blue.
COLORREF Ref(const QColor& c) {
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()),
               static_cast<BYTE>(c.blue()));
}

TEST_F(UiTest, SystemColoursComeFromThePalette) {
    const QPalette p = QApplication::palette();
    const struct {
        int index;
        QColor colour;
    } cases[] = {
        {COLOR_WINDOW, p.color(QPalette::Active, QPalette::Base)},
        {COLOR_WINDOWTEXT, p.color(QPalette::Active, QPalette::Text)},
        {COLOR_HIGHLIGHT, p.color(QPalette::Active, QPalette::Highlight)},
        {COLOR_HIGHLIGHTTEXT, p.color(QPalette::Active, QPalette::HighlightedText)},
        {COLOR_INFOBK, p.color(QPalette::Active, QPalette::ToolTipBase)},
        {COLOR_INFOTEXT, p.color(QPalette::Active, QPalette::ToolTipText)},
        {COLOR_BTNFACE, p.color(QPalette::Active, QPalette::Button)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetSysColor(c.index), Ref(c.colour));
    }
    // Text stands out from its background.
    EXPECT_NE(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_NE(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
    // An unknown index yields 0, which is also the value of black, so the result alone can't
    // signal an error.
    EXPECT_EQ(GetSysColor(9999), 0u);
    EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

TEST_F(UiTest, SystemMetricsAreSaneSizes) {
    const QRect screen = QApplication::primaryScreen()->geometry();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.width());
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.height());
    // These sizes depend on the style and platform, so they are only bounded: above zero and below
    // 300.
    for (int index : {SM_CXHTHUMB, SM_CXVSCROLL, SM_CYHSCROLL, SM_CYCAPTION, SM_CXICON, SM_CYICON,
                      SM_CXSMICON, SM_CXMINTRACK, SM_CYMINTRACK, SM_CXFRAME, SM_CYMENU}) {
        SCOPED_TRACE(index);
        EXPECT_GT(GetSystemMetrics(index), 0);
        EXPECT_LT(GetSystemMetrics(index), 300);
    }
    // The thumb of a horizontal scroll bar is as wide as a vertical bar.
    EXPECT_EQ(GetSystemMetrics(SM_CXHTHUMB), GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_GT(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CXSMICON));
    // An index outside the known metrics gives 0 rather than a failure.
    EXPECT_EQ(GetSystemMetrics(-5), 0);
}

TEST_F(UiTest, TextExtentsAreMeasuredInTheControlsFont) {
    ui::WindowSpec spec;
    spec.style = WS_OVERLAPPEDWINDOW;
    const HWND owner = MakeWindow(spec);
    ui::WindowSpec child;
    child.className = WC_STATIC;
    child.style = WS_CHILD | WS_VISIBLE;
    child.parent = owner;
    const HWND label = ui::CreateWindowFrom(child);
    ASSERT_TRUE(label);

    // Measures the way Win32 code must: the control's font is fetched with WM_GETFONT and selected
    // into the DC, since a DC does not take over the control's font by itself. The earlier object
    // goes back in before the DC is released.
    auto extent = [&](const char* text) {
        const HDC dc = GetDC(label);
        const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(label, WM_GETFONT, 0, 0));
        const HGDIOBJ previous = SelectObject(dc, font);
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32W(dc, text, static_cast<int>(std::strlen(text)), &size));
        SelectObject(dc, previous);
        ReleaseDC(label, dc);
        return size;
    };
    const SIZE shortText = extent("abc");
    const SIZE longText = extent("abcdefghij");
    EXPECT_GT(shortText.cx, 0);
    EXPECT_GT(longText.cx, shortText.cx);
    // Height comes from the font, not from the characters, so strings of different length agree.
    EXPECT_EQ(longText.cy, shortText.cy);
    // The helper has to match the manual DC route, or layouts computed by one would not fit text
    // measured by the other.
    EXPECT_EQ(shortText.cx, ui::MeasureText(label, "abc").cx);
    EXPECT_EQ(extent("").cx, 0);

    // A larger font set on the control measures wider.
    QFont big = ui::WidgetFromHwnd(label)->font();
    // The font is tripled but the check asks for just over double the width, leaving room for
    // rounding and hinting.
    big.setPointSize(big.pointSize() * 3);
    SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(ui::FontHandle(big)), FALSE);
    EXPECT_GT(extent("abc").cx, shortText.cx * 2);
    EXPECT_FALSE(GetTextExtentPoint32(nullptr, "abc", 3, nullptr));
}

TEST_F(UiTest, IconsAndBitmapsComeFromImageDataAndResources) {
    // Width and height differ (24 by 20) so that a swap of the two would show.
    QImage painted(24, 20, QImage::Format_ARGB32);
    painted.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer has to be open for writing before save() can put the PNG into it.
    buffer.open(QIODevice::WriteOnly);
    painted.save(&buffer, "PNG");
    const std::vector<unsigned char> bytes(png.begin(), png.end());

    const HICON fromPng = CreateIconFromImageData(bytes.data(), bytes.size());
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(ui::ImageSize(fromPng).cx, 24);
    // PNG is lossless, so the painted colour must come back exactly.
    EXPECT_EQ(ui::ImageOf(fromPng).pixelColor(3, 3), QColor(10, 200, 30));
    EXPECT_EQ(CreateIconFromImageData("not an image", 12), nullptr);
    EXPECT_TRUE(DestroyIcon(fromPng));
    // Once destroyed, the handle is no longer an image and reports a size of 0.
    EXPECT_EQ(ui::ImageSize(fromPng).cx, 0);

    // Resources: an icon is shared, a bitmap is the caller's.
    ASSERT_TRUE(ui::RegisterIconResource(135, bytes));
    // Eight pixels for a 4 by 2 bitmap, opaque red as alpha, red, green, blue. The same eight
    // can't fill 4 by 3, which needs twelve, so that registration is refused.
    const std::vector<uint32_t> pixels(4 * 2, 0xFFFF0000u);
    ASSERT_TRUE(ui::RegisterBitmapResource(152, 4, 2, pixels));
    EXPECT_FALSE(ui::RegisterBitmapResource(153, 4, 3, pixels)); // sizes do not match
    const HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(135));
    ASSERT_TRUE(icon);
    // Loading the same icon again returns the same handle, which is why DestroyIcon on it reports
    // success yet must leave the image alive for other holders.
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(135)), icon);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(ui::ImageSize(icon).cy, 20); // shared: still there
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(999)), nullptr);
    const HBITMAP bitmap = LoadBitmap(nullptr, MAKEINTRESOURCE(152));
    ASSERT_TRUE(bitmap);
    // Each of these bitmap loads makes a separate object, so the caller has to delete what it
    // loaded.
    EXPECT_NE(LoadBitmap(nullptr, MAKEINTRESOURCE(152)), bitmap);
    EXPECT_EQ(ui::ImageOf(bitmap).pixelColor(0, 0), QColor(255, 0, 0));
    const auto scaled = LoadImage(nullptr, MAKEINTRESOURCE(135), IMAGE_ICON, 16, 16, 0);
    EXPECT_EQ(ui::ImageSize(scaled).cx, 16);
    EXPECT_TRUE(DeleteObject(bitmap));
    // A second delete of the same handle is reported as a failure.
    EXPECT_FALSE(DeleteObject(bitmap));

    // A window shows the icon it is given.
    ui::WindowSpec spec;
    spec.style = WS_OVERLAPPEDWINDOW;
    const HWND window = MakeWindow(spec);
    // WM_SETICON answers the previous icon, here 0 because none was set. The later checks confirm
    // that both the message interface and the Qt widget see the new one.
    EXPECT_EQ(SendMessage(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(SendMessage(window, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_FALSE(ui::WidgetFromHwnd(window)->windowIcon().isNull());
}

} // namespace
