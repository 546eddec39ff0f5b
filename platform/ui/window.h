// Windows by handle: creation inside a parent, the window procedure that receives a
// window's messages, geometry, visibility, text, posted and sent messages, timers.
//
// Threads: PostMessage, SendMessage and IsWindow may be called from any thread; every
// other function here belongs to the GUI thread (the one that made the Application)
// and fails (FALSE, null, 0) when called from another.
#pragma once

#include "platform/ui/window_types.h"

#include <functional>
#include <string>

namespace ui {

// Receives every message of one window. Default processing is DefWindowProc (or the
// procedure that was replaced, see Window::Default).
using WindowProcedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Class name of the plain window; an empty class name means the same.
inline constexpr const char* kPlainWindowClass = "QuenloWindow";

struct WindowSpec {
    std::string className; // registered window class; empty: a plain window
    std::string text;      // caption of a top-level window, a control's text
    DWORD style = 0;       // WS_*; WS_CHILD with a parent makes a child window
    DWORD exStyle = 0;     // WS_EX_*
    // The whole window: parent's client co-ordinates for a child, the screen's for a
    // top-level window; CW_USEDEFAULT lets the system choose.
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
    HWND parent = nullptr;     // parent of a child, owner of a top-level window
    int id = 0;                // control id of a child window
    WindowProcedure procedure; // empty: DefWindowProc
};

// Creates the window; WM_GETMINMAXINFO (top-level), WM_CREATE (lParam points to the
// spec; -1 from it refuses the window), WM_SIZE and WM_MOVE reach `procedure` before
// this returns, then WS_VISIBLE shows it. Null when the class is unknown, the
// parent of a child is not a window, or not on the GUI thread.
HWND CreateWindowFrom(const WindowSpec& spec);

// Installs the procedure of `hwnd` and returns the one it replaces (empty when the
// window had DefWindowProc, or is not a window). A top-level window is asked for its
// WM_GETMINMAXINFO again.
WindowProcedure SetWindowProcedure(HWND hwnd, WindowProcedure procedure);

// The base of a class that handles a window's messages (a dialog derives from it).
// It subclasses a window: WindowProc gets every message and Default() hands a message
// to the procedure it replaced. After WM_NCDESTROY the object holds no window.
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys a window this object created; detaches from one it only attached to.
    virtual ~Window();

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Creates a window (spec.procedure is ignored) and routes its messages here,
    // WM_CREATE included.
    bool Create(WindowSpec spec);
    // Routes the messages of an existing window here.
    bool Attach(HWND hwnd);
    // Restores the replaced procedure and forgets the window.
    HWND Detach();
    // Attach, then PreSubclassWindow: how a control class takes over a dialog's control.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(int id, HWND parent);
    HWND UnsubclassWindow() { return Detach(); }

protected:
    // Called once a window is subclassed; a control class sets itself up here.
    virtual void PreSubclassWindow() {}
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after WM_NCDESTROY, once the window is gone.
    virtual void PostNcDestroy() {}

private:
    LRESULT Route(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    bool m_created = false;
    WindowProcedure m_previous;
};

// Runs a nested event loop until EndModalLoop(hwnd, ...) or until hwnd is destroyed;
// answers the result given to EndModalLoop, or `destroyedResult`.
int RunModalLoop(HWND hwnd, int destroyedResult = -1);
// Ends the innermost modal loop running for hwnd; FALSE when none runs.
BOOL EndModalLoop(HWND hwnd, int result);

// The whole text of a window (GetWindowText without a buffer limit).
std::string GetWindowTextString(HWND hwnd);

// WM_KEYDOWN and WM_KEYUP meant for `window` or any window inside it (not for other
// top-level windows it owns) are handed to `filter` before the focused control sees
// them, as a message loop's pre-translation step hands them to its window; the MSG
// names the focused window. When the filter answers true the key is taken: the
// control never gets it. An empty filter removes it. FALSE for a handle that is not a
// window.
BOOL SetKeyFilter(HWND window, std::function<bool(const MSG&)> filter);

} // namespace ui

// Win32-style creation. className as registered ("" or null: a plain window); for a
// child window `menu` carries the control id.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int width, int height, HWND parent, HMENU menu,
                    HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(const ui::WindowProcedure& procedure, HWND hwnd, UINT message, WPARAM wParam,
                       LPARAM lParam);

// Queues the message to the GUI thread; it is delivered in posting order (per posting
// thread) unless the window is destroyed first, when it is dropped. FALSE for a
// handle that is not a window.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure and answers its result. From another thread it waits
// until the GUI thread has handled it (0 when the window goes away first): never
// call it from a thread the GUI thread may be waiting for.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetParent(HWND hwnd);
// Answers the previous parent; null parent makes the window top-level.
HWND SetParent(HWND hwnd, HWND newParent);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);

// Answers whether the window was visible (had WS_VISIBLE) before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// Answers whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Position and size of the whole window: parent's client co-ordinates for a child
// window, screen co-ordinates for a top-level one.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Client area: left and top are 0.
BOOL GetClientRect(HWND hwnd, RECT* rect);
// Whole window in screen co-ordinates.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);
// Converts points from the client co-ordinates of `from` to those of `to` (null: the
// screen); answers 0 when a handle is not a window.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);

BOOL SetWindowText(HWND hwnd, const char* text);
// Copies at most maxCount - 1 bytes and a terminating zero; answers the bytes copied.
int GetWindowText(HWND hwnd, char* buffer, int maxCount);
int GetWindowTextLength(HWND hwnd);

LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
// Answers the previous value. GWL_STYLE keeps WS_VISIBLE and WS_DISABLED as they are
// (ShowWindow and EnableWindow change those); WS_EX_ACCEPTFILES turns file drops on/off.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);

// Schedules a repaint of the rectangle (null: the whole client area).
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);

// Starts timer `id` of the window, or restarts it with the new period when it runs;
// WM_TIMER arrives with wParam = id on the GUI thread (or, given a timer procedure,
// that procedure is called instead). Periods below 10 ms are 10 ms. Answers a non-zero
// value on success (id 0 gives 1), 0 for a handle that is not a window.
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
