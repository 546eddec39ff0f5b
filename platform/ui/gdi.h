// Drawing objects the window code handles by handle: fonts, icons and bitmaps, device
// contexts for measuring text, system colours and metrics. GUI thread only.
//
// Icons and bitmaps are made from image data (PNG and whatever else the toolkit
// reads) or from 32-bit pixels; a program's own images are registered by resource id
// and looked up with LoadIcon / LoadBitmap / LoadImage.
#pragma once

#include "platform/ui/window_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using HGDIOBJ = void*;
using HDC = struct HDC__*;
using HFONT = struct HFONT__*;
using HBITMAP = struct HBITMAP__*;
using HICON = struct HICON__*;
using HBRUSH = struct HBRUSH__*;
using HANDLE = void*;
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

// Resource names: a number given as a name, as the resource functions take it.
inline const char* MAKEINTRESOURCE(int id) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(const char* name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

// Messages about a window's font and icon; every window answers them.
inline constexpr UINT WM_SETFONT = 0x0030; // wParam HFONT, LOWORD(lParam) redraw
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_SETICON = 0x0080; // wParam ICON_BIG/ICON_SMALL, lParam HICON
inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// Image kinds of LoadImage, BM_SETIMAGE and STM_SETIMAGE.
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_SHARED = 0x8000;

namespace ui {

// The images of the program's resources. Registering an id again replaces its image
// (handles already loaded keep the old one). `encoded` is image file data (PNG ...);
// `argb` holds width * height pixels 0xAARRGGBB, rows from the top. False when the
// data does not decode or the sizes do not match.
bool RegisterIconResource(int id, const std::vector<unsigned char>& encoded);
bool RegisterIconResource(int id, int width, int height, const std::vector<uint32_t>& argb);
bool RegisterBitmapResource(int id, const std::vector<unsigned char>& encoded);
bool RegisterBitmapResource(int id, int width, int height, const std::vector<uint32_t>& argb);

// Size of an icon's or a bitmap's image; {0, 0} for a handle that is neither.
SIZE ImageSize(HGDIOBJ image);

// Width and height in pixels of `text` (UTF-8) in the font `window` uses.
SIZE MeasureText(HWND window, const std::string& text);

} // namespace ui

// Icons from data; null when it does not decode (or sizes do not match).
HICON CreateIconFromImageData(const void* data, size_t size);
HICON CreateIconFromPixels(int width, int height, const uint32_t* argb);
// A registered icon resource, shared: every call answers the same handle and
// DestroyIcon leaves it alone. Null for an unknown id or a name that is not an id.
HICON LoadIcon(HINSTANCE instance, const char* name);
// A new bitmap of a registered bitmap resource; the caller deletes it (DeleteObject).
HBITMAP LoadBitmap(HINSTANCE instance, const char* name);
// IMAGE_ICON or IMAGE_BITMAP; cx/cy non-zero scale the image; LR_SHARED answers the
// shared handle (icons only).
HANDLE LoadImage(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyIcon(HICON icon);
// Deletes a font or a bitmap; stock objects stay. FALSE for anything else.
BOOL DeleteObject(HGDIOBJ object);

// A device context for measuring text in a window's font (null window: the screen,
// the application's font). Drawing through it is not supported.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// Selects a font into the context and answers the previous one; null for other objects.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Width and height of `length` bytes of UTF-8 text in the context's font.
BOOL GetTextExtentPoint32(HDC dc, const char* text, int length, SIZE* size);
// The player's code names the wide form; text is UTF-8 all the same.
inline BOOL GetTextExtentPoint32W(HDC dc, const char* text, int length, SIZE* size) {
    return GetTextExtentPoint32(dc, text, length, size);
}

// System colours, from the toolkit's palette.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHILIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
inline constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
inline constexpr int COLOR_MENUHILIGHT = 29;
inline constexpr int COLOR_MENUBAR = 30;
// 0 (black) for an unknown index.
COLORREF GetSysColor(int index);

// System metrics, in pixels.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CXFIXEDFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYFIXEDFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_CXMIN = 28;
inline constexpr int SM_CYMIN = 29;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CXSIZEFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CYSIZEFRAME = 33;
inline constexpr int SM_CXMINTRACK = 34;
inline constexpr int SM_CYMINTRACK = 35;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CXMAXTRACK = 59;
inline constexpr int SM_CYMAXTRACK = 60;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;
// 0 for an unknown index.
int GetSystemMetrics(int index);
