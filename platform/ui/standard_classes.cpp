/*
 * Ties the built-in class names to the WindowClass objects their factories return. Registering
 * replaces an entry of the same name, so running this again overwrites any class put under these
 * names since.
 */
#include "platform/ui/controls_internal.h"
#include "platform/ui/dialog.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/window_internal.h"

namespace ui::detail {

void RegisterStandardClasses() {
    RegisterWindowClass(WC_DIALOG, DialogClass());
    RegisterWindowClass(WC_BUTTON, ButtonClass());
    RegisterWindowClass(WC_STATIC, StaticClass());
    RegisterWindowClass(WC_EDIT, EditClass());
    RegisterWindowClass(WC_COMBOBOX, ComboBoxClass());
    RegisterWindowClass(WC_LISTBOX, ListBoxClass());
    RegisterWindowClass(TRACKBAR_CLASS, TrackbarClass());
    RegisterWindowClass(PROGRESS_CLASS, ProgressBarClass());
    RegisterWindowClass(TOOLTIPS_CLASS, TooltipClass());
}

} // namespace ui::detail
