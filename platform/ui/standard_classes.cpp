#include "ui/controls_internal.h"
#include "ui/dialog.h"
#include "ui/tooltip.h"
#include "ui/window_internal.h"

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
