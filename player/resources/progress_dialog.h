// The template of the progress window of long work (splitting a recording, exporting
// AVI files): what is being done, a bar, and Cancel.
#pragma once

#include "ui/dialog.h"

namespace resources {

DialogTemplate ProgressDialogTemplate();

} // namespace resources
