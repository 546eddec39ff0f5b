// Snapshot commands: a picture of every checked channel into the Pic folder.
#include "app/main_dialog.h"

void CPelvorMediaPlayerDlg::OnSnapshot(bool jpeg) {
    (void)jpeg;
}
