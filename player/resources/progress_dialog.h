// The template of the progress window of long work (splitting a recording, exporting
// AVI files): what is being done, a bar, and Cancel.
#pragma once

#include "platform/ui/dialog.h"

namespace resources {

DialogTemplate ProgressDialogTemplate();

} // namespace resources
