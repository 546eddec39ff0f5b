/*
 * Lets an object stand in for a window's procedure. Create and Attach install a lambda that calls
 * Route, Route calls the virtual WindowProc, and Default passes a message on to the procedure
 * saved in m_previous. The lambda captures `this`, so Detach or WM_NCDESTROY must cut the link
 * before the object goes.
 */
#include "platform/ui/window.h"

namespace ui {

Window::~Window() {
    const HWND hwnd = m_hWnd;
    const bool created = m_created;
    // Detaching clears the members, hence the copies above, and keeps WM_DESTROY from reaching an
    // object whose derived part is already gone.
    Detach();
    if (created && hwnd) {
        DestroyWindow(hwnd);
    }
}

bool Window::Create(WindowSpec spec) {
    if (m_hWnd) {
        return false;
    }
    spec.procedure = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return Route(hwnd, message, wParam, lParam);
    };
    // Nothing is replaced here, so Default ends in DefWindowProc for a created window.
    m_previous = {};
    const HWND hwnd = CreateWindowFrom(spec);
    if (!hwnd) {
        m_hWnd = nullptr;
        return false;
    }
    m_hWnd = hwnd;
    m_created = true;
    return true;
}

BOOL Window::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd))
        return FALSE;
    PreSubclassWindow();
    return TRUE;
}

BOOL Window::SubclassDlgItem(int id, HWND parent) {
    return SubclassWindow(GetDlgItem(parent, id));
}

bool Window::Attach(HWND hwnd) {
    if (m_hWnd || !IsWindow(hwnd)) {
        return false;
    }
    m_hWnd = hwnd;
    m_created = false;
    m_previous = SetWindowProcedure(
        hwnd, [this](HWND h, UINT message, WPARAM w, LPARAM l) { return Route(h, message, w, l); });
    return true;
}

HWND Window::Detach() {
    const HWND hwnd = m_hWnd;
    if (hwnd) {
        SetWindowProcedure(hwnd, std::move(m_previous));
    }
    m_hWnd = nullptr;
    m_created = false;
    m_previous = {};
    return hwnd;
}

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProc(m_previous, m_hWnd, message, wParam, lParam);
}

LRESULT Window::Route(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) {
        m_hWnd = hwnd; // messages of creation come before CreateWindowFrom returns
    }
    const LRESULT result = WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        m_hWnd = nullptr;
        m_created = false;
        m_previous = {};
        PostNcDestroy(); // may delete this
    }
    // The result is a local, so returning it touches no member.
    return result;
}

} // namespace ui
