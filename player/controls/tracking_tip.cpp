/*
 * Wraps the messages that drive one tracking tooltip, whose place and moment of showing are
 * decided by the code that owns it. CreateTrackingTip comes first and fills the TOOLINFO that
 * later show and hide calls pass again, because the tooltip finds its tool by the hwnd and uId in
 * it. The owner keeps that structure and the text it points to alive, and can use
 * MeasureInControlFont beforehand to see whether a tip is needed.
 */
#include "player/controls/tracking_tip.h"

#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

namespace controls {
namespace {

LPARAM ToolParam(TOOLINFO* info) {
    return reinterpret_cast<LPARAM>(info);
}

} // namespace

HWND CreateTrackingTip(HWND control, TOOLINFO* info) {
    const HWND tip = CreateWindowEx(
        WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, control, nullptr, nullptr, nullptr);
    *info = TOOLINFO{};
    info->cbSize = sizeof(TOOLINFO);
    // TTF_TRANSPARENT hands mouse messages on the tip to the control beneath, so the control still
    // sees moves while the tip covers it.
    info->uFlags = TTF_TRACK | TTF_TRANSPARENT;
    info->hwnd = control;
    info->uId = 0;
    if (!tip) {
        return nullptr;
    }
    SendMessage(tip, TTM_SETMAXTIPWIDTH, 0, 32767);
    SendMessage(tip, TTM_ADDTOOLW, 0, ToolParam(info));
    SendMessage(tip, TTM_SETTIPBKCOLOR, GetSysColor(COLOR_HIGHLIGHT), 0);
    SendMessage(tip, TTM_SETTIPTEXTCOLOR, GetSysColor(COLOR_HIGHLIGHTTEXT), 0);
    // The tip's text sits where the control draws it: no side margins, one pixel less
    // above and below.
    RECT margin{0, -1, 0, -1};
    SendMessage(tip, TTM_SETMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
    SendMessage(tip, WM_SETFONT, static_cast<WPARAM>(SendMessage(control, WM_GETFONT, 0, 0)),
                FALSE);
    return tip;
}

SIZE MeasureInControlFont(HWND control, const std::string& text) {
    SIZE size{0, 0};
    const HDC dc = GetDC(control);
    if (!dc) {
        return size;
    }
    const auto font = reinterpret_cast<HGDIOBJ>(SendMessage(control, WM_GETFONT, 0, 0));
    // A control that reports no font draws in the system font, which a fresh DC already holds, so
    // nothing is swapped then.
    const HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (previous) {
        SelectObject(dc, previous);
    }
    ReleaseDC(control, dc);
    return size;
}

void ShowTrackingTip(HWND tip, TOOLINFO* info, POINT at) {
    // Text and position go first, so the tip does not appear with the previous text or in the
    // previous place.
    SendMessage(tip, TTM_UPDATETIPTEXTW, 0, ToolParam(info));
    // MAKELPARAM keeps the low 16 bits of each value: x = -5 travels as 0xFFFB, which is -5 again
    // when read as signed.
    SendMessage(tip, TTM_TRACKPOSITION, 0,
                MAKELPARAM(static_cast<unsigned>(at.x), static_cast<unsigned>(at.y)));
    SendMessage(tip, TTM_TRACKACTIVATE, TRUE, ToolParam(info));
}

void HideTrackingTip(HWND tip, TOOLINFO* info) {
    SendMessage(tip, TTM_TRACKACTIVATE, FALSE, ToolParam(info));
}

bool PointInRect(const RECT& rect, POINT point) {
    // Right and bottom edges are outside: with left 0 and right 10, x = 9 is in and x = 10 is not.
    // An empty rectangle holds no point.
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

} // namespace controls
