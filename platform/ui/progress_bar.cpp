// "msctls_progress32": a bar that shows how much of a piece of work is done, between a
// range's ends; it reports nothing.
#include "platform/ui/controls_internal.h"

#include <QProgressBar>

#include <algorithm>

namespace ui::detail {
namespace {

bool HandleProgressBar(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* bar = dynamic_cast<QProgressBar*>(WidgetFromHwnd(hwnd));
    if (!bar) {
        return false;
    }
    *result = 0;
    switch (message) {
    case PBM_SETRANGE32: // answers the old range as MAKELPARAM(min, max)
        *result = MAKELPARAM(bar->minimum(), bar->maximum());
        bar->setRange(static_cast<int>(wParam), static_cast<int>(lParam));
        return true;
    case PBM_SETPOS: // answers the old position
        *result = bar->value();
        bar->setValue(std::clamp(static_cast<int>(wParam), bar->minimum(), bar->maximum()));
        return true;
    case PBM_GETPOS:
        *result = bar->value();
        return true;
    case PBM_GETRANGE:
        *result = wParam ? bar->minimum() : bar->maximum();
        return true;
    default:
        return false;
    }
}

} // namespace

WindowClass ProgressBarClass() {
    WindowClass c;
    c.create = [](QWidget* parent, const WindowSpec&) -> QWidget* {
        auto* bar = new QProgressBar(parent);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    };
    c.handleMessage = HandleProgressBar;
    return c;
}

} // namespace ui::detail
