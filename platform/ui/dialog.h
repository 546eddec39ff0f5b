// Dialogs from templates. A template is data: the dialog's size, style, caption and
// font in dialog units, and its controls (class, text, id, rectangle in dialog units,
// style). Creating a dialog makes a top-level window (class "#32770") in the
// template's size, its controls as child windows at the pixel rectangles converted
// with the dialog font's base units (x·baseX/4, y·baseY/8, see dialog_units.h), then
// sends WM_INITDIALOG. GUI thread only.
//
// A dialog's procedure is a window procedure; what it defaults (DefWindowProc) gets
// the dialog's standard handling: WM_CLOSE posts WM_COMMAND IDCANCEL; Esc sends
// WM_COMMAND IDCANCEL and Enter the default button's command (IDOK when none; a
// focused push button is clicked instead).
#pragma once

#include "platform/ui/dialog_units.h"
#include "platform/ui/window.h"
#include "platform/ui/window_types.h"

#include <string>
#include <vector>

using INT_PTR = intptr_t;

inline constexpr const char* WC_DIALOG = "#32770";

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// One control of a template, in the order of a resource script's CONTROL statement:
// text, id, class ("BUTTON", "STATIC", "COMBOBOX" ... see controls.h), style (WS_CHILD
// is implied; WS_VISIBLE is as given), then x, y, width and height in dialog units.
struct DialogItemTemplate {
    DialogItemTemplate(std::string itemText, int itemId, std::string itemClass, DWORD itemStyle,
                       int left, int top, int width, int height, DWORD itemExStyle = 0)
        : text(std::move(itemText)), id(itemId), className(std::move(itemClass)), style(itemStyle),
          x(left), y(top), cx(width), cy(height), exStyle(itemExStyle) {}

    std::string text;
    int id;
    std::string className;
    DWORD style;
    int x;
    int y;
    int cx;
    int cy;
    DWORD exStyle;
};

struct DialogTemplate {
    DWORD style = 0; // WS_* and DS_*; WS_VISIBLE shows a modeless dialog when created
    DWORD exStyle = 0;
    // Position (relative to the owner's client area, or the screen) and client size in
    // dialog units. DS_CENTER, or a position of (0, 0), centres the dialog on its owner
    // or on the screen.
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::string caption;
    // The dialog font; a face the system does not have ("MS Shell Dlg") means the
    // application's font in the given size (0: its size too).
    std::string fontFace;
    int fontPointSize = 0;
    std::vector<DialogItemTemplate> items;
};

namespace ui {

// The program's dialog templates by resource id (what CDialog(IDD) names).
void RegisterDialogResource(int id, DialogTemplate dialogTemplate);
// Null when the id is not registered.
const DialogTemplate* FindDialogResource(int id);

// The dialog base of a class that handles a dialog's messages (derive from it and
// override WindowProc or the virtual functions below).
class Dialog : public Window {
public:
    Dialog() = default;
    Dialog(const DialogTemplate* dialogTemplate, HWND owner)
        : m_template(dialogTemplate), m_owner(owner) {}
    // The registered template `resourceId` (see RegisterDialogResource).
    Dialog(int resourceId, HWND owner)
        : m_template(FindDialogResource(resourceId)), m_owner(owner) {}

    // Creates the dialog, runs it modally (its owner disabled) until EndDialog, then
    // destroys it. Answers EndDialog's result; -1 when it could not be created, or was
    // destroyed without EndDialog.
    INT_PTR DoModal();
    // Creates it modeless; it shows when the template has WS_VISIBLE.
    bool Create(HWND owner = nullptr);
    // Ends the modal run with `result` (or hides a modeless dialog).
    void EndDialog(int result);

    const DialogTemplate* Template() const { return m_template; }

protected:
    // WM_INITDIALOG; TRUE gives the focus to the first control that takes it.
    virtual BOOL OnInitDialog() { return TRUE; }
    // WM_COMMAND IDOK and IDCANCEL: end the dialog with that result.
    virtual void OnOK() { EndDialog(1); }
    virtual void OnCancel() { EndDialog(2); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    const DialogTemplate* m_template = nullptr;
    HWND m_owner = nullptr;
};

// The base units a dialog's controls were laid out with (the application's when hwnd
// is not a dialog).
DialogBaseUnits GetDialogBaseUnitsOf(HWND dialog);

} // namespace ui

// Creates a modeless dialog; `procedure` gets WM_INITDIALOG with lParam = `param`
// (and, as for every window, WM_CREATE and the first WM_SIZE before its controls
// exist). Null when a control's class is unknown or a handle is bad.
HWND CreateDialogIndirectParam(const DialogTemplate& dialogTemplate, HWND owner,
                               ui::WindowProcedure procedure, LPARAM param);
// Creates the dialog and runs it modally; answers EndDialog's result (-1: not created).
INT_PTR DialogBoxIndirectParam(const DialogTemplate& dialogTemplate, HWND owner,
                               ui::WindowProcedure procedure, LPARAM param);
// Ends a dialog's modal run with `result` and hides it; a modal dialog is destroyed
// by the function that runs it. FALSE when hwnd is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
// Converts a rectangle in the dialog's units to pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);
