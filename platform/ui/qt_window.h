// For platform code only (never the player's): the Qt widget behind a window handle,
// and the handle of a widget. Lets the video renderer and the dialog template build
// their Qt widgets into windows given by handle. GUI thread only.
#pragma once

#include "platform/ui/dialog_units.h"
#include "platform/ui/window.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <string>

namespace ui {

// The widget of a window, null for a handle that is not a window.
QWidget* WidgetFromHwnd(HWND hwnd);
// The window handle of a widget made by CreateWindowFrom or AdoptWidget, else null.
HWND HwndFromWidget(const QWidget* widget);

// Makes a window of a widget built elsewhere (for example a renderer's own widget,
// already a child of the owner's widget). The handle's parent is the nearest ancestor
// widget that is a window. The window lives until DestroyWindow (which deletes the
// widget) or until the widget is deleted (which destroys the window).
HWND AdoptWidget(QWidget* widget, WindowProcedure procedure = {}, int id = 0);

// A window class: how its widget is made and where its text lives. Controls of a
// dialog template register their classes ("BUTTON", "STATIC" ...) here.
struct WindowClass {
    // Makes the widget; `parent` is the parent's widget, or the owner's for an owned
    // top-level window, or null. The framework then sets a top-level widget's window
    // flags, hides it, and applies the WindowSpec's geometry, enabled state and text.
    std::function<QWidget*(QWidget* parent, const WindowSpec& spec)> create;
    // Text of the control; empty: the window keeps its text itself.
    std::function<void(QWidget*, const std::string&)> setText;
    std::function<std::string(const QWidget*)> getText;
    // Called once the window has its handle, before WM_CREATE (a control that makes
    // windows of its own parts registers them here).
    std::function<void(HWND, const WindowSpec&)> created;
    // The class's own handling of a message (a control's BM_*, CB_* ...). DefWindowProc
    // asks it first, so a procedure that defaults a message reaches the class; true
    // with *result set when it handled the message.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handleMessage;
};
// Registers or replaces a class; names compare without regard to case.
void RegisterWindowClass(const std::string& name, WindowClass windowClass);

// Makes a window of a widget that belongs to another window's widget (the drop-down
// list of a combo box): a window of class `windowClass` below `parent` whose widget is
// never deleted by DestroyWindow; it goes with its owner widget, which destroys the
// window if it still exists.
HWND AdoptPart(QWidget* widget, HWND parent, DWORD style, WindowClass windowClass);

// Base units of a font, as dialog_units.h describes them.
DialogBaseUnits DialogBaseUnitsOf(const QFont& font);

} // namespace ui
