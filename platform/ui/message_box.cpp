/*
 * Routes each MessageBox call to the installed handler, or to standard error when none is
 * installed; one mutex guards the handler slot against a swap during a call.
 */
#include "platform/ui/message_box.h"

#include <cstdio>
#include <mutex>

namespace ui {
namespace {

std::mutex g_handlerMutex;
MessageBoxHandler g_handler;

// Without a GUI the user still learns what happened; the answer is the first button.
int WriteToStandardError(HWND, const std::string& text, const std::string& caption, unsigned type) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    std::swap(g_handler, handler);
    return handler;
}

} // namespace ui

int MessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
    // Copied so the lock is released before the call: a handler that itself calls MessageBox would
    // otherwise lock the non-recursive mutex twice.
    ui::MessageBoxHandler handler;
    {
        std::lock_guard lock(ui::g_handlerMutex);
        handler = ui::g_handler;
    }
    const std::string t = text ? text : "";
    const std::string c = caption ? caption : "";
    return handler ? handler(owner, t, c, type) : ui::WriteToStandardError(owner, t, c, type);
}
