// Message boxes behind a replaceable handler: the GUI installs its dialog form,
// tests install a recorder that gives the answer, and without either the text goes
// to standard error.
#pragma once

#include <functional>
#include <string>

using HWND = struct HWND__*;

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace ui {

using MessageBoxHandler = std::function<int(HWND owner, const std::string& text,
                                            const std::string& caption, unsigned type)>;

// Installs `handler` and returns the one it replaces; an empty handler restores the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace ui

int MessageBox(HWND owner, const char* text, const char* caption, unsigned type);
