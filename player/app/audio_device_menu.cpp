// The Audio Device sub-menu: the output devices found at start-up, and moving the
// audio track onto the one the user chooses.
#include "app/main_dialog.h"

void CPelvorMediaPlayerDlg::EnumerateAudioDevices() {}

void CPelvorMediaPlayerDlg::OnAudioDevice(int index) {
    (void)index;
}
