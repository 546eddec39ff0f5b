// Right and Left turn the picture of every checked channel by one step and keep the
// transport state: playing channels play on from the bar, paused ones stay paused.
#include "player/app/main_dialog.h"

#include "platform/ui/controls.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

void CPelvorMediaPlayerDlg::OnRotate(bool right) {
    if (m_currentEntry == -1) {
        return;
    }
    const HWND self = GetSafeHwnd();
    const bool single = CountCheckedChannels() == 1;
    bool lastRunning = false;
    m_playback.ForEachShownGraph([&](int channel, int, CDXGraph* graph) {
        lastRunning = graph->IsRunning();
        if (right) {
            graph->RotateRight();
        } else {
            graph->RotateLeft();
        }
        UpdateData(FALSE);
        graph->SetDisplayWindow(
            GetDlgItem(self, single ? IDC_VIDEO_AREA : IDC_CHANNEL1_PANE + channel - 1));
    });
    if (lastRunning) {
        OnPlay();
    } else {
        OnPause();
    }
}
