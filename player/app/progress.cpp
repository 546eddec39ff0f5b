// Progress, seeking and graph events: timer 0 follows the lowest playing slot, timer 2
// re-enables Pre and Next, the seek bar seeks every shown channel, and the graphs'
// notifications are drained here.
#include "player/app/main_dialog.h"

#include "platform/ui/controls.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

#include <algorithm>

void CPelvorMediaPlayerDlg::OnTimer(UINT_PTR id) {
    const HWND self = GetSafeHwnd();
    if (id == 0) {
        TickExport();
        if (m_playingSlots != 0) {
            // One position for every channel: the recording's, from its clock.
            const double position = PlaybackPosition();
            m_positionSeconds = static_cast<float>(position);
            const int bar =
                m_totalSeconds > 0 ? static_cast<int>(position * 1000.0 / m_totalSeconds) : 0;
            SetBarPosition(bar);
        }
        // A loaded channel's box is usable, playing or not.
        for (int channel = 1; channel <= 4; ++channel) {
            const bool enable = m_channelLoaded[channel - 1] && m_currentEntry != -1;
            EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), enable);
        }
        UpdateData(FALSE);
    } else if (id == 2) {
        if (m_preparing) {
            return; // a split of the entry stepped to runs: Pre and Next wait for its end
        }
        KillTimer(self, 2);
        UpdateStepButtons(true);
    }
}

void CPelvorMediaPlayerDlg::OnHScroll(UINT code, HWND bar) {
    (void)code;
    (void)bar;
    const double t = BarSeconds();
    bool seeked = false;
    ForEachShownGraph([&](int, int, CDXGraph*) { seeked = true; });
    if (m_playingSlots != 0) {
        // Playing on from the new position, every channel and the sound together.
        PlayAllFrom(t);
    } else {
        SeekAll(t);
        if (CDXGraph* audio = ShownAudioGraph()) {
            audio->SetCurrentPosition(t);
            seeked = true;
        }
    }
    m_positionSeconds = seeked ? static_cast<float>(t) : 0.0f;
    UpdateData(FALSE);
}

LRESULT CPelvorMediaPlayerDlg::OnGraphNotify(WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    if (lParam == kExportNotifyInstance) {
        ContinueExport();
    }
    for (int slot = 0; slot < 4; ++slot) {
        CDXGraph* graph = m_slotGraphs[slot];
        if (!graph) {
            continue;
        }
        if (graph->HandleGraphEvents() == 2) {
            m_playingSlots &= static_cast<uint8_t>(~(1u << slot));
            if (m_playingSlots == 0) {
                // The recording has ended: every channel goes back to its start, paused.
                SeekAll(0);
                SetBarPosition(0);
                m_positionSeconds = 0;
                UpdateData(FALSE);
                if (m_audioGraph) {
                    StopAtStart(m_audioGraph);
                }
                EnableWindow(GetDlgItem(GetSafeHwnd(), IDC_SEEK_BAR), TRUE);
            }
        }
    }
    return 0;
}

bool CPelvorMediaPlayerDlg::OnKey(WPARAM key) {
    if (m_currentEntry == -1) {
        return false;
    }
    switch (key) {
    case VK_SPACE:
        if (m_playingSlots != 0) {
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
    if (m_preparing) {
        return TRUE; // no key acts while a recording is being split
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
    if (m_totalSeconds <= 0) {
        return;
    }
    const double from = m_playingSlots != 0 ? m_positionSeconds : BarSeconds();
    const double target = std::clamp(from + seconds, 0.0, static_cast<double>(m_totalSeconds));
    SetBarPosition(static_cast<int>(target * 1000.0 / m_totalSeconds));
    OnHScroll(TB_THUMBPOSITION, GetDlgItem(GetSafeHwnd(), IDC_SEEK_BAR));
}
