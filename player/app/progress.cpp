// Progress, seeking and graph events: timer 0 follows the lowest playing slot, timer 2
// re-enables Pre and Next, the seek bar seeks every shown channel, and the graphs'
// notifications are drained here.
#include "player/app/main_dialog.h"

#include "platform/ui/controls.h"
#include "player/resources/resource_ids.h"

#include <algorithm>

void CPelvorMediaPlayerDlg::OnTimer(UINT_PTR id) {
    const HWND self = GetSafeHwnd();
    if (id == 0) {
        TickExport();
        TickRecordingCheck();
        if (m_playback.IsPlaying()) {
            // One position for every channel: the recording's, from its clock.
            const double position = m_playback.FollowClock();
            const float total = m_playback.TotalSeconds();
            SetBarPosition(total > 0 ? static_cast<int>(position * 1000.0 / total) : 0);
        }
        // A loaded channel's box is usable, playing or not.
        for (int channel = 1; channel <= 4; ++channel) {
            const bool enable = m_channelLoaded[channel - 1] && m_currentEntry != -1;
            EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), enable);
        }
        UpdateData(FALSE);
    } else if (id == 2) {
        KillTimer(self, 2);
        UpdateStepButtons(true);
    }
}

void CPelvorMediaPlayerDlg::OnHScroll(UINT code, HWND bar) {
    (void)code;
    (void)bar;
    m_playback.SeekTo(BarSeconds());
    UpdateData(FALSE);
}

LRESULT CPelvorMediaPlayerDlg::OnGraphNotify(WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    if (lParam == kExportNotifyInstance) {
        ContinueExport();
    }
    if (m_playback.HandleGraphEvents()) {
        // The recording has ended: the bar and the labels show its start.
        SetBarPosition(0);
        UpdateData(FALSE);
        EnableWindow(GetDlgItem(GetSafeHwnd(), IDC_SEEK_BAR), TRUE);
    }
    return 0;
}

bool CPelvorMediaPlayerDlg::OnKey(WPARAM key) {
    if (m_currentEntry == -1) {
        return false;
    }
    switch (key) {
    case VK_SPACE:
        if (m_playback.IsPlaying()) {
            OnPause();
        } else {
            OnPlay();
        }
        return true;
    case VK_LEFT:
        SeekBy(-5);
        return true;
    case VK_RIGHT:
        SeekBy(5);
        return true;
    default:
        return false;
    }
}

BOOL CPelvorMediaPlayerDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP) {
        return FALSE;
    }
    const bool playerKey =
        msg->wParam == VK_SPACE || msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT;
    // A focused button or check box would take Space as a click and the arrows would
    // move the focus away; the file list would open on Space.
    if (!playerKey || m_currentEntry == -1) {
        return FALSE;
    }
    if (msg->message == WM_KEYUP) {
        return TRUE; // its press was taken
    }
    const bool repeated = (msg->lParam >> 30) & 1;
    if (msg->wParam == VK_SPACE && repeated) {
        return TRUE; // a held Space toggles once
    }
    return OnKey(msg->wParam) ? TRUE : FALSE;
}

void CPelvorMediaPlayerDlg::SeekBy(double seconds) {
    const float total = m_playback.TotalSeconds();
    if (total <= 0) {
        return;
    }
    const double from = m_playback.IsPlaying() ? m_playback.PositionSeconds() : BarSeconds();
    const double target = std::clamp(from + seconds, 0.0, static_cast<double>(total));
    SetBarPosition(static_cast<int>(target * 1000.0 / total));
    OnHScroll(TB_THUMBPOSITION, GetDlgItem(GetSafeHwnd(), IDC_SEEK_BAR));
}
