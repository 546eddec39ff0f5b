// The open-file and save-file dialogs: classic filters and result buffers over
// QFileDialog, behind replaceable handlers.
#include "platform/ui/file_dialog.h"

#include "platform/ui/qt_window.h"
#include "platform/ui/url_paths.h"

#include <QFileDialog>
#include <QFileInfo>

#include <cstring>

namespace ui {
namespace {

// Takes a dialog call through three steps: an OPENFILENAME is read into a request, the request is
// answered by an installed handler or by a modal QFileDialog, and the answer is packed back into
// the caller's buffer. AskOpenFiles and AskSaveFile are the middle step and can be called on their
// own; they don't touch the error code. The handlers and the last error are shared by all calls
// and have no lock. GetOpenFileName and GetSaveFileName clear the error on entry, so
// CommDlgExtendedError has to be read before the next dialog call.
OpenFileHandler g_handler;
SaveFileHandler g_saveHandler;
// Stays 0 when the user cancels, which is how a caller tells a cancelled dialog from a failed one
// after FALSE.
DWORD g_lastError = 0;

// Cuts at semicolons, trims spaces and drops empty pieces: "*.qvr; *.asf;" gives "*.qvr" and
// "*.asf".
std::vector<std::string> SplitPatterns(const std::string& text) {
    std::vector<std::string> patterns;
    size_t start = 0;
    // start may equal the size after a trailing ';'. find then answers npos and substr an empty
    // piece, which is dropped before the loop ends.
    while (start <= text.size()) {
        const size_t end = text.find(';', start);
        std::string pattern =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!pattern.empty() && pattern.front() == ' ') {
            pattern.erase(pattern.begin());
        }
        while (!pattern.empty() && pattern.back() == ' ') {
            pattern.pop_back();
        }
        if (!pattern.empty()) {
            patterns.push_back(pattern);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return patterns;
}

// Reads the parts two by two as description and patterns. An odd last part has no partner and is
// ignored, which also absorbs the empty part a double NUL leaves behind.
std::vector<FileFilter> FromParts(const std::vector<std::string>& parts) {
    std::vector<FileFilter> filters;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter filter{parts[i], SplitPatterns(parts[i + 1])};
        if (!filter.patterns.empty()) {
            filters.push_back(std::move(filter));
        }
    }
    return filters;
}

// "Recordings (*.qvr;*.asf)" with patterns *.qvr, *.asf -> "Recordings (*.qvr *.QVR *.asf
// *.ASF)": the toolkit reads the patterns from the parentheses, separated by spaces.
// Upper-case forms are added because file systems here tell case apart and recorders
// write upper-case names.
QString QtFilter(const FileFilter& filter) {
    QString description = QString::fromStdString(filter.description).trimmed();
    // Removes the description's own pattern list so that it isn't shown twice next to the one
    // appended below. With open at 0 the parenthesis is the whole text, and it is kept rather than
    // leaving nothing.
    if (description.endsWith(QLatin1Char(')'))) {
        const auto open = description.lastIndexOf(QLatin1Char('('));
        if (open > 0) {
            description = description.left(open).trimmed();
        }
    }
    QStringList patterns;
    for (const std::string& pattern : filter.patterns) {
        const QString value = QString::fromStdString(pattern);
        patterns << value;
        // A pattern without lower-case letters, such as "*.001", equals its upper-case form and is
        // listed once.
        if (value.toUpper() != value && value != QLatin1String("*.*") &&
            value != QLatin1String("*")) {
            patterns << value.toUpper();
        }
    }
    // A filter without a description shows its patterns instead: "*.asf" alone becomes "*.asf
    // *.ASF (*.asf *.ASF)".
    if (description.isEmpty()) {
        description = patterns.join(QLatin1Char(' '));
    }
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Serves both dialogs, since a save request derives from the open request. Without filters the
// dialog keeps the toolkit's default.
void SetNameFilters(QFileDialog& dialog, const OpenFileRequest& request) {
    QStringList filters;
    for (const FileFilter& filter : request.filters) {
        filters << QtFilter(filter);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // selectNameFilter matches by text, so it gets the very string installed above and has to
        // run after setNameFilters. An index out of range leaves the toolkit's choice.
        if (request.filterIndex >= 0 && request.filterIndex < filters.size()) {
            dialog.selectNameFilter(filters[request.filterIndex]);
        }
    }
}

std::optional<std::vector<std::string>> AskToolkit(const OpenFileRequest& request) {
    QFileDialog dialog(WidgetFromHwnd(request.owner),
                       request.title.empty() ? QStringLiteral("Open")
                                             : QString::fromStdString(request.title),
                       QString::fromStdString(request.initialFolder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Both modes accept existing files only; the flag decides just how many may be picked.
    dialog.setFileMode((request.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                              : QFileDialog::ExistingFile);
    SetNameFilters(dialog, request);
    if (!request.initialName.empty()) {
        dialog.selectFile(QString::fromStdString(request.initialName));
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // As URLs: a dialog of the desktop's gives the bytes of a name that is not UTF-8.
    std::vector<std::string> paths;
    for (const QUrl& url : dialog.selectedUrls()) {
        std::string path = detail::LocalPathBytes(url);
        // When no local path comes back, the URL's text stands in, so the list keeps one entry for
        // each file selected.
        paths.push_back(path.empty() ? url.toString().toStdString() : std::move(path));
    }
    return paths;
}

std::optional<std::string> AskToolkitSave(const SaveFileRequest& request) {
    QFileDialog dialog(WidgetFromHwnd(request.owner),
                       request.title.empty() ? QStringLiteral("Save As")
                                             : QString::fromStdString(request.title),
                       QString::fromStdString(request.initialFolder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The toolkit asks before overwriting unless told not to, so the option is set when the flag
    // is missing.
    if (!(request.flags & OFN_OVERWRITEPROMPT)) {
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    // Lets the dialog complete the name itself, so that its overwrite question concerns the final
    // file. AskSaveFile adds the extension again only to a name that still has no dot.
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    SetNameFilters(dialog, request);
    if (!request.initialName.empty()) {
        dialog.selectFile(QString::fromStdString(request.initialName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

// The classic result: one full path; or the folder followed by the names.
std::string ResultBuffer(const std::vector<std::string>& paths, bool multi, WORD* fileOffset,
                         WORD* extension) {
    // Both helpers cut at the last '/'. For "/a.qvr" the folder comes out empty, and the
    // multi-file branch below writes it as "/".
    auto folderOf = [](const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    };
    auto nameOf = [](const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    // paths must not be empty. AskOpenFiles turns an empty list into a cancel, and GetSaveFileName
    // passes exactly one path.
    std::string folder = folderOf(paths.front());
    bool sameFolder = true;
    for (const std::string& path : paths) {
        sameFolder = sameFolder && folderOf(path) == folder;
    }
    std::string out;
    // For "/rec/a.qvr" the offset is 10 - 5 = 5, the index of 'a'.
    if (!multi || paths.size() == 1 || !sameFolder) {
        // One file, or (not possible from one dialog) files of several folders:
        // full paths each.
        for (const std::string& path : multi ? paths : std::vector<std::string>{paths.front()}) {
            out += path;
            out.push_back('\0');
        }
        *fileOffset = static_cast<WORD>(
            std::min<size_t>(0xFFFF, paths.front().size() - nameOf(paths.front()).size()));
    } else {
        // "/rec/a.qvr" and "/rec/b.qvr" become "/rec", "a.qvr" and "b.qvr", each with its NUL. The
        // offset is taken once the folder and its NUL are in, 4 + 1 = 5, so it points at the first
        // name.
        out = folder.empty() ? std::string("/") : folder;
        out.push_back('\0');
        *fileOffset = static_cast<WORD>(std::min<size_t>(0xFFFF, out.size()));
        for (const std::string& path : paths) {
            out += nameOf(path);
            out.push_back('\0');
        }
    }
    // Closes the list with a second NUL, for a single path too: a path of 10 bytes needs a buffer
    // of 12.
    out.push_back('\0');
    const std::string first = nameOf(paths.front());
    // Searches the name alone, so a dot in a folder doesn't count. In "a.qvr" the dot is at 1, and
    // with offset 5 the extension starts at 5 + 1 + 1 = 7. No dot gives 0.
    const size_t dot = first.rfind('.');
    *extension = dot == std::string::npos
                     ? 0
                     : static_cast<WORD>(std::min<size_t>(0xFFFF, *fileOffset + dot + 1));
    return out;
}

} // namespace

// The string may hold embedded NULs; they separate the parts when no '|' occurs. Empty parts in
// the middle are kept, because dropping one would shift the pairing of all that follow.
std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
    const char separator = filter.find('|') != std::string::npos ? '|' : '\0';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t end = filter.find(separator, start);
        parts.push_back(
            filter.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return FromParts(parts);
}

std::vector<FileFilter> ParseFileFilterList(const char* filter) {
    if (!filter) {
        return {};
    }
    // A '|' form handed over where the NUL form is expected ends at its first NUL.
    if (std::strchr(filter, '|')) {
        return ParseFileFilter(filter);
    }
    std::vector<std::string> parts;
    // Steps from string to string and stops at the first empty one, so the memory must end with a
    // double NUL, and an empty description ends the list early.
    for (const char* p = filter; *p; p += std::strlen(p) + 1) {
        parts.emplace_back(p);
    }
    return FromParts(parts);
}

OpenFileHandler SetOpenFileHandler(OpenFileHandler handler) {
    // After the swap the parameter holds the previous handler, which the caller can pass back
    // later to restore it.
    std::swap(g_handler, handler);
    return handler;
}

std::optional<std::vector<std::string>> AskOpenFiles(const OpenFileRequest& request) {
    std::optional<std::vector<std::string>> answer =
        g_handler ? g_handler(request) : AskToolkit(request);
    // An empty list counts as a cancel, so a list that is returned has at least one path, as
    // ResultBuffer requires.
    if (answer && answer->empty()) {
        return std::nullopt;
    }
    return answer;
}

SaveFileHandler SetSaveFileHandler(SaveFileHandler handler) {
    std::swap(g_saveHandler, handler);
    return handler;
}

std::optional<std::string> AskSaveFile(const SaveFileRequest& request) {
    std::optional<std::string> answer =
        g_saveHandler ? g_saveHandler(request) : AskToolkitSave(request);
    if (!answer || answer->empty()) {
        return std::nullopt;
    }
    // Looks for a dot in the name only: with "qvr", "/my.dir/clip" becomes "/my.dir/clip.qvr",
    // while "clip." stays as it is. A path ending in '/' has no name and gets nothing.
    const size_t slash = answer->rfind('/');
    const std::string name = answer->substr(slash == std::string::npos ? 0 : slash + 1);
    if (!request.defaultExtension.empty() && !name.empty() && name.find('.') == std::string::npos) {
        *answer += "." + request.defaultExtension;
    }
    return answer;
}

} // namespace ui

namespace {

// Fills the request from OPENFILENAME's input fields.
template <typename Request> bool ReadRequest(const OPENFILENAME* in, Request* ask) {
    // Two bytes are the least the buffer must hold, since WriteResult stores the needed size there
    // when the result doesn't fit.
    if (!in || !in->lpstrFile || in->nMaxFile < 2) {
        return false;
    }
    ask->owner = in->hwndOwner;
    ask->title = in->lpstrTitle ? in->lpstrTitle : "";
    ask->filters = ui::ParseFileFilterList(in->lpstrFilter);
    // From 1-based to 0-based: 3 becomes 2, and 0 picks the first filter.
    ask->filterIndex = in->nFilterIndex > 0 ? static_cast<int>(in->nFilterIndex) - 1 : 0;
    ask->initialFolder = in->lpstrInitialDir ? in->lpstrInitialDir : "";
    // Bounded by nMaxFile, so a buffer without a NUL isn't read past its end.
    ask->initialName.assign(in->lpstrFile, strnlen(in->lpstrFile, in->nMaxFile));
    ask->flags = in->Flags;
    return true;
}

// Copies the result into lpstrFile, or answers FALSE with the size needed.
BOOL WriteResult(OPENFILENAME* request, const std::vector<std::string>& paths, bool multi) {
    WORD offset = 0;
    WORD extension = 0;
    const std::string out = ui::ResultBuffer(paths, multi, &offset, &extension);
    // Checked before anything is copied: on failure no partial path is written and the two offsets
    // keep their values.
    if (out.size() > request->nMaxFile) {
        ui::g_lastError = FNERR_BUFFERTOOSMALL;
        // Sizes beyond a WORD are given as 0xFFFF. The bytes are copied because lpstrFile, a char
        // pointer, needn't be aligned for a WORD.
        const auto needed = static_cast<WORD>(std::min<size_t>(0xFFFF, out.size()));
        std::memcpy(request->lpstrFile, &needed, sizeof needed);
        return FALSE;
    }
    std::memcpy(request->lpstrFile, out.data(), out.size());
    request->nFileOffset = offset;
    request->nFileExtension = extension;
    return TRUE;
}

} // namespace

BOOL GetSaveFileName(OPENFILENAME* request) {
    ui::g_lastError = 0;
    ui::SaveFileRequest ask;
    if (!ReadRequest(request, &ask)) {
        ui::g_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    // Read only after ReadRequest has succeeded, which also proves that request isn't null.
    ask.defaultExtension = request->lpstrDefExt ? request->lpstrDefExt : "";
    const auto path = ui::AskSaveFile(ask);
    if (!path) {
        return FALSE;
    }
    return WriteResult(request, {*path}, false);
}

BOOL GetOpenFileName(OPENFILENAME* request) {
    ui::g_lastError = 0;
    ui::OpenFileRequest ask;
    if (!ReadRequest(request, &ask)) {
        ui::g_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    const auto paths = ui::AskOpenFiles(ask);
    if (!paths) {
        return FALSE;
    }
    // Even with the flag set, a single chosen file comes back as one full path.
    return WriteResult(request, *paths, (request->Flags & OFN_ALLOWMULTISELECT) != 0);
}

// Reading doesn't clear the code; the next dialog call does.
DWORD CommDlgExtendedError() {
    return ui::g_lastError;
}
