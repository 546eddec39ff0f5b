// The transport and the channel panes: Play, Pause, Stop and Replay over every checked
// channel and the audio track, the channel check boxes that attach and detach slots, and
// the four-pane and single-pane views.
#include "app/main_dialog.h"

#include "engine/dxgraph.h"
#include "resources/resource_ids.h"
#include "ui/controls.h"

#include <algorithm>

double CPelvorMediaPlayerDlg::BarSeconds() {
    return static_cast<double>(m_totalSeconds) * BarPosition() / 1000.0;
}

void CPelvorMediaPlayerDlg::AttachSlot(int slot, int channel, CDXGraph* graph) {
    const HWND self = GetSafeHwnd();
    m_slotGraphs[slot] = graph;
    m_slotSeconds[slot] = graph->GetDuration();
    if (m_slotSeconds[slot] > m_totalSeconds) {
        m_totalSeconds = static_cast<float>(m_slotSeconds[slot]);
    }
    const HWND box = GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1);
    EnableWindow(box, TRUE);
    CheckDlgButton(self, IDC_CHANNEL1_CHECK + channel - 1, BST_CHECKED);
    UpdateData(FALSE);
}

void CPelvorMediaPlayerDlg::StopAtStart(CDXGraph* graph) {
    graph->SetCurrentPosition(0);
    if (!graph->IsStopped()) {
        graph->Stop();
    }
}

void CPelvorMediaPlayerDlg::DetachSlot(int slot) {
    CDXGraph* graph = m_slotGraphs[slot];
    if (!graph) {
        return;
    }
    StopAtStart(graph);
    graph->SetDisplayWindow(nullptr);
    if (const int channel = ChannelOfSlot(slot)) {
        CheckDlgButton(GetSafeHwnd(), IDC_CHANNEL1_CHECK + channel - 1, BST_UNCHECKED);
    }
    m_slotGraphs[slot] = nullptr;
    if (std::all_of(m_slotGraphs.begin(), m_slotGraphs.end(),
                    [](const CDXGraph* other) { return other == nullptr; })) {
        SetBarPosition(0);
    }
    ForgetSlotDuration(slot);
}

void CPelvorMediaPlayerDlg::DetachSlotZeroReset() {
    if (CDXGraph* graph = m_slotGraphs[0]) {
        StopAtStart(graph);
        graph->SetDisplayWindow(nullptr);
    }
    CheckDlgButton(GetSafeHwnd(), IDC_CHANNEL1_CHECK, BST_UNCHECKED);
    m_slotGraphs[0] = nullptr;
    SetBarPosition(0);
    ForgetSlotDuration(0);
}

void CPelvorMediaPlayerDlg::ForgetSlotDuration(int slot) {
    if (m_totalSeconds == static_cast<float>(m_slotSeconds[slot])) {
        double longest = 0;
        for (int other = 0; other < 4; ++other) {
            if (other != slot && m_slotGraphs[other] && m_slotSeconds[other] > longest) {
                longest = m_slotSeconds[other];
            }
        }
        m_totalSeconds = static_cast<float>(longest);
    }
    m_slotSeconds[slot] = 0;
    m_positionSeconds = 0;
    UpdateData(FALSE);
    m_playingSlots &= static_cast<uint8_t>(~(1u << slot));
}

void CPelvorMediaPlayerDlg::AttachAudio() {
    CheckDlgButton(GetSafeHwnd(), IDC_AUDIO_CHECK, BST_CHECKED);
}

void CPelvorMediaPlayerDlg::DetachAudio() {
    CheckDlgButton(GetSafeHwnd(), IDC_AUDIO_CHECK, BST_UNCHECKED);
    if (m_audioGraph) {
        StopAtStart(m_audioGraph);
        m_audioGraph = nullptr;
    }
}

void CPelvorMediaPlayerDlg::LinkAudio() {
    CheckDlgButton(GetSafeHwnd(), IDC_AUDIO_CHECK, BST_CHECKED);
    if (!m_audioGraph) {
        m_audioGraph = RecordingAudioGraph();
    }
}

void CPelvorMediaPlayerDlg::AttachSetAudio(RecordingSet* set) {
    if (set->audioGraph) {
        m_audioGraph = set->audioGraph;
        AttachAudio();
        m_audioLoaded = 1;
        return;
    }
    // With synchronisation on the sound plays inside a channel's own file: the box says
    // so while that channel is shown.
    ForEachShownGraph([&](int, int, CDXGraph* graph) {
        if (CarriesSound(graph)) {
            AttachAudio();
        }
    });
}

void CPelvorMediaPlayerDlg::AudioLink(int channel, bool on) {
    if (channel - 1 != m_audioChannel) {
        return;
    }
    const HWND self = GetSafeHwnd();
    const bool checked = IsDlgButtonChecked(self, IDC_AUDIO_CHECK) == BST_CHECKED;
    if (on) {
        if (!checked) {
            LinkAudio();
        }
    } else {
        CheckDlgButton(self, IDC_AUDIO_CHECK, BST_UNCHECKED);
        if (checked && m_audioGraph) {
            DetachAudio();
        }
    }
}

void CPelvorMediaPlayerDlg::ForEachShownGraph(
    const std::function<void(int channel, int slot, CDXGraph* graph)>& action) {
    for (int channel = 1; channel <= 4; ++channel) {
        if (!IsChannelChecked(channel)) {
            continue;
        }
        const int slot = SlotOfChannel(channel);
        if (CDXGraph* graph = m_slotGraphs[slot]) {
            action(channel, slot, graph);
        }
    }
}

CDXGraph* CPelvorMediaPlayerDlg::ShownAudioGraph() {
    return IsDlgButtonChecked(GetSafeHwnd(), IDC_AUDIO_CHECK) == BST_CHECKED ? m_audioGraph
                                                                             : nullptr;
}

void CPelvorMediaPlayerDlg::SeekAll(double seconds) {
    ForEachShownGraph([seconds](int, int, CDXGraph* graph) { graph->SetCurrentPosition(seconds); });
}

void CPelvorMediaPlayerDlg::ShowFourPanes(RecordingSet* set) {
    const HWND self = GetSafeHwnd();
    for (int id = IDC_CHANNEL1_NUMBER; id <= IDC_CHANNEL4_NUMBER; ++id) {
        ShowWindow(GetDlgItem(self, id), SW_SHOW);
    }
    InvalidateRect(self, nullptr, TRUE);
    ShowWindow(GetDlgItem(self, IDC_VIDEO_AREA), SW_HIDE);
    m_audioLoaded = 0;
    for (int channel = 1; channel <= 4; ++channel) {
        m_channelLoaded[channel - 1] = 0;
        ShowWindow(GetDlgItem(self, IDC_CHANNEL1_PANE + channel - 1), SW_SHOW);
        CheckDlgButton(self, IDC_CHANNEL1_CHECK + channel - 1, BST_UNCHECKED);
    }
    int c = 0;
    for (size_t k = 0; k < set->graphs.size() && k < 4; ++k) {
        while (c < 8 && !((set->channelMask >> c) & 1)) {
            ++c;
        }
        if (c >= 4) {
            break;
        }
        CDXGraph* graph = set->graphs[k];
        m_channelLoaded[c] = 1;
        graph->SetNotifyWindow(self);
        AttachSlot(static_cast<int>(k), c + 1, graph);
        ShowWindow(self, SW_SHOW);
        graph->SetDisplayWindow(GetDlgItem(self, IDC_CHANNEL1_PANE + c));
        ++c;
    }
    AttachSetAudio(set);
}

void CPelvorMediaPlayerDlg::ShowSinglePane(RecordingSet* set) {
    const HWND self = GetSafeHwnd();
    for (int id = IDC_CHANNEL1_NUMBER; id <= IDC_CHANNEL4_PANE; ++id) {
        ShowWindow(GetDlgItem(self, id), SW_HIDE);
    }
    InvalidateRect(self, nullptr, TRUE);
    for (int channel = 1; channel <= 4; ++channel) {
        CheckDlgButton(self, IDC_CHANNEL1_CHECK + channel - 1, BST_UNCHECKED);
        m_channelLoaded[channel - 1] = 0;
    }
    m_audioLoaded = 0;
    if (set->graphs.size() != 1) {
        return;
    }
    CDXGraph* graph = set->graphs.front();
    ShowWindow(GetDlgItem(self, IDC_VIDEO_AREA), SW_SHOW);
    graph->SetNotifyWindow(self);
    AttachSlot(0, 1, graph);
    ShowWindow(self, SW_SHOW);
    graph->SetDisplayWindow(GetDlgItem(self, IDC_VIDEO_AREA));
    m_channelLoaded[0] = 1;
    AttachSetAudio(set);
}

void CPelvorMediaPlayerDlg::SwitchToSingleLayout() {
    const HWND self = GetSafeHwnd();
    for (int id = IDC_CHANNEL1_PANE; id <= IDC_CHANNEL4_PANE; ++id) {
        ShowWindow(GetDlgItem(self, id), SW_HIDE);
    }
    for (int channel = 1; channel <= 4; ++channel) {
        if (!IsChannelChecked(channel)) {
            continue;
        }
        const int slot = SlotOfChannel(channel);
        if (CDXGraph* graph = m_slotGraphs[slot]) {
            AttachSlot(slot, channel, graph);
            graph->SetDisplayWindow(GetDlgItem(self, IDC_VIDEO_AREA));
        }
        break;
    }
    ShowWindow(self, SW_SHOW);
    InvalidateRect(self, nullptr, TRUE);
    ShowWindow(GetDlgItem(self, IDC_VIDEO_AREA), SW_SHOW);
}

void CPelvorMediaPlayerDlg::SwitchToFourLayout() {
    const HWND self = GetSafeHwnd();
    ShowWindow(GetDlgItem(self, IDC_VIDEO_AREA), SW_HIDE);
    for (int channel = 1; channel <= 4; ++channel) {
        if (IsChannelChecked(channel)) {
            const int slot = SlotOfChannel(channel);
            if (CDXGraph* graph = m_slotGraphs[slot]) {
                AttachSlot(slot, channel, graph);
                graph->SetDisplayWindow(GetDlgItem(self, IDC_CHANNEL1_PANE + channel - 1));
            }
            if (channel - 1 == m_audioChannel &&
                IsDlgButtonChecked(self, IDC_AUDIO_CHECK) != BST_CHECKED) {
                LinkAudio();
            }
        }
        ShowWindow(GetDlgItem(self, IDC_CHANNEL1_PANE + channel - 1), SW_SHOW);
    }
}

void CPelvorMediaPlayerDlg::OnPlay() {
    if (m_currentEntry == -1) {
        return;
    }
    const HWND self = GetSafeHwnd();
    const double x = BarSeconds();
    ForEachShownGraph([&](int, int slot, CDXGraph* graph) {
        graph->SetCurrentPosition(x);
        if (!graph->IsRunning()) {
            graph->Run();
        }
        m_playingSlots |= static_cast<uint8_t>(1u << slot);
    });
    for (int channel = 1; channel <= 4; ++channel) {
        if (m_channelLoaded[channel - 1]) {
            EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), FALSE);
        }
    }
    if (CDXGraph* audio = ShownAudioGraph(); audio && !audio->IsRunning()) {
        audio->Run();
    }
}

void CPelvorMediaPlayerDlg::OnPause() {
    if (m_currentEntry == -1) {
        return;
    }
    const HWND self = GetSafeHwnd();
    const double x = BarSeconds();
    ForEachShownGraph([&](int channel, int slot, CDXGraph* graph) {
        if (!graph->IsPaused()) {
            graph->Pause();
        }
        graph->SetCurrentPosition(x);
        m_playingSlots &= static_cast<uint8_t>(~(1u << slot));
        EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), TRUE);
        UpdateData(FALSE);
    });
    if (CDXGraph* audio = ShownAudioGraph()) {
        if (!audio->IsPaused()) {
            audio->Pause();
        }
        audio->SetCurrentPosition(x);
        UpdateData(FALSE);
    }
    EnableWindow(GetDlgItem(self, IDC_SEEK_BAR), TRUE);
}

void CPelvorMediaPlayerDlg::OnStop() {
    if (m_currentEntry == -1) {
        return;
    }
    const HWND self = GetSafeHwnd();
    ForEachShownGraph([&](int channel, int slot, CDXGraph* graph) {
        graph->SetCurrentPosition(0);
        graph->Stop();
        SetBarPosition(0);
        EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), TRUE);
        m_positionSeconds = 0;
        UpdateData(FALSE);
        m_playingSlots &= static_cast<uint8_t>(~(1u << slot));
    });
    if (CDXGraph* audio = ShownAudioGraph()) {
        audio->SetCurrentPosition(0);
        audio->Stop();
        UpdateData(FALSE);
    }
    EnableWindow(GetDlgItem(self, IDC_SEEK_BAR), TRUE);
}

void CPelvorMediaPlayerDlg::OnReplay() {
    if (m_currentEntry == -1) {
        return;
    }
    ForEachShownGraph([&](int, int slot, CDXGraph* graph) {
        graph->SetCurrentPosition(0);
        if (!graph->IsRunning()) {
            graph->Run();
        }
        m_playingSlots |= static_cast<uint8_t>(1u << slot);
    });
    if (CDXGraph* audio = ShownAudioGraph()) {
        audio->SetCurrentPosition(0);
        if (!audio->IsRunning()) {
            audio->Run();
        }
    }
}

void CPelvorMediaPlayerDlg::OnChannelCheck(int channel) {
    if (m_currentEntry == -1 || m_sets.empty()) {
        return;
    }
    const HWND self = GetSafeHwnd();
    RecordingSet* set = m_sets.front();
    const int slot = SlotOfChannel(channel);
    const bool checked = IsChannelChecked(channel);
    const bool singleFirst = channel == 1 && set->singlePane;
    if (checked && !m_slotGraphs[slot]) {
        if (slot < static_cast<int>(set->graphs.size())) {
            CDXGraph* graph = set->graphs[slot];
            AttachSlot(slot, channel, graph);
            if (singleFirst) {
                graph->SetDisplayWindow(GetDlgItem(self, IDC_VIDEO_AREA));
                ShowWindow(self, SW_SHOW);
                InvalidateRect(self, nullptr, TRUE);
            } else {
                graph->SetDisplayWindow(GetDlgItem(self, IDC_CHANNEL1_PANE + channel - 1));
            }
            if (channel == 2) {
                SeekAll(BarSeconds());
            }
        }
        AudioLink(channel, true);
    } else if (!checked && m_slotGraphs[slot]) {
        if (singleFirst) {
            DetachSlotZeroReset();
            ShowWindow(self, SW_SHOW);
            InvalidateRect(self, nullptr, TRUE);
        } else {
            DetachSlot(slot);
        }
        if (channel != 2) {
            SeekAll(BarSeconds());
        }
        AudioLink(channel, false);
    }
    const int count = CountCheckedChannels();
    if (checked && count == 2) {
        SwitchToFourLayout();
    } else if (count == 1) {
        SwitchToSingleLayout();
    }
}
