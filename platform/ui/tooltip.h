// The tooltip window ("tooltips_class32"): a small top-level window that shows a text
// without taking the focus. Tools registered with TTF_TRACK are shown and placed by
// the program (TTM_TRACKACTIVATE, TTM_TRACKPOSITION); a tool whose id is a control's
// window (TTF_IDISHWND) shows its text when the mouse rests on that control. Texts
// are UTF-8; the *W names mean the same messages.
#pragma once

#include "platform/ui/gdi.h"
#include "platform/ui/window_types.h"

#include <string>

inline constexpr const char* TOOLTIPS_CLASS = "tooltips_class32";

inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
inline constexpr DWORD TTS_NOPREFIX = 0x02;
inline constexpr DWORD TTS_NOANIMATE = 0x10;
inline constexpr DWORD TTS_NOFADE = 0x20;
inline constexpr DWORD TTS_BALLOON = 0x40;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;

inline constexpr UINT TTF_IDISHWND = 0x0001; // uId is a control's window
inline constexpr UINT TTF_CENTERTIP = 0x0002;
inline constexpr UINT TTF_RTLREADING = 0x0004;
inline constexpr UINT TTF_SUBCLASS = 0x0010;
inline constexpr UINT TTF_TRACK = 0x0020; // shown and placed by TTM_TRACK*
inline constexpr UINT TTF_ABSOLUTE = 0x0080;
inline constexpr UINT TTF_TRANSPARENT = 0x0100; // the mouse goes through the tip
inline constexpr UINT TTF_PARSELINKS = 0x1000;

// The text a tool shows (lpszText). LPSTR_TEXTCALLBACK is not supported: such a tool
// shows nothing.
struct TOOLINFO {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;    // the window that owns the tool
    UINT_PTR uId; // the tool's id, or its control's window with TTF_IDISHWND
    RECT rect;    // the tool's area in hwnd's client co-ordinates
    HINSTANCE hinst;
    char* lpszText;
    LPARAM lParam;
    void* lpReserved;
};
inline char* const LPSTR_TEXTCALLBACK = reinterpret_cast<char*>(-1);

// The messages the player's controls send. Tools are added once and keep their place.
inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;       // wParam TRUE/FALSE: hover tips on/off
inline constexpr UINT TTM_ADDTOOL = WM_USER + 4;        // lParam TOOLINFO*; answers TRUE
inline constexpr UINT TTM_UPDATETIPTEXT = WM_USER + 12; // lParam TOOLINFO* with the new text
inline constexpr UINT TTM_TRACKACTIVATE = WM_USER + 17; // wParam TRUE/FALSE, lParam TOOLINFO*
inline constexpr UINT TTM_TRACKPOSITION = WM_USER + 18; // lParam MAKELPARAM(x, y), screen
inline constexpr UINT TTM_SETTIPBKCOLOR = WM_USER + 19; // wParam COLORREF
inline constexpr UINT TTM_SETTIPTEXTCOLOR = WM_USER + 20;
// lParam pixels (-1: none); answers the previous
inline constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
inline constexpr UINT TTM_SETMARGIN = WM_USER + 26; // lParam RECT*: added to each side
inline constexpr UINT TTM_ADDTOOLW = TTM_ADDTOOL;
inline constexpr UINT TTM_UPDATETIPTEXTW = TTM_UPDATETIPTEXT;

namespace ui {

// What a tooltip window shows, for tests and diagnostics.
struct TooltipState {
    bool visible = false;
    RECT window{};    // screen co-ordinates
    std::string text; // of the tool that is showing (or was last shown)
    COLORREF background = 0;
    COLORREF textColor = 0;
    int maxWidth = -1;
    RECT margin{};
    int toolCount = 0;
    bool active = true; // TTM_ACTIVATE
};
// False for a handle that is not a tooltip window.
bool GetTooltipState(HWND tooltip, TooltipState* state);

} // namespace ui
