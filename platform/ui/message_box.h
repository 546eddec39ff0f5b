// Message boxes behind a replaceable handler: the GUI installs its dialog form,
// tests install a recorder that gives the answer, and without either the text goes
// to standard error.
#pragma once

#include <functional>
#include <string>

using HWND = struct HWND__*;

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace ui {

using MessageBoxHandler = std::function<int(HWND owner, const std::string& text,
                                            const std::string& caption, unsigned type)>;

// Installs `handler` and returns the one it replaces; an empty handler restores the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Installs the dialog form (a modal Qt message box with the caption, text, icon and
// buttons of `type`; from another thread it is shown on the GUI thread while the caller
// waits) and returns the handler it replaces. The Application installs it when no
// handler is installed yet.
MessageBoxHandler InstallDialogMessageBoxes();

} // namespace ui

int MessageBox(HWND owner, const char* text, const char* caption, unsigned type);
