// The transport and the channel panes: Play, Pause, Stop and Replay over every checked
// channel and the audio track, the channel check boxes that attach and detach slots, and
// the four-pane and single-pane views.
#include "player/app/main_dialog.h"

#include "platform/ui/controls.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr double kUnitsPerSecond = 10000000.0;
// Between the command and the clock time the graphs start at: every graph has been
// seeked and told to run by then, and has its first picture decoded.
constexpr REFERENCE_TIME kStartLead = 150 * 10000;
// How long Stop waits for the pictures at the start before it stops the graphs.
constexpr auto kStopPictureWait = std::chrono::seconds(3);

} // namespace

double CPelvorMediaPlayerDlg::BarSeconds() {
    return static_cast<double>(m_totalSeconds) * BarPosition() / 1000.0;
}

double CPelvorMediaPlayerDlg::PlaybackPosition() {
    if (m_playingSlots == 0) {
        return m_positionSeconds;
    }
    const REFERENCE_TIME now = m_clock->Now();
    const double played = now > m_playStart ? (now - m_playStart) / kUnitsPerSecond : 0.0;
    return std::min(m_playFrom + played, static_cast<double>(m_totalSeconds));
}

double CPelvorMediaPlayerDlg::TransportSeconds() {
    if (m_totalSeconds <= 0) {
        return 0;
    }
    // The bar shows the position to a thousandth of the total; a bar that still shows it
    // stands for the position itself.
    const int shown = static_cast<int>(m_positionSeconds * 1000.0 / m_totalSeconds);
    return shown == BarPosition() ? static_cast<double>(m_positionSeconds) : BarSeconds();
}

media::ComPtr<IReferenceClock> CPelvorMediaPlayerDlg::SoundClock() {
    if (CDXGraph* audio = ShownAudioGraph()) {
        return media::ComPtr<IReferenceClock>::Adopt(audio->RendererClock());
    }
    // A channel file split with the sound inside plays it in its own graph.
    IReferenceClock* clock = nullptr;
    ForEachShownGraph([&](int, int, CDXGraph* graph) {
        if (!clock) {
            clock = graph->RendererClock();
        }
    });
    return media::ComPtr<IReferenceClock>::Adopt(clock);
}

void CPelvorMediaPlayerDlg::JoinRecordingTimeLine(CDXGraph* graph, const std::string& fileName) {
    graph->UseClock(m_clock.get());
    // The split's time line begins with its earliest output; each file stands where its
    // own first moment is on it.
    bool any = false;
    double earliest = 0;
    double own = 0;
    for (const auto& [name, start] : m_splitStarts) {
        earliest = any ? std::min(earliest, start) : start;
        any = true;
        if (name == fileName) {
            own = start;
        }
    }
    graph->mStartOffset = any ? own - earliest : 0.0;
}

void CPelvorMediaPlayerDlg::PlayAllFrom(double seconds) {
    const media::ComPtr<IReferenceClock> sound = SoundClock();
    m_clock->Follow(sound.get());
    // Everything stands at the position before any graph starts, so that all start on
    // one clock time.
    ForEachShownGraph([&](int, int slot, CDXGraph* graph) {
        if (graph->IsRunning()) {
            graph->Pause();
        }
        graph->SetCurrentPosition(seconds);
        m_playingSlots |= static_cast<uint8_t>(1u << slot);
    });
    CDXGraph* audio = ShownAudioGraph();
    if (audio) {
        if (audio->IsRunning()) {
            audio->Pause();
        }
        audio->SetCurrentPosition(seconds);
    }
    m_playFrom = seconds;
    m_playStart = m_clock->Now() + kStartLead;
    ForEachShownGraph([&](int, int, CDXGraph* graph) { graph->RunAt(m_playStart); });
    if (audio) {
        audio->RunAt(m_playStart);
    }
    m_positionSeconds = static_cast<float>(seconds);
}

void CPelvorMediaPlayerDlg::PauseAllAt(double seconds) {
    const HWND self = GetSafeHwnd();
    ForEachShownGraph([&](int channel, int slot, CDXGraph* graph) {
        if (!graph->IsPaused()) {
            graph->Pause();
        }
        graph->SetCurrentPosition(seconds);
        m_playingSlots &= static_cast<uint8_t>(~(1u << slot));
        EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), TRUE);
    });
    if (CDXGraph* audio = ShownAudioGraph()) {
        if (!audio->IsPaused()) {
            audio->Pause();
        }
        audio->SetCurrentPosition(seconds);
    }
    m_playingSlots = 0;
    m_positionSeconds = static_cast<float>(seconds);
    if (m_totalSeconds > 0) {
        SetBarPosition(static_cast<int>(seconds * 1000.0 / m_totalSeconds));
    }
    UpdateData(FALSE);
}

void CPelvorMediaPlayerDlg::JoinPlayback(int slot, CDXGraph* graph) {
    if (m_playingSlots == 0) {
        // Paused or stopped: it shows the picture of the position, as the others do.
        graph->SetCurrentPosition(m_positionSeconds);
        graph->Pause();
        return;
    }
    const REFERENCE_TIME start = m_clock->Now() + kStartLead;
    graph->SetCurrentPosition(m_playFrom + (start - m_playStart) / kUnitsPerSecond);
    graph->RunAt(start);
    m_playingSlots |= static_cast<uint8_t>(1u << slot);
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
    // The position stays: the other channels go on from it.
    m_positionSeconds = std::min(m_positionSeconds, m_totalSeconds);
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
        set->audioGraph->UseClock(m_clock.get());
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
        // Attaching enables the boxes of the channels this recording has.
        EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), FALSE);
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
        graph->UseClock(m_clock.get());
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
    graph->UseClock(m_clock.get());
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
    // The channel boxes stay usable: a camera can be switched on or off while playing.
    PlayAllFrom(m_playingSlots != 0 ? PlaybackPosition() : TransportSeconds());
}

void CPelvorMediaPlayerDlg::OnPause() {
    if (m_currentEntry == -1) {
        return;
    }
    PauseAllAt(m_playingSlots != 0 ? PlaybackPosition() : TransportSeconds());
    EnableWindow(GetDlgItem(GetSafeHwnd(), IDC_SEEK_BAR), TRUE);
}

void CPelvorMediaPlayerDlg::OnStop() {
    if (m_currentEntry == -1) {
        return;
    }
    const HWND self = GetSafeHwnd();
    // Each channel is paused on its picture at the start first, so that the stopped pane
    // shows that picture and not the last one played.
    ForEachShownGraph([&](int channel, int slot, CDXGraph* graph) {
        graph->Pause();
        graph->SetCurrentPosition(0);
        EnableWindow(GetDlgItem(self, IDC_CHANNEL1_CHECK + channel - 1), TRUE);
        m_playingSlots &= static_cast<uint8_t>(~(1u << slot));
    });
    const auto deadline = std::chrono::steady_clock::now() + kStopPictureWait;
    ForEachShownGraph([&](int, int, CDXGraph* graph) {
        while (!graph->IsPaused() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        graph->Stop();
    });
    if (CDXGraph* audio = ShownAudioGraph()) {
        audio->SetCurrentPosition(0);
        audio->Stop();
    }
    m_playingSlots = 0;
    SetBarPosition(0);
    m_positionSeconds = 0;
    UpdateData(FALSE);
    EnableWindow(GetDlgItem(self, IDC_SEEK_BAR), TRUE);
}

void CPelvorMediaPlayerDlg::OnReplay() {
    if (m_currentEntry == -1) {
        return;
    }
    PlayAllFrom(0);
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
            JoinPlayback(slot, graph);
        }
        const bool sound = ShownAudioGraph() != nullptr;
        AudioLink(channel, true);
        if (!sound && ShownAudioGraph() && m_playingSlots != 0) {
            // The sound comes back: everything starts again with it, on its clock.
            PlayAllFrom(PlaybackPosition());
        } else if (!sound && ShownAudioGraph()) {
            ShownAudioGraph()->SetCurrentPosition(m_positionSeconds);
            ShownAudioGraph()->Pause();
        }
    } else if (!checked && m_slotGraphs[slot]) {
        const float position = m_positionSeconds;
        if (singleFirst) {
            DetachSlotZeroReset();
            ShowWindow(self, SW_SHOW);
            InvalidateRect(self, nullptr, TRUE);
        } else {
            DetachSlot(slot);
        }
        // The sound may go with the channel: the clock then runs on without it, from the
        // time it stands at.
        AudioLink(channel, false);
        const media::ComPtr<IReferenceClock> sound = SoundClock();
        m_clock->Follow(sound.get());
        // Unchecking a channel never moves the position.
        if (m_slotGraphs[0] || m_slotGraphs[1] || m_slotGraphs[2] || m_slotGraphs[3]) {
            m_positionSeconds = position;
            if (m_totalSeconds > 0) {
                SetBarPosition(static_cast<int>(position * 1000.0 / m_totalSeconds));
            }
            UpdateData(FALSE);
        }
    }
    const int count = CountCheckedChannels();
    if (checked && count == 2) {
        SwitchToFourLayout();
    } else if (count == 1) {
        SwitchToSingleLayout();
    }
}
