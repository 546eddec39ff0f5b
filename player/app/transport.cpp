// The transport and the channel panes: Play, Pause, Stop and Replay over every checked
// channel and the audio track, the channel check boxes that attach and detach slots, and
// the four-pane and single-pane views. The playback itself is the model's.
#include "player/app/main_dialog.h"

#include "platform/ui/controls.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

// The bar counts thousandths of the total: at 250 in a recording of 200 seconds it stands for 50
// seconds.
double CPelvorMediaPlayerDlg::BarSeconds() {
    return static_cast<double>(m_playback.TotalSeconds()) * BarPosition() / 1000.0;
}

// Where playback should go on from when nothing is playing: the exact position if the bar has not
// been moved away from it, else the bar's time. The early return also keeps the division below
// from a zero total.
double CPelvorMediaPlayerDlg::TransportSeconds() {
    const float total = m_playback.TotalSeconds();
    const float position = m_playback.PositionSeconds();
    if (total <= 0) {
        return 0;
    }
    // The bar shows the position to a thousandth of the total; a bar that still shows it
    // stands for the position itself.
    const int shown = static_cast<int>(position * 1000.0 / total);
    // At 100 s of 3600 the bar shows 27, which read back would be 97.2 s; taking the position
    // avoids that jump back. A bar dragged to 500 no longer matches and gives 1800 s.
    return shown == BarPosition() ? static_cast<double>(position) : BarSeconds();
}

// Brings the window in line with a paused model and leaves the playback itself alone. The bar
// value is cut to a whole number just as in TransportSeconds, so the comparison there can match.
void CPelvorMediaPlayerDlg::ShowPausedAt(double seconds) {
    const HWND self = GetSafeHwnd();
    m_playback.ForEachShownGraph([&](int channel, int, CDXGraph*) {
        EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), TRUE);
    });
    if (m_playback.TotalSeconds() > 0) {
        SetBarPosition(static_cast<int>(seconds * 1000.0 / m_playback.TotalSeconds()));
    }
    UpdateData(FALSE);
}

void CPelvorMediaPlayerDlg::PauseAllAt(double seconds) {
    m_playback.PauseAt(seconds);
    ShowPausedAt(seconds);
}

// Slots count from 0 and channels from 1, and the two need not run in step. The box is enabled
// here because ShowFourPanes disables all four before it attaches.
void CPelvorMediaPlayerDlg::AttachSlot(int slot, int channel, CDXGraph* graph) {
    m_playback.AttachSlot(slot, channel, graph);
    EnableWindow(GetDlgItem(GetSafeHwnd(), IDC_CHANNEL1_CHECK + channel - 1), TRUE);
    UpdateData(FALSE);
}

// When the model reports nothing detached, the window stays as it is. The bar returns to 0 only
// once no slot is left.
void CPelvorMediaPlayerDlg::DetachSlot(int slot) {
    if (!m_playback.DetachSlot(slot)) {
        return;
    }
    if (!m_playback.AnySlot()) {
        SetBarPosition(0);
    }
    UpdateData(FALSE);
}

// The single-pane counterpart of DetachSlot, fixed to slot 0 and channel 1. It resets the bar
// unconditionally; HideUncheckedChannel restores the position afterwards if a slot is still
// attached.
void CPelvorMediaPlayerDlg::DetachSlotZeroReset() {
    m_playback.ClearSlot(0);
    m_playback.SetChannelShown(1, false);
    SetBarPosition(0);
    m_playback.ForgetSlotDuration(0);
    UpdateData(FALSE);
}

// Clears what the previous recording left in the panes, boxes and loaded flags before it attaches
// this one's graphs, so a channel the new recording lacks ends up unchecked and disabled.
void CPelvorMediaPlayerDlg::ShowFourPanes(RecordingSet* set) {
    const HWND self = GetSafeHwnd();
    for (int id = IDC_CHANNEL1_NUMBER; id <= IDC_CHANNEL4_NUMBER; ++id) {
        ShowWindow(GetDlgItem(self, id), SW_SHOW);
    }
    InvalidateRect(self, nullptr, TRUE);
    ShowWindow(GetDlgItem(self, IDC_VIDEO_AREA), SW_HIDE);
    for (int channel = 1; channel <= 4; ++channel) {
        m_channelLoaded[channel - 1] = 0;
        ShowWindow(GetDlgItem(self, IDC_CHANNEL1_PANE + channel - 1), SW_SHOW);
        m_playback.SetChannelShown(channel, false);
        // Attaching enables the boxes of the channels this recording has.
        EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), FALSE);
    }
    // Pairs the k-th graph with the k-th set bit of the mask. With bits 1 and 3 set, graph 0 goes
    // to slot 0 as channel 2 and graph 1 to slot 1 as channel 4.
    int c = 0;
    for (size_t k = 0; k < set->graphs.size() && k < 4; ++k) {
        while (c < 8 && !((set->channelMask >> c) & 1)) {
            ++c;
        }
        // Reached when the mask has run out of bits or names a channel beyond the four panes;
        // later graphs are then not attached.
        if (c >= 4) {
            break;
        }
        CDXGraph* graph = set->graphs[k];
        m_channelLoaded[c] = 1;
        graph->UseClock(m_playback.Clock());
        graph->SetNotifyWindow(self);
        AttachSlot(static_cast<int>(k), c + 1, graph);
        ShowWindow(self, SW_SHOW);
        graph->SetDisplayWindow(GetDlgItem(self, IDC_CHANNEL1_PANE + c));
        ++c;
    }
    m_playback.AttachSetAudio(set);
}

void CPelvorMediaPlayerDlg::ShowSinglePane(RecordingSet* set) {
    const HWND self = GetSafeHwnd();
    // Hides every control whose id lies in this range, so the numbers and panes must keep their
    // ids together, with no other control's id among them.
    for (int id = IDC_CHANNEL1_NUMBER; id <= IDC_CHANNEL4_PANE; ++id) {
        ShowWindow(GetDlgItem(self, id), SW_HIDE);
    }
    InvalidateRect(self, nullptr, TRUE);
    for (int channel = 1; channel <= 4; ++channel) {
        m_playback.SetChannelShown(channel, false);
        m_channelLoaded[channel - 1] = 0;
    }
    // A set without exactly one graph leaves the panes hidden and the channels unchecked, and its
    // audio is not attached either.
    if (set->graphs.size() != 1) {
        return;
    }
    CDXGraph* graph = set->graphs.front();
    ShowWindow(GetDlgItem(self, IDC_VIDEO_AREA), SW_SHOW);
    graph->UseClock(m_playback.Clock());
    graph->SetNotifyWindow(self);
    // The one graph takes slot 0 and channel 1 whatever bit the mask has set; DetachSlotZeroReset
    // counts on the same pair.
    AttachSlot(0, 1, graph);
    ShowWindow(self, SW_SHOW);
    graph->SetDisplayWindow(GetDlgItem(self, IDC_VIDEO_AREA));
    m_channelLoaded[0] = 1;
    m_playback.AttachSetAudio(set);
}

// Moves the picture of the lowest checked channel into the large pane. The search ends at that
// channel even if its slot holds no graph.
void CPelvorMediaPlayerDlg::SwitchToSingleLayout() {
    const HWND self = GetSafeHwnd();
    for (int id = IDC_CHANNEL1_PANE; id <= IDC_CHANNEL4_PANE; ++id) {
        ShowWindow(GetDlgItem(self, id), SW_HIDE);
    }
    for (int channel = 1; channel <= 4; ++channel) {
        if (!m_playback.IsChannelShown(channel)) {
            continue;
        }
        const int slot = m_playback.SlotOfChannel(channel);
        if (CDXGraph* graph = m_playback.Slot(slot)) {
            AttachSlot(slot, channel, graph);
            graph->SetDisplayWindow(GetDlgItem(self, IDC_VIDEO_AREA));
        }
        break;
    }
    ShowWindow(self, SW_SHOW);
    InvalidateRect(self, nullptr, TRUE);
    ShowWindow(GetDlgItem(self, IDC_VIDEO_AREA), SW_SHOW);
}

// Sends each checked channel's picture back to its own pane; all four panes are shown, also those
// of unchecked channels.
void CPelvorMediaPlayerDlg::SwitchToFourLayout() {
    const HWND self = GetSafeHwnd();
    ShowWindow(GetDlgItem(self, IDC_VIDEO_AREA), SW_HIDE);
    for (int channel = 1; channel <= 4; ++channel) {
        if (m_playback.IsChannelShown(channel)) {
            const int slot = m_playback.SlotOfChannel(channel);
            if (CDXGraph* graph = m_playback.Slot(slot)) {
                AttachSlot(slot, channel, graph);
                graph->SetDisplayWindow(GetDlgItem(self, IDC_CHANNEL1_PANE + channel - 1));
            }
            // SoundChannel counts from 0, hence the -1. The audio is linked only if it is not
            // shown already.
            if (channel - 1 == m_playback.SoundChannel() && !m_playback.IsSoundShown()) {
                m_playback.LinkAudio();
            }
        }
        ShowWindow(GetDlgItem(self, IDC_CHANNEL1_PANE + channel - 1), SW_SHOW);
    }
}

void CPelvorMediaPlayerDlg::OnPlay() {
    if (m_currentEntry == -1) {
        // While playing, the model's running position is used, since the bar is too coarse: one
        // step of an hour's recording is 3.6 s.
        return;
    }
    // The channel boxes stay usable: a camera can be switched on or off while playing.
    m_playback.PlayFrom(m_playback.IsPlaying() ? m_playback.Position() : TransportSeconds());
}

void CPelvorMediaPlayerDlg::OnPause() {
    if (m_currentEntry == -1) {
        return;
    }
    // Pausing again while paused goes through TransportSeconds, so a bar moved in the meantime
    // takes effect.
    PauseAllAt(m_playback.IsPlaying() ? m_playback.Position() : TransportSeconds());
    EnableWindow(GetDlgItem(GetSafeHwnd(), IDC_SEEK_BAR), TRUE);
}

void CPelvorMediaPlayerDlg::OnStop() {
    if (m_currentEntry == -1) {
        return;
    }
    const HWND self = GetSafeHwnd();
    m_playback.StopAll();
    m_playback.ForEachShownGraph([&](int channel, int, CDXGraph*) {
        EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), TRUE);
    });
    SetBarPosition(0);
    UpdateData(FALSE);
    EnableWindow(GetDlgItem(self, IDC_SEEK_BAR), TRUE);
}

void CPelvorMediaPlayerDlg::OnReplay() {
    if (m_currentEntry == -1) {
        return;
    }
    m_playback.PlayFrom(0);
}

// Attaches the channel's picture first and then deals with the sound. A slot beyond the set's
// graphs has no picture, but the audio link is still updated.
void CPelvorMediaPlayerDlg::ShowCheckedChannel(int channel, RecordingSet* set) {
    const HWND self = GetSafeHwnd();
    const int slot = m_playback.SlotOfChannel(channel);
    if (slot < static_cast<int>(set->graphs.size())) {
        CDXGraph* graph = set->graphs[slot];
        AttachSlot(slot, channel, graph);
        if (channel == 1 && set->singlePane) {
            graph->SetDisplayWindow(GetDlgItem(self, IDC_VIDEO_AREA));
            ShowWindow(self, SW_SHOW);
            InvalidateRect(self, nullptr, TRUE);
        } else {
            graph->SetDisplayWindow(GetDlgItem(self, IDC_CHANNEL1_PANE + channel - 1));
        }
        m_playback.JoinPlayback(slot, graph);
    }
    // Read before AudioLink, so that the comparison afterwards tells whether this very check
    // brought the sound back; sound that was already there is left undisturbed.
    const bool sound = m_playback.ShownAudioGraph() != nullptr;
    m_playback.AudioLink(channel, true);
    CDXGraph* audio = m_playback.ShownAudioGraph();
    if (!sound && audio && m_playback.IsPlaying()) {
        // The sound comes back: everything starts again with it, on its clock.
        m_playback.PlayFrom(m_playback.Position());
    } else if (!sound && audio) {
        // Nothing is playing, so the returning audio is set to the common position and held there,
        // ready to start with the pictures.
        audio->SetCurrentPosition(m_playback.PositionSeconds());
        audio->Pause();
    }
}

void CPelvorMediaPlayerDlg::HideUncheckedChannel(int channel, RecordingSet* set) {
    const HWND self = GetSafeHwnd();
    // Read before detaching, which can set the bar to 0; the value is put back below while a slot
    // remains.
    const float position = m_playback.PositionSeconds();
    if (channel == 1 && set->singlePane) {
        DetachSlotZeroReset();
        ShowWindow(self, SW_SHOW);
        InvalidateRect(self, nullptr, TRUE);
    } else {
        DetachSlot(m_playback.SlotOfChannel(channel));
    }
    // The sound may go with the channel: the clock then runs on without it, from the
    // time it stands at.
    m_playback.AudioLink(channel, false);
    m_playback.FollowShownSound();
    // Unchecking a channel never moves the position.
    if (m_playback.AnySlot()) {
        m_playback.SetPositionSeconds(position);
        if (m_playback.TotalSeconds() > 0) {
            SetBarPosition(static_cast<int>(position * 1000.0 / m_playback.TotalSeconds()));
        }
        UpdateData(FALSE);
    }
}

// Acts only where the box and the slot disagree, so a repeated notice for an unchanged box
// attaches or detaches nothing. It works on the first prepared set, and returns early when there
// is none.
void CPelvorMediaPlayerDlg::OnChannelCheck(int channel) {
    if (m_currentEntry == -1 || m_playback.Sets().empty()) {
        return;
    }
    RecordingSet* set = m_playback.Sets().front();
    const bool attached = m_playback.Slot(m_playback.SlotOfChannel(channel)) != nullptr;
    const bool checked = m_playback.IsChannelShown(channel);
    if (checked && !attached) {
        ShowCheckedChannel(channel, set);
    } else if (!checked && attached) {
        HideUncheckedChannel(channel, set);
    }
    const int count = CountCheckedChannels();
    // Going from one channel to two needs the four panes again. Unchecking from three to two
    // changes no layout, as they are already in use, and a count of 0 leaves the layout alone.
    if (checked && count == 2) {
        SwitchToFourLayout();
    } else if (count == 1) {
        SwitchToSingleLayout();
    }
}
