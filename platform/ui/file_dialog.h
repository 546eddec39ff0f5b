// The open-file and save-file dialogs. Filters come in the classic forms: pairs of a description
// and its patterns ("Recordings (*.qvr;*.asf)|*.qvr;*.asf|All files|*.*|"), separated
// by '|' (as the framework's file dialog takes them) or by NUL characters ending
// with a double NUL (as GetOpenFileName takes them). Paths are UTF-8. GUI thread only.
#pragma once

#include "platform/ui/window_types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_LONGNAMES = 0x00200000;

// CommDlgExtendedError codes.
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;

struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    const char* lpstrFilter; // NUL-separated pairs ending with a double NUL, or '|' pairs
    char* lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based; the chosen filter on return
    // In: the initial file name (or empty). Out: one full path, or with
    // OFN_ALLOWMULTISELECT and several files the folder, then each name, each ending
    // with a NUL, and a final NUL.
    char* lpstrFile;
    DWORD nMaxFile; // size of lpstrFile in bytes
    char* lpstrFileTitle;
    DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;    // where the (first) file name starts in lpstrFile
    WORD nFileExtension; // where the first name's extension starts
    const char* lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    const char* lpTemplateName;
};
using OPENFILENAMEW = OPENFILENAME;

namespace ui {

struct FileFilter {
    std::string description;           // "Recordings (*.qvr;*.asf)"
    std::vector<std::string> patterns; // "*.qvr", "*.asf"
};
// Parses either form; pairs without patterns are skipped.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);
// The same for a NUL-separated filter that ends with a double NUL (null: none).
std::vector<FileFilter> ParseFileFilterList(const char* filter);

struct OpenFileRequest {
    HWND owner = nullptr;
    std::string title;
    std::vector<FileFilter> filters;
    int filterIndex = 0; // 0-based
    std::string initialFolder;
    std::string initialName;
    DWORD flags = 0;
};

// The files chosen, in the dialog's order (full paths); nothing when cancelled.
using OpenFileHandler =
    std::function<std::optional<std::vector<std::string>>(const OpenFileRequest&)>;
// Installs `handler` (tests: answers without showing a dialog) and returns the one it
// replaces; empty restores the toolkit's dialog.
OpenFileHandler SetOpenFileHandler(OpenFileHandler handler);

// Asks through the installed handler (or the toolkit's dialog).
std::optional<std::vector<std::string>> AskOpenFiles(const OpenFileRequest& request);

struct SaveFileRequest : OpenFileRequest {
    std::string defaultExtension; // without the dot; added to a name typed without one
};

// The path chosen (full path, as typed: the default extension is added afterwards);
// nothing when cancelled.
using SaveFileHandler = std::function<std::optional<std::string>(const SaveFileRequest&)>;
// Installs `handler` (tests) and returns the one it replaces; empty restores the
// toolkit's dialog.
SaveFileHandler SetSaveFileHandler(SaveFileHandler handler);

// Asks through the installed handler (or the toolkit's dialog); the default extension is
// added when the chosen name has none.
std::optional<std::string> AskSaveFile(const SaveFileRequest& request);

} // namespace ui

// FALSE when cancelled or when the names do not fit lpstrFile (CommDlgExtendedError
// then answers FNERR_BUFFERTOOSMALL, and the first two bytes of lpstrFile hold the
// size needed, as the classic dialog gives it).
BOOL GetOpenFileName(OPENFILENAME* request);
inline BOOL GetOpenFileNameW(OPENFILENAME* request) {
    return GetOpenFileName(request);
}
// The save-file dialog: lpstrFile gives the initial name and receives the full path
// chosen, with lpstrDefExt added when the name typed has no extension; nFileOffset and
// nFileExtension are set as for GetOpenFileName. An existing file is confirmed before it
// is chosen only with OFN_OVERWRITEPROMPT. FALSE when cancelled or when the path does not
// fit (FNERR_BUFFERTOOSMALL as above).
BOOL GetSaveFileName(OPENFILENAME* request);
DWORD CommDlgExtendedError();
