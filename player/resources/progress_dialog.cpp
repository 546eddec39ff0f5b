/*
 * Lays out a text line, a bar and a button that ends level with them (182 + 50 = 8 + 224). Without
 * WS_SYSMENU the caption has no close box, which leaves Cancel as the visible way out.
 */
#include "player/resources/progress_dialog.h"

#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "player/resources/resource_ids.h"

namespace resources {

DialogTemplate ProgressDialogTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_SHELLFONT | DS_CENTER;
    t.cx = 240;
    t.cy = 62;
    t.caption = "Quenlo";
    t.fontFace = "MS Shell Dlg";
    t.fontPointSize = 8;
    t.items = {
        {"", IDC_PROGRESS_TEXT, WC_STATIC, SS_LEFT | WS_VISIBLE, 8, 8, 224, 16},
        {"", IDC_PROGRESS_BAR, PROGRESS_CLASS, WS_VISIBLE, 8, 26, 224, 10},
        {"Cancel", IDCANCEL, WC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 182, 42, 50, 14},
    };
    return t;
}

} // namespace resources
