// The playback of the open recording: opening its slots, showing and hiding channels
// and the sound, the transport on one clock and one position, the volume and the audio
// output device.
#include "player/app/playback_model.h"

#include "platform/media/wide_string.h"
#include "player/app/work_folders.h"
#include "player/container/qvr_recording.h"
#include "player/engine/audio_devices.h"
#include "player/engine/dxgraph.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The recording's slot of its sound alone (1-4 are the channels).
constexpr int kSoundSlot = 0;

constexpr double kUnitsPerSecond = 10000000.0;
// Between the command and the clock time the graphs start at: every graph has been
// seeked and told to run by then, and has its first picture decoded.
constexpr REFERENCE_TIME kStartLead = 150 * 10000;
// How long a stop waits for the pictures at the start before it stops the graphs.
constexpr auto kStopPictureWait = std::chrono::seconds(3);

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name holds `part` at a position after its first character.
bool HasPartAfterFirst(const std::string& name, const std::string& part) {
    const size_t at = name.find(part);
    return at != std::string::npos && at > 0;
}

// A channel file of a work folder: "Video%d.qvr", or "%s_Video%d.asf" when the split
// kept the audio inside a channel file.
bool IsChannelFile(const std::string& name) {
    if (HasPartAfterFirst(name, ".qvr")) {
        return true;
    }
    const size_t video = name.rfind("_Video");
    return video != std::string::npos && name.size() > 4 &&
           name.compare(name.size() - 4, 4, ".asf") == 0;
}

// The split writes a file for every channel; one the recording lacks ends before its
// first packet (its header is the recording's) and would only show a black pane.
bool CarriesPackets(const std::string& path) {
    bool carries = false;
    QvrFile* file = nullptr;
    if (qvr_open_recording(path.c_str(), &file) >= 0) {
        struct stat info {};
        carries =
            stat(path.c_str(), &info) == 0 &&
            static_cast<uint64_t>(info.st_size) >= file->data->packets_position + file->packet_size;
    }
    qvr_file_close(file);
    return carries;
}

void ReleaseGraph(CDXGraph* graph) {
    graph->SetNotifyWindow(nullptr);
    graph->ReleaseGraph();
    delete graph;
}

// A graph built for the file, or null when it cannot be.
CDXGraph* OpenFileGraph(const std::wstring& file, HWND owner) {
    auto* graph = new CDXGraph;
    if (graph->CreateGraph(owner) && graph->OpenFile(file)) {
        return graph;
    }
    graph->ReleaseGraph();
    delete graph;
    return nullptr;
}

} // namespace

PlaybackModel::PlaybackModel() = default;

PlaybackModel::~PlaybackModel() {
    for (RecordingSet* set : sets_) {
        ReleaseGraphs(set);
        delete set;
    }
}

void PlaybackModel::Tell(int channel, bool shown) const {
    if (listener_) {
        listener_(channel, shown);
    }
}

// ---- Opening and closing recordings -------------------------------------------------

void PlaybackModel::BeginOpening() {
    channelMask_ = 0;
    soundChannel_ = -1;
}

OpenedSlots PlaybackModel::OpenSlots(const PreparedRecording& prepared, HWND owner) {
    OpenedSlots opened;
    auto* set = new RecordingSet;
    if (prepared.direct) {
        OpenRecordingSlots(prepared, set, owner, &opened);
    } else if (prepared.split) {
        splitStarts_ = prepared.starts;
        OpenWorkFolder(prepared.path, set, owner, &opened);
    } else if (CDXGraph* graph = OpenFileGraph(prepared.path, owner)) {
        graph->UseClock(clock_.get());
        channelMask_ = 1;
        opened.largeFrames = graph->mLargeFrameCount;
        opened.playable = 1;
        set->graphs.push_back(graph);
    }
    if (set->graphs.empty() && !set->audioGraph) {
        delete set;
        channelMask_ = 0;
        return opened;
    }
    set->channelMask = channelMask_;
    sets_.push_back(set);
    opened.set = set;
    return opened;
}

void PlaybackModel::OpenWorkFolder(const std::wstring& folder, RecordingSet* set, HWND owner,
                                   OpenedSlots* opened) {
    int n = 0;
    for (const std::string& entryPath : ListFolderSorted(media::WideToUtf8(folder))) {
        const std::string name = FileName(entryPath);
        const std::wstring wide = media::Utf8ToWide(entryPath);
        if (HasPartAfterFirst(name, ".wav")) {
            set->audioGraph = new CDXGraph;
            set->audioGraph->SetAudioRenderer(ChosenAudioDevice());
            if (set->audioGraph->CreateGraph(owner)) {
                if (set->audioGraph->OpenFile(wide)) {
                    JoinRecordingTimeLine(set->audioGraph, name);
                } else {
                    ReleaseGraph(set->audioGraph);
                    set->audioGraph = nullptr;
                }
            } else {
                delete set->audioGraph;
                set->audioGraph = nullptr;
            }
            // The audio file is no channel, whether its graph could be made or not:
            // channel k stays on box k.
            --n;
        } else if (IsChannelFile(name) && CarriesPackets(entryPath)) {
            if (CDXGraph* graph = OpenFileGraph(wide, owner)) {
                JoinRecordingTimeLine(graph, name);
                ++opened->playable;
                if (n >= 0 && n < 8) {
                    channelMask_ |= static_cast<uint8_t>(1u << n);
                }
                opened->largeFrames += graph->mLargeFrameCount;
                set->graphs.push_back(graph);
            }
        }
        ++n;
    }
}

CDXGraph* PlaybackModel::OpenRecordingGraph(const std::wstring& path, int slot, int32_t sync,
                                            HWND owner, int32_t* error) {
    // Each graph reads its slot with a reader of its own and stands where the slot begins.
    auto* graph = new CDXGraph;
    if (slot == kSoundSlot) {
        graph->SetAudioRenderer(ChosenAudioDevice());
    }
    if (graph->CreateGraph(owner) && graph->OpenRecordingChannel(path, slot, sync)) {
        graph->UseClock(clock_.get());
        return graph;
    }
    if (graph->mOpenResult < 0 && error && *error == 0) {
        *error = graph->mOpenResult;
    }
    ReleaseGraph(graph);
    return nullptr;
}

int PlaybackModel::AddChannelGraph(RecordingSet* set, int channel, CDXGraph* graph) {
    // The graphs of the set and the slots stay in channel order: those of later channels
    // move up one, with what the model keeps of them.
    const int slot = SlotOfChannel(channel);
    set->graphs.insert(set->graphs.begin() + std::min<size_t>(slot, set->graphs.size()), graph);
    if ((channelMask_ >> channel) != 0 && slot < 4) {
        for (int s = 3; s > slot; --s) {
            slots_[s] = slots_[s - 1];
            slotSeconds_[s] = slotSeconds_[s - 1];
        }
        slots_[slot] = nullptr;
        slotSeconds_[slot] = 0;
        const auto below = static_cast<uint8_t>((1u << slot) - 1);
        playingSlots_ =
            static_cast<uint8_t>((playingSlots_ & below) | ((playingSlots_ & ~below) << 1));
    }
    channelMask_ |= static_cast<uint8_t>(1u << (channel - 1));
    set->channelMask = channelMask_;
    return slot;
}

void PlaybackModel::OpenRecordingSlots(const PreparedRecording& prepared, RecordingSet* set,
                                       HWND owner, OpenedSlots* opened) {
    if (prepared.slots & (1u << kSoundSlot)) {
        set->audioGraph =
            OpenRecordingGraph(prepared.path, kSoundSlot, prepared.sync, owner, &opened->error);
    }
    for (int slot = 1; slot <= 4; ++slot) {
        if ((prepared.slots & (1u << slot)) == 0) {
            continue;
        }
        if (CDXGraph* graph =
                OpenRecordingGraph(prepared.path, slot, prepared.sync, owner, &opened->error)) {
            ++opened->playable;
            opened->largeFrames += graph->mLargeFrameCount;
            AddChannelGraph(set, slot, graph);
        }
    }
}

int PlaybackModel::OpenLateChannel(RecordingSet* set, const std::wstring& path, int channel,
                                   int32_t sync, HWND owner) {
    if (!set || channel < 1 || channel > 4 || ((channelMask_ >> (channel - 1)) & 1) ||
        std::find(sets_.begin(), sets_.end(), set) == sets_.end()) {
        return -1;
    }
    CDXGraph* graph = OpenRecordingGraph(path, channel, sync, owner, nullptr);
    return graph ? AddChannelGraph(set, channel, graph) : -1;
}

void PlaybackModel::AdoptSet(RecordingSet* set) {
    sets_.push_back(set);
    channelMask_ = set->channelMask;
    totalSeconds_ = 0;
}

bool PlaybackModel::DeleteSet(int k) {
    if (k < 0 || k >= static_cast<int>(sets_.size())) {
        return false;
    }
    RecordingSet* set = sets_[k];
    ReleaseGraphs(set);
    delete set;
    sets_.erase(sets_.begin() + k);
    return true;
}

void PlaybackModel::ReleaseGraphs(RecordingSet* set) {
    for (CDXGraph* graph : set->graphs) {
        ReleaseGraph(graph);
    }
    set->graphs.clear();
    if (set->audioGraph) {
        ReleaseGraph(set->audioGraph);
        set->audioGraph = nullptr;
    }
}

void PlaybackModel::DeleteAllSets() {
    for (RecordingSet* set : sets_) {
        ReleaseGraphs(set);
        delete set;
    }
    sets_.clear();
    audio_ = nullptr;
    playingSlots_ = 0;
}

void PlaybackModel::ResetTimeLine() {
    clock_->Follow(nullptr); // the sound's renderer may go next
    positionSeconds_ = 0;
}

// ---- Channels and slots -------------------------------------------------------------

int PlaybackModel::SlotOfChannel(int channel) const {
    int slot = 0;
    for (int bit = 0; bit < channel - 1; ++bit) {
        slot += (channelMask_ >> bit) & 1;
    }
    return slot;
}

int PlaybackModel::ChannelOfSlot(int slot) const {
    int seen = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((channelMask_ >> bit) & 1) {
            if (seen == slot) {
                return bit + 1;
            }
            ++seen;
        }
    }
    return 0;
}

bool PlaybackModel::AnySlot() const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const CDXGraph* graph) { return graph != nullptr; });
}

bool PlaybackModel::IsChannelShown(int channel) const {
    return channel >= 1 && channel <= 4 && ((shownChannels_ >> (channel - 1)) & 1);
}

void PlaybackModel::SetChannelShown(int channel, bool shown) {
    if (channel < 1 || channel > 4) {
        return;
    }
    const auto bit = static_cast<uint8_t>(1u << (channel - 1));
    shownChannels_ = shown ? shownChannels_ | bit : shownChannels_ & ~bit;
    Tell(channel, shown);
}

void PlaybackModel::AttachSlot(int slot, int channel, CDXGraph* graph) {
    slots_[slot] = graph;
    slotSeconds_[slot] = graph->GetDuration();
    if (slotSeconds_[slot] > totalSeconds_) {
        totalSeconds_ = static_cast<float>(slotSeconds_[slot]);
    }
    SetChannelShown(channel, true);
}

bool PlaybackModel::ClearSlot(int slot) {
    CDXGraph* graph = slots_[slot];
    if (!graph) {
        return false;
    }
    StopAtStart(graph);
    graph->SetDisplayWindow(nullptr);
    slots_[slot] = nullptr;
    return true;
}

bool PlaybackModel::DetachSlot(int slot) {
    if (!ClearSlot(slot)) {
        return false;
    }
    if (const int channel = ChannelOfSlot(slot)) {
        SetChannelShown(channel, false);
    }
    ForgetSlotDuration(slot);
    return true;
}

void PlaybackModel::ForgetSlotDuration(int slot) {
    if (totalSeconds_ == static_cast<float>(slotSeconds_[slot])) {
        double longest = 0;
        for (int other = 0; other < 4; ++other) {
            if (other != slot && slots_[other] && slotSeconds_[other] > longest) {
                longest = slotSeconds_[other];
            }
        }
        totalSeconds_ = static_cast<float>(longest);
    }
    slotSeconds_[slot] = 0;
    // The position stays: the other channels go on from it.
    positionSeconds_ = std::min(positionSeconds_, totalSeconds_);
    playingSlots_ &= static_cast<uint8_t>(~(1u << slot));
}

void PlaybackModel::ForEachShownGraph(
    const std::function<void(int channel, int slot, CDXGraph* graph)>& action) const {
    for (int channel = 1; channel <= 4; ++channel) {
        if (!IsChannelShown(channel)) {
            continue;
        }
        const int slot = SlotOfChannel(channel);
        if (CDXGraph* graph = slots_[slot]) {
            action(channel, slot, graph);
        }
    }
}

CDXGraph* PlaybackModel::ShownGraph(int channel) const {
    return IsChannelShown(channel) ? slots_[SlotOfChannel(channel)] : nullptr;
}

void PlaybackModel::JoinRecordingTimeLine(CDXGraph* graph, const std::string& fileName) {
    graph->UseClock(clock_.get());
    // The split's time line begins with its earliest output; each file stands where its
    // own first moment is on it.
    bool any = false;
    double earliest = 0;
    double own = 0;
    for (const auto& [name, start] : splitStarts_) {
        earliest = any ? std::min(earliest, start) : start;
        any = true;
        if (name == fileName) {
            own = start;
        }
    }
    graph->mStartOffset = any ? own - earliest : 0.0;
}

void PlaybackModel::StopAtStart(CDXGraph* graph) {
    graph->SetCurrentPosition(0);
    if (!graph->IsStopped()) {
        graph->Stop();
    }
}

// ---- The sound ----------------------------------------------------------------------

void PlaybackModel::SetSoundShown(bool shown) {
    soundShown_ = shown;
    Tell(0, shown);
}

CDXGraph* PlaybackModel::RecordingAudioGraph() const {
    return sets_.empty() ? nullptr : sets_.front()->audioGraph;
}

void PlaybackModel::AttachSetAudio(RecordingSet* set) {
    if (set->audioGraph) {
        set->audioGraph->UseClock(clock_.get());
        audio_ = set->audioGraph;
        SetSoundShown(true);
        return;
    }
    // With synchronisation on the sound plays inside a channel's own file: the box says
    // so while that channel is shown.
    ForEachShownGraph([&](int, int, CDXGraph* graph) {
        if (CarriesSound(graph)) {
            SetSoundShown(true);
        }
    });
}

void PlaybackModel::LinkAudio() {
    SetSoundShown(true);
    if (!audio_) {
        audio_ = RecordingAudioGraph();
    }
}

void PlaybackModel::DetachAudio() {
    SetSoundShown(false);
    if (audio_) {
        StopAtStart(audio_);
        audio_ = nullptr;
    }
}

void PlaybackModel::AudioLink(int channel, bool on) {
    if (channel - 1 != soundChannel_) {
        return;
    }
    const bool shown = soundShown_;
    if (on) {
        if (!shown) {
            LinkAudio();
        }
    } else if (shown && audio_) {
        DetachAudio();
    } else {
        SetSoundShown(false);
    }
}

bool PlaybackModel::CarriesSound(CDXGraph* graph) {
    LONG level = 0;
    return graph && graph->BasicAudio() && SUCCEEDED(graph->BasicAudio()->get_Volume(&level));
}

media::ComPtr<IReferenceClock> PlaybackModel::SoundClock() const {
    if (CDXGraph* audio = ShownAudioGraph()) {
        return audio->RendererClock();
    }
    // A channel file split with the sound inside plays it in its own graph.
    media::ComPtr<IReferenceClock> clock;
    ForEachShownGraph([&](int, int, CDXGraph* graph) {
        if (!clock) {
            clock = graph->RendererClock();
        }
    });
    return clock;
}

void PlaybackModel::FollowShownSound() {
    const media::ComPtr<IReferenceClock> sound = SoundClock();
    clock_->Follow(sound.get());
}

// ---- Transport ----------------------------------------------------------------------

double PlaybackModel::Position() const {
    if (playingSlots_ == 0) {
        return positionSeconds_;
    }
    const REFERENCE_TIME now = clock_->Now();
    const double played = now > playStart_ ? (now - playStart_) / kUnitsPerSecond : 0.0;
    return std::min(playFrom_ + played, static_cast<double>(totalSeconds_));
}

double PlaybackModel::FollowClock() {
    const double position = Position();
    positionSeconds_ = static_cast<float>(position);
    return position;
}

void PlaybackModel::PlayFrom(double seconds) {
    FollowShownSound();
    // Everything stands at the position before any graph starts, so that all start on
    // one clock time.
    ForEachShownGraph([&](int, int slot, CDXGraph* graph) {
        if (graph->IsRunning()) {
            graph->Pause();
        }
        graph->SetCurrentPosition(seconds);
        playingSlots_ |= static_cast<uint8_t>(1u << slot);
    });
    CDXGraph* audio = ShownAudioGraph();
    if (audio) {
        if (audio->IsRunning()) {
            audio->Pause();
        }
        audio->SetCurrentPosition(seconds);
    }
    playFrom_ = seconds;
    playStart_ = clock_->Now() + kStartLead;
    ForEachShownGraph([&](int, int, CDXGraph* graph) { graph->RunAt(playStart_); });
    if (audio) {
        audio->RunAt(playStart_);
    }
    positionSeconds_ = static_cast<float>(seconds);
}

void PlaybackModel::PauseAt(double seconds) {
    ForEachShownGraph([&](int, int, CDXGraph* graph) {
        if (!graph->IsPaused()) {
            graph->Pause();
        }
        graph->SetCurrentPosition(seconds);
    });
    if (CDXGraph* audio = ShownAudioGraph()) {
        if (!audio->IsPaused()) {
            audio->Pause();
        }
        audio->SetCurrentPosition(seconds);
    }
    playingSlots_ = 0;
    positionSeconds_ = static_cast<float>(seconds);
}

void PlaybackModel::StopAll() {
    // Each channel is paused on its picture at the start first, so that the stopped pane
    // shows that picture and not the last one played.
    ForEachShownGraph([&](int, int slot, CDXGraph* graph) {
        graph->Pause();
        graph->SetCurrentPosition(0);
        playingSlots_ &= static_cast<uint8_t>(~(1u << slot));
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
    playingSlots_ = 0;
    positionSeconds_ = 0;
}

void PlaybackModel::SeekShown(double seconds) {
    ForEachShownGraph([seconds](int, int, CDXGraph* graph) { graph->SetCurrentPosition(seconds); });
}

void PlaybackModel::SeekTo(double seconds) {
    bool seeked = false;
    ForEachShownGraph([&](int, int, CDXGraph*) { seeked = true; });
    if (playingSlots_ != 0) {
        // Playing on from the new position, every channel and the sound together.
        PlayFrom(seconds);
    } else {
        SeekShown(seconds);
        if (CDXGraph* audio = ShownAudioGraph()) {
            audio->SetCurrentPosition(seconds);
            seeked = true;
        }
    }
    positionSeconds_ = seeked ? static_cast<float>(seconds) : 0.0f;
}

void PlaybackModel::JoinPlayback(int slot, CDXGraph* graph) {
    if (playingSlots_ == 0) {
        // Paused or stopped: it shows the picture of the position, as the others do.
        graph->SetCurrentPosition(positionSeconds_);
        graph->Pause();
        return;
    }
    REFERENCE_TIME start = clock_->Now() + kStartLead;
    if (graph->mStartOffset > playFrom_ + (start - playStart_) / kUnitsPerSecond) {
        // A channel that begins later shows its first picture while it waits for its
        // moment: paused on it first, as the graphs are when playing starts.
        graph->Pause();
        graph->SetCurrentPosition(playFrom_ + (start - playStart_) / kUnitsPerSecond);
        const auto deadline = std::chrono::steady_clock::now() + kStopPictureWait;
        while (!graph->IsPaused() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        start = clock_->Now() + kStartLead;
    }
    graph->SetCurrentPosition(playFrom_ + (start - playStart_) / kUnitsPerSecond);
    graph->RunAt(start);
    playingSlots_ |= static_cast<uint8_t>(1u << slot);
}

bool PlaybackModel::HandleGraphEvents() {
    bool ended = false;
    for (int slot = 0; slot < 4; ++slot) {
        CDXGraph* graph = slots_[slot];
        if (!graph || graph->HandleGraphEvents() != 2) {
            continue;
        }
        playingSlots_ &= static_cast<uint8_t>(~(1u << slot));
        if (playingSlots_ == 0) {
            // The recording has ended: every channel goes back to its start, paused.
            SeekShown(0);
            positionSeconds_ = 0;
            if (audio_) {
                StopAtStart(audio_);
            }
            ended = true;
        }
    }
    return ended;
}

// ---- Volume -------------------------------------------------------------------------

LONG PlaybackModel::VolumeLevel(int volume, bool muted) {
    // The bar is linear in loudness as heard: 50 is half the amplitude, -6 dB.
    if (muted || volume <= 0) {
        return -10000;
    }
    const double level = 2000.0 * std::log10(std::min(volume, 100) / 100.0);
    return static_cast<LONG>(std::lround(std::max(level, -10000.0)));
}

void PlaybackModel::SetVolume(int volume) {
    volume_ = std::clamp(volume, 0, 100);
    ApplyVolume();
}

void PlaybackModel::SetMuted(bool muted) {
    muted_ = muted;
    ApplyVolume();
}

void PlaybackModel::ApplyVolume() {
    const LONG level = VolumeLevel(volume_, muted_);
    for (RecordingSet* set : sets_) {
        for (CDXGraph* graph : set->graphs) {
            if (CarriesSound(graph)) {
                graph->BasicAudio()->put_Volume(level);
            }
        }
        if (CarriesSound(set->audioGraph)) {
            set->audioGraph->BasicAudio()->put_Volume(level);
        }
    }
}

// ---- Audio output devices -----------------------------------------------------------

void PlaybackModel::EnumerateAudioDevices() {
    EnumerateAudioRenderers(&audioDevices_, &audioDeviceNames_);
}

IBaseFilter* PlaybackModel::ChosenAudioDevice() const {
    if (!audioDeviceChosen_ || selectedAudioDevice_ < 0 ||
        selectedAudioDevice_ >= static_cast<int>(audioDevices_.size())) {
        return nullptr;
    }
    return audioDevices_[selectedAudioDevice_].get();
}

bool PlaybackModel::UseAudioDevice(int index, HWND owner, double* position) {
    CDXGraph* audio = RecordingAudioGraph();
    const bool fallback = index == kDefaultAudioDevice;
    if (!audio || (!fallback && (index < 0 || index >= static_cast<int>(audioDevices_.size())))) {
        return false;
    }
    if (!fallback) {
        selectedAudioDevice_ = index;
    }
    audioDeviceChosen_ = !fallback;
    *position = Position();
    // The old renderer's clock goes with it.
    clock_->Follow(nullptr);
    ChooseAudioDevice(audio, slots_.data(), ChosenAudioDevice(), owner);
    ApplyVolume(); // the new renderer starts at full volume
    audio->UseClock(clock_.get());
    // Every graph is paused now, on one position: Play resumes them all.
    PauseAt(*position);
    return true;
}
