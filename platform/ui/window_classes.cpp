/*
 * Keeps the table from class name to the recipe that makes its widget. RegisterWindowClass stores
 * or replaces an entry and FindWindowClass copies one out; both use the same folded key and mutex,
 * so names match whatever their letter case. The plain class is built on request and never looked
 * up in the table.
 */
#include "platform/ui/window_internal.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

namespace ui {
namespace {

std::string Folded(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

WindowClass PlainWindow() {
    WindowClass plain;
    plain.create = [](QWidget* parent, const WindowSpec&) {
        auto* widget = new QWidget(parent);
        widget->setMouseTracking(true); // WM_MOUSEMOVE without a button held, too
        return widget;
    };
    return plain;
}

struct Classes {
    std::mutex mutex;
    std::unordered_map<std::string, WindowClass> byName;
};

Classes& TheClasses() {
    static Classes classes;
    return classes;
}

} // namespace

void RegisterWindowClass(const std::string& name, WindowClass windowClass) {
    Classes& classes = TheClasses();
    std::lock_guard lock(classes.mutex);
    classes.byName[Folded(name)] = std::move(windowClass);
}

namespace detail {

bool FindWindowClass(const std::string& name, WindowClass* windowClass) {
    static std::once_flag standard;
    // Must run before the lock below is taken: registering a class locks the same mutex, which one
    // thread cannot lock twice.
    std::call_once(standard, RegisterStandardClasses);
    if (name.empty() || Folded(name) == Folded(kPlainWindowClass)) {
        *windowClass = PlainWindow();
        return true;
    }
    Classes& classes = TheClasses();
    std::lock_guard lock(classes.mutex);
    auto it = classes.byName.find(Folded(name));
    // An entry without a create function counts as unknown.
    if (it == classes.byName.end() || !it->second.create) {
        return false;
    }
    *windowClass = it->second;
    return true;
}

} // namespace detail
} // namespace ui
