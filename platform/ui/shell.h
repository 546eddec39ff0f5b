// Opening an address with the desktop's handler for it (the shell verb "open").
// Only web pages and local files are opened: an address from a settings file must never
// start a program.
#pragma once

#include "platform/ui/window_types.h"

#include <functional>
#include <string>

// Answers of ShellExecute: values above 32 mean success.
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_NOASSOC = 31;

namespace ui {

// The step that hands an address to the desktop; tests replace it to see what would be
// opened. Answers whether the desktop took it.
using UrlOpener = std::function<bool(const std::string& url)>;

// Installs `opener` and returns the one it replaces; an empty opener restores the
// desktop's.
UrlOpener SetUrlOpener(UrlOpener opener);

// True for an absolute http, https or file address (the scheme in any letter case).
bool IsOpenableUrl(const std::string& url);

// Opens an openable address with the installed opener; false for any other text or when
// the opener fails.
bool OpenUrl(const std::string& url);

} // namespace ui

// The shell's "open" on an address. Another verb, or an address that is not http, https
// or file, answers SE_ERR_NOASSOC; a refusal by the desktop SE_ERR_ACCESSDENIED; success
// a value above 32. `parameters`, `directory` and `showCommand` are accepted and unused:
// addresses take no parameters, and the desktop decides how its handler shows.
HINSTANCE ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                       const char* directory, int showCommand);
