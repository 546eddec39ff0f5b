// The main dialog's template: the player's window with its panes, the seek bar, the
// transport buttons, the check boxes and the recording list.
#pragma once

#include "platform/ui/dialog.h"

namespace resources {

DialogTemplate PlayerDialogTemplate();

} // namespace resources
