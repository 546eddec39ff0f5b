// The File menu: a pop-up shown over the main dialog, not its menu bar.
#pragma once

#include "platform/ui/menu.h"

namespace resources {

// One "File" pop-up holding Load File.., Close File, Close All File, the File List and
// Audio Device sub-menus (empty: the dialog fills them), the two snapshot commands,
// Export AVI... and Exit.
MenuTemplate FileMenuTemplate();

} // namespace resources
