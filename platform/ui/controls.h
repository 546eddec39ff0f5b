// The standard controls as window classes: "BUTTON", "STATIC", "EDIT", "COMBOBOX",
// "LISTBOX" and "msctls_trackbar32". Create them by class name (CreateWindowEx or a
// dialog template), drive them with their messages, and hear from them through
// WM_COMMAND / WM_HSCROLL / WM_VSCROLL sent to the parent. Texts are UTF-8.
//
// A control's messages are handled by its class as DefWindowProc's first step, so a
// procedure that subclasses a control keeps the control working by defaulting what it
// does not handle. Notifications report only what the user did (a click, a choice in
// the list, dragging the thumb), never what a message set; only an edit field's
// EN_CHANGE follows every change of its text, as the classic one does.
#pragma once

#include "platform/ui/gdi.h"
#include "platform/ui/window_types.h"

#include <string>

inline constexpr const char* WC_BUTTON = "BUTTON";
inline constexpr const char* WC_STATIC = "STATIC";
inline constexpr const char* WC_EDIT = "EDIT";
inline constexpr const char* WC_COMBOBOX = "COMBOBOX";
inline constexpr const char* WC_LISTBOX = "LISTBOX";
inline constexpr const char* TRACKBAR_CLASS = "msctls_trackbar32";
inline constexpr const char* PROGRESS_CLASS = "msctls_progress32";
// The drop-down list window of a combo box (see GetComboBoxInfo); answers the LB_*
// queries (count, text, item rectangle, item from point, selection).
inline constexpr const char* WC_COMBOLBOX = "ComboLBox";

// ---- Button -------------------------------------------------------------------------
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD BS_ICON = 0x0040;   // shows its image (BM_SETIMAGE), not its text
inline constexpr DWORD BS_BITMAP = 0x0080; // likewise
inline constexpr DWORD BS_LEFT = 0x0100;
inline constexpr DWORD BS_RIGHT = 0x0200;
inline constexpr DWORD BS_CENTER = 0x0300;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr DWORD BS_FLAT = 0x8000;

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1; // wParam BST_*
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;    // as if the user clicked
inline constexpr UINT BM_GETIMAGE = 0x00F6; // wParam IMAGE_ICON / IMAGE_BITMAP
inline constexpr UINT BM_SETIMAGE = 0x00F7; // wParam kind, lParam handle; answers the previous
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr WPARAM BST_INDETERMINATE = 2;
inline constexpr WPARAM BST_PUSHED = 4;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD BN_DOUBLECLICKED = 5;

// ---- Static -------------------------------------------------------------------------
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_BLACKRECT = 0x0004;
inline constexpr DWORD SS_GRAYRECT = 0x0005;
inline constexpr DWORD SS_WHITERECT = 0x0006;
inline constexpr DWORD SS_BLACKFRAME = 0x0007;
inline constexpr DWORD SS_GRAYFRAME = 0x0008;
inline constexpr DWORD SS_WHITEFRAME = 0x0009;
inline constexpr DWORD SS_SIMPLE = 0x000B;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
inline constexpr DWORD SS_OWNERDRAW = 0x000D;
inline constexpr DWORD SS_BITMAP = 0x000E;
inline constexpr DWORD SS_ETCHEDFRAME = 0x0012;
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_NOPREFIX = 0x0080; // '&' is shown, not a mnemonic
inline constexpr DWORD SS_NOTIFY = 0x0100;   // clicks send STN_CLICKED
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;
inline constexpr DWORD SS_SUNKEN = 0x1000;
inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr WORD STN_CLICKED = 0;
inline constexpr WORD STN_DBLCLK = 1;

// ---- Edit ---------------------------------------------------------------------------
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr WORD EN_CHANGE = 0x0300;

// ---- Combo box ----------------------------------------------------------------------
inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD CBS_HASSTRINGS = 0x0200;
inline constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;

inline constexpr UINT CB_ADDSTRING = 0x0143;    // lParam text; answers the index
inline constexpr UINT CB_DELETESTRING = 0x0144; // wParam index; answers the count left
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
// wParam index, lParam a buffer of at least CB_GETLBTEXTLEN + 1 bytes; answers the
// length copied (without the terminating zero).
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A; // wParam index (-1: at the end)
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SELECTSTRING = 0x014D;
inline constexpr UINT CB_SETCURSEL = 0x014E; // -1 or out of range: no selection, CB_ERR
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_GETITEMHEIGHT = 0x0154;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158; // wParam start (-1: from the top)
inline constexpr UINT CB_GETCOMBOBOXINFO = 0x0164;
inline constexpr LRESULT CB_OKAY = 0;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_DBLCLK = 2;
inline constexpr WORD CBN_SETFOCUS = 3;
inline constexpr WORD CBN_KILLFOCUS = 4;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD CBN_DROPDOWN = 7; // before the list opens
inline constexpr WORD CBN_CLOSEUP = 8;  // after it closed

// The combo box sends this to itself, wParam a device context of the list and lParam
// the list's window, each time before its drop-down list opens (a class that takes
// the list over subclasses it then).
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT CTLCOLOR_LISTBOX = 2;

struct COMBOBOXINFO {
    DWORD cbSize;
    RECT rcItem;   // the selection field, client co-ordinates
    RECT rcButton; // the drop-down button, client co-ordinates
    DWORD stateButton;
    HWND hwndCombo;
    HWND hwndItem; // the edit field; null for a drop-down list
    HWND hwndList; // the drop-down list (class WC_COMBOLBOX)
};
BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info);

// ---- List box -----------------------------------------------------------------------
inline constexpr DWORD LBS_NOTIFY = 0x0001; // LBN_* notifications
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_STANDARD = 0x00A00003;

inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189; // buffer of at least LB_GETTEXTLEN + 1 bytes
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMRECT = 0x0198; // wParam index, lParam RECT*, client co-ordinates
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
// lParam the point (client co-ordinates); answers the nearest item in the low word and
// 1 in the high word when the point is on no item (outside the client area, or in the
// empty part below the last item), else 0.
inline constexpr UINT LB_ITEMFROMPOINT = 0x01A9;
inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;

// ---- Trackbar -----------------------------------------------------------------------
inline constexpr DWORD TBS_AUTOTICKS = 0x0001;
inline constexpr DWORD TBS_VERT = 0x0002;
inline constexpr DWORD TBS_HORZ = 0x0000;
inline constexpr DWORD TBS_TOP = 0x0004;
inline constexpr DWORD TBS_BOTH = 0x0008;
inline constexpr DWORD TBS_NOTICKS = 0x0010;
inline constexpr DWORD TBS_ENABLESELRANGE = 0x0020;
inline constexpr DWORD TBS_FIXEDLENGTH = 0x0040;
inline constexpr DWORD TBS_NOTHUMB = 0x0080;
// Ours: a left click beside the thumb moves it to the click and reports it as a drag
// there (TB_THUMBTRACK, then TB_THUMBPOSITION and TB_ENDTRACK on release), as the
// seek bar of a media player does; without it a click pages, as the classic one does.
inline constexpr DWORD TBS_CLICKTOPOSITION = 0x4000;

inline constexpr UINT TBM_GETPOS = WM_USER;
inline constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
inline constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
inline constexpr UINT TBM_SETPOS = WM_USER + 5;      // wParam redraw, lParam position
inline constexpr UINT TBM_SETRANGE = WM_USER + 6;    // wParam redraw, lParam MAKELPARAM(min, max)
inline constexpr UINT TBM_SETRANGEMIN = WM_USER + 7; // wParam redraw, lParam min
inline constexpr UINT TBM_SETRANGEMAX = WM_USER + 8; // wParam redraw, lParam max
inline constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
inline constexpr UINT TBM_SETPAGESIZE = WM_USER + 21; // answers the previous size
inline constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
inline constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
inline constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
// WM_HSCROLL (WM_VSCROLL for TBS_VERT) to the parent: LOWORD(wParam) the code,
// HIWORD(wParam) the position for TB_THUMBTRACK / TB_THUMBPOSITION, lParam the
// trackbar's window. Every move by the user ends with TB_ENDTRACK.
inline constexpr WORD TB_LINEUP = 0;
inline constexpr WORD TB_LINEDOWN = 1;
inline constexpr WORD TB_PAGEUP = 2;
inline constexpr WORD TB_PAGEDOWN = 3;
inline constexpr WORD TB_THUMBPOSITION = 4;
inline constexpr WORD TB_THUMBTRACK = 5;
inline constexpr WORD TB_TOP = 6;
inline constexpr WORD TB_BOTTOM = 7;
inline constexpr WORD TB_ENDTRACK = 8;

// ---- Progress bar -------------------------------------------------------------------
inline constexpr UINT PBM_SETPOS = WM_USER + 2;     // wParam position; answers the old one
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6; // wParam min, lParam max
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;   // wParam TRUE: min, FALSE: max
inline constexpr UINT PBM_GETPOS = WM_USER + 8;

// ---- Operations on a dialog's controls by id ----------------------------------------
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
// Copies at most maxCount - 1 bytes and a terminating zero; answers the bytes copied.
UINT GetDlgItemText(HWND dialog, int id, char* buffer, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// *translated (when given) says whether the text was a whole number.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// 0 when there is no control of that id.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// The window that has the keyboard focus (a control, or the window itself), null when
// none of ours has it; SetFocus answers the previous one.
HWND GetFocus();
HWND SetFocus(HWND hwnd);
// The mouse cursor on the screen.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

namespace ui {
// Text of a combo box's / list box's item; empty for an index out of range.
std::string GetComboBoxItemText(HWND combo, int index);
std::string GetListBoxItemText(HWND list, int index);
} // namespace ui
