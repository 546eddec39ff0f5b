// System colours from the toolkit's palette and system metrics from its style and
// screens.
#include "platform/ui/gdi.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>

namespace {

// Alpha is dropped: only red, green and blue are passed on, so a translucent palette colour comes
// out opaque.
COLORREF ToColorRef(const QColor& color) {
    return RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()),
               static_cast<BYTE>(color.blue()));
}

// A default palette stands in while no application object exists, so GetSysColor can be called
// before startup.
QPalette Palette() {
    return QApplication::instance() ? QApplication::palette() : QPalette();
}

// Zero or less counts as no answer, both from a missing style and from a style that does not
// define the metric. A title bar height of 0 therefore becomes 23, and callers can rely on a
// positive result as long as their fallback is positive.
int StyleMetric(QStyle::PixelMetric metric, int fallback) {
    QStyle* style = QApplication::instance() ? QApplication::style() : nullptr;
    const int value = style ? style->pixelMetric(metric) : 0;
    return value > 0 ? value : fallback;
}

// With `available` set, the area leaves out what the desktop reserves, such as panels or a task
// bar. Without an application or a primary screen the answer is a fixed 1920 x 1080, so sizes
// computed from it never start from an empty rectangle.
QRect ScreenGeometry(bool available) {
    const QScreen* screen =
        QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen) {
        return QRect(0, 0, 1920, 1080);
    }
    return available ? screen->availableGeometry() : screen->geometry();
}

} // namespace

// Several indexes share one palette role, since the palette has fewer roles than there are system
// colours. Nearly all read the Active group, so the answer does not depend on which window has the
// focus.
COLORREF GetSysColor(int index) {
    const QPalette palette = Palette();
    using P = QPalette;
    switch (index) {
    case COLOR_WINDOW:
        return ToColorRef(palette.color(P::Active, P::Base));
    case COLOR_WINDOWTEXT:
    case COLOR_MENUTEXT:
    case COLOR_CAPTIONTEXT:
        return ToColorRef(palette.color(P::Active, P::Text));
    case COLOR_HIGHLIGHT:
    case COLOR_MENUHILIGHT:
    case COLOR_ACTIVECAPTION:
    case COLOR_GRADIENTACTIVECAPTION:
        return ToColorRef(palette.color(P::Active, P::Highlight));
    case COLOR_HIGHLIGHTTEXT:
        return ToColorRef(palette.color(P::Active, P::HighlightedText));
    case COLOR_INFOBK:
        return ToColorRef(palette.color(P::Active, P::ToolTipBase));
    case COLOR_INFOTEXT:
        return ToColorRef(palette.color(P::Active, P::ToolTipText));
    case COLOR_BTNFACE:
    case COLOR_MENU:
    case COLOR_MENUBAR:
    case COLOR_SCROLLBAR:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER:
        return ToColorRef(palette.color(P::Active, P::Button));
    case COLOR_BTNTEXT:
        return ToColorRef(palette.color(P::Active, P::ButtonText));
    case COLOR_BTNSHADOW:
        return ToColorRef(palette.color(P::Active, P::Mid));
    case COLOR_3DDKSHADOW:
    case COLOR_WINDOWFRAME:
        return ToColorRef(palette.color(P::Active, P::Shadow));
    case COLOR_BTNHIGHLIGHT:
        return ToColorRef(palette.color(P::Active, P::Light));
    case COLOR_3DLIGHT:
        return ToColorRef(palette.color(P::Active, P::Midlight));
    // Same Text role as COLOR_WINDOWTEXT but from the Disabled group, which is what makes it look
    // greyed.
    case COLOR_GRAYTEXT:
    case COLOR_INACTIVECAPTIONTEXT:
        return ToColorRef(palette.color(P::Disabled, P::Text));
    case COLOR_HOTLIGHT:
        return ToColorRef(palette.color(P::Active, P::Link));
    case COLOR_BACKGROUND:
    case COLOR_APPWORKSPACE:
    case COLOR_INACTIVECAPTION:
    case COLOR_GRADIENTINACTIVECAPTION:
        return ToColorRef(palette.color(P::Active, P::Window));
    // 0 is also black, so a caller cannot tell an unknown index from a black colour.
    default:
        return 0;
    }
}

int GetSystemMetrics(int index) {
    // Worked out before the switch because several cases build on them: the caption height also
    // feeds the full-screen height, the caption button size and the minimum window sizes.
    const int scrollBar = StyleMetric(QStyle::PM_ScrollBarExtent, 17);
    const int caption = StyleMetric(QStyle::PM_TitleBarHeight, 23);
    const int frame = 4;
    switch (index) {
    case SM_CXSCREEN:
        return ScreenGeometry(false).width();
    case SM_CYSCREEN:
        return ScreenGeometry(false).height();
    case SM_CXFULLSCREEN:
        return ScreenGeometry(true).width();
    case SM_CYFULLSCREEN:
        // The height left under a caption: 1040 available pixels and a caption of 23 give 1017.
        // The width loses nothing.
        return ScreenGeometry(true).height() - caption;
    case SM_CXMAXTRACK:
    case SM_CXVIRTUALSCREEN:
        // The virtual geometry spans the whole desktop the primary screen belongs to: two
        // 1920-wide screens side by side give 3840, where SM_CXSCREEN gives 1920.
        return QGuiApplication::instance() && QGuiApplication::primaryScreen()
                   ? QGuiApplication::primaryScreen()->virtualGeometry().width()
                   : 1920;
    case SM_CYMAXTRACK:
    case SM_CYVIRTUALSCREEN:
        return QGuiApplication::instance() && QGuiApplication::primaryScreen()
                   ? QGuiApplication::primaryScreen()->virtualGeometry().height()
                   : 1080;
    case SM_CMONITORS:
        return QGuiApplication::instance() ? static_cast<int>(QGuiApplication::screens().size())
                                           : 1;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return scrollBar;
    case SM_CYCAPTION:
        return caption;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return caption - 2;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return frame;
    case SM_CXICON:
    case SM_CYICON:
        return StyleMetric(QStyle::PM_LargeIconSize, 32);
    case SM_CXSMICON:
    case SM_CYSMICON:
        return StyleMetric(QStyle::PM_SmallIconSize, 16);
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CYMENU: {
        const QFont font = QApplication::instance() ? QApplication::font() : QFont();
        // Text height plus 6 pixels of padding: a font 16 pixels high gives a 22-pixel menu row.
        return QFontMetrics(font).height() + 6;
    }
    case SM_CXMIN:
    case SM_CXMINTRACK:
        // Room for three caption-high squares, both frames and 40 pixels more: with a caption of
        // 23, 69 + 8 + 40 = 117.
        return 3 * caption + 2 * frame + 40;
    case SM_CYMIN:
    case SM_CYMINTRACK:
        // Only the caption and the two frames, with no client area: 23 + 8 = 31.
        return caption + 2 * frame;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        // Twice the drag distance of the style hints, so a distance of 10 gives 20.
        return QGuiApplication::instance() ? 2 * QGuiApplication::styleHints()->startDragDistance()
                                           : 4;
    default:
        return 0;
    }
}
