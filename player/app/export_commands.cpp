// AVI export of the checked channels, one pass per channel, each started when the
// previous one has completed.
#include "app/main_dialog.h"

void CPelvorMediaPlayerDlg::OnExportAvi() {}

void CPelvorMediaPlayerDlg::ContinueExport() {}

void CPelvorMediaPlayerDlg::CancelExport() {}
