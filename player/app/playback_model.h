// The playback of the open recording, under the player's window: the graphs of its
// channels by slot and the graph of its sound, the one clock they all follow and the one
// position they stand at, and the sound's volume and output device. The window drives
// it from its controls and shows what it answers; snapshots and export reach the graphs
// through it.
//
// Channels and slots: channel c (1..4) is present when bit c-1 of the channel mask is
// set; its graph sits in slot SlotOfChannel(c), the number of present channels below it.
// A channel is shown or hidden (the window's check box c), and so is the sound (the
// Audio box): only what is shown plays. Every change of what is shown is reported to the
// listener, so that the boxes always say what plays.
//
// Ownership: the model owns the prepared recordings (RecordingSet) and their graphs, and
// a reference to each audio output device; the slots and the audio graph point into
// the open recording. Windows appear only as the handles graphs notify and render into.
//
// Threads: the GUI thread only.
#pragma once

#include "platform/media/com_ptr.h"
#include "platform/ui/window_types.h"
#include "player/app/recording_types.h"
#include "player/engine/recording_clock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CDXGraph;
struct IBaseFilter;

// What preparing a recording left to play.
struct PreparedRecording {
    // The recording itself, or a folder of the files a split made of it.
    std::wstring path;
    bool split = false;
    // Where each file of the split begins on the recording's time line (name, seconds).
    std::vector<std::pair<std::string, double>> starts;
    // The recording's slots read straight from it: bit n for slot n with content (0 the
    // sound alone, 1-4 the channels), in audio/video synchronisation mode `sync`.
    bool direct = false;
    int32_t sync = 0;
    uint8_t slots = 0;
    // Channel slots the recording has that did not begin within the start scan: they
    // open once the check walk meets their first picture.
    uint8_t late = 0;
};

// What opening a recording's slots found.
struct OpenedSlots {
    RecordingSet* set = nullptr; // null: nothing to show or hear
    int largeFrames = 0;         // large frames of every channel file
    int playable = 0;            // channel files with a graph
    int32_t error = 0; // the QVR_ERROR_* code a slot read straight met when opening; 0 none
};

class PlaybackModel {
public:
    // Told when channel c (1..4), or the sound when channel is 0, is shown or hidden.
    using ShownListener = std::function<void(int channel, bool shown)>;

    PlaybackModel();
    ~PlaybackModel();
    PlaybackModel(const PlaybackModel&) = delete;
    PlaybackModel& operator=(const PlaybackModel&) = delete;

    void SetShownListener(ShownListener listener) { listener_ = std::move(listener); }

    // ---- Opening and closing recordings ----------------------------------------------
    // A recording is about to be opened: no channel is present, the sound follows none.
    void BeginOpening();
    // The channel (0-based) whose box brings the sound along; -1 none.
    void SetSoundChannel(int channel) { soundChannel_ = channel; }
    int SoundChannel() const { return soundChannel_; }
    // Builds a graph for each playable channel and for the sound of `prepared`, each
    // notifying `owner`, into a new recording appended to Sets(); the channel mask says
    // which channels it has. Nothing is appended when nothing can be shown or heard. The
    // graphs of a recording read straight from it stand where their slots begin.
    OpenedSlots OpenSlots(const PreparedRecording& prepared, HWND owner);
    // Channel `channel` (1..4) of the recording read straight from `path`, which began
    // after the start scan of opening, joins `set` (the open recording) through the same
    // opening as its other channels: its graph stands where the channel begins, in the
    // slot that answers, not yet attached. -1 when the set already has the channel or its
    // graph cannot be made.
    int OpenLateChannel(RecordingSet* set, const std::wstring& path, int channel, int32_t sync,
                        HWND owner);
    // Takes `set` as a recording of its own, its channel mask the model's from now on.
    void AdoptSet(RecordingSet* set);
    const std::vector<RecordingSet*>& Sets() const { return sets_; }
    // Tears down the graphs of set k and deletes it; false when there is no set k.
    bool DeleteSet(int k);
    // Tears down every graph of `set`, its sound's included (the set stays).
    static void ReleaseGraphs(RecordingSet* set);
    // Deletes every set (their graphs torn down already): nothing is attached or plays.
    void DeleteAllSets();
    // The one clock every graph of the recording follows.
    CRecordingClock* Clock() const { return clock_.get(); }
    // The clock follows no sound and the position goes back to the start.
    void ResetTimeLine();

    // ---- Channels and slots ----------------------------------------------------------
    uint8_t ChannelMask() const { return channelMask_; }
    void SetChannelMask(uint8_t mask) { channelMask_ = mask; }
    int SlotOfChannel(int channel) const;
    // The channel (1..4) that owns slot s; 0 when none does.
    int ChannelOfSlot(int slot) const;
    CDXGraph* Slot(int slot) const { return slots_[slot]; }
    const std::array<CDXGraph*, 4>& Slots() const { return slots_; }
    bool AnySlot() const;
    bool IsChannelShown(int channel) const;
    void SetChannelShown(int channel, bool shown);
    // Puts `graph` into `slot`, channel `channel` shown; its duration joins the total.
    void AttachSlot(int slot, int channel, CDXGraph* graph);
    // Stops the slot's graph at its start, takes it out of its pane and of the slot, its
    // channel hidden and its duration forgotten; false when the slot was empty.
    bool DetachSlot(int slot);
    // Stops the slot's graph at its start and takes it out of its pane and of the slot;
    // false when the slot was empty.
    bool ClearSlot(int slot);
    // A slot's duration leaves the total; its playing bit goes too.
    void ForgetSlotDuration(int slot);
    // Calls `action` for every shown channel whose slot holds a graph, in channel order.
    void ForEachShownGraph(
        const std::function<void(int channel, int slot, CDXGraph* graph)>& action) const;
    // The graph of channel c when it is shown, else null.
    CDXGraph* ShownGraph(int channel) const;
    // The graph follows the recording's clock, and its file begins where the split put it.
    void JoinRecordingTimeLine(CDXGraph* graph, const std::string& fileName);
    // Seeks the graph to its start and stops it unless it reads stopped.
    static void StopAtStart(CDXGraph* graph);

    // ---- The sound -------------------------------------------------------------------
    bool IsSoundShown() const { return soundShown_; }
    void SetSoundShown(bool shown);
    // The attached audio graph, shown or not; null without one.
    CDXGraph* AudioGraph() const { return audio_; }
    // The audio graph when the sound is shown and one is attached, else null.
    CDXGraph* ShownAudioGraph() const { return soundShown_ ? audio_ : nullptr; }
    // The open recording's audio graph, attached or not; null without one.
    CDXGraph* RecordingAudioGraph() const;
    // The set's audio graph, when it has one, attached and shown as the recording opens;
    // else the sound shown when a shown channel's own file carries it.
    void AttachSetAudio(RecordingSet* set);
    // Shows the sound and attaches the recording's audio graph when none is.
    void LinkAudio();
    // Hides the sound; an attached audio graph is stopped at its start and detached.
    void DetachAudio();
    // The sound goes with channel `channel` when it is the one that brings it along.
    void AudioLink(int channel, bool on);
    // The graph renders sound (it has an audio renderer).
    static bool CarriesSound(CDXGraph* graph);

    // ---- Transport -------------------------------------------------------------------
    // Something plays.
    bool IsPlaying() const { return playingSlots_ != 0; }
    uint8_t PlayingSlots() const { return playingSlots_; }
    float TotalSeconds() const { return totalSeconds_; }
    void SetTotalSeconds(float seconds) { totalSeconds_ = seconds; }
    // Where the recording stands: the last position while nothing plays.
    float PositionSeconds() const { return positionSeconds_; }
    void SetPositionSeconds(float seconds) { positionSeconds_ = seconds; }
    // The recording's position: from the clock while anything plays, else where it stands.
    double Position() const;
    // The position taken from the clock while anything plays; answers it.
    double FollowClock();
    // Nothing counts as playing any more (its graphs are gone or stopped).
    void ForgetPlaying() { playingSlots_ = 0; }
    // Seeks every shown graph and the sound to `seconds` and starts them on one clock time.
    void PlayFrom(double seconds);
    // Pauses every shown graph and the sound on `seconds`.
    void PauseAt(double seconds);
    // Every shown channel paused on its picture at the start, then stopped, and the sound
    // stopped at its start.
    void StopAll();
    // Seeks every shown graph to `seconds`.
    void SeekShown(double seconds);
    // Moves the recording to `seconds`: playing on from there when it plays. The position
    // stays at the start when nothing shown could be moved.
    void SeekTo(double seconds);
    // Brings the graph of `slot` in at the current position, in step with the others.
    void JoinPlayback(int slot, CDXGraph* graph);
    // The clock follows the shown sound, or runs on from where it stands without one.
    void FollowShownSound();
    // Drains the events of every slot's graph; true when the recording played to its end
    // (every channel is then back at its start, the sound stopped there).
    bool HandleGraphEvents();

    // ---- Volume ----------------------------------------------------------------------
    // The renderer's level for a volume (0..100): hundredths of a decibel, -10000 silent.
    static LONG VolumeLevel(int volume, bool muted);
    int Volume() const { return volume_; }
    bool Muted() const { return muted_; }
    // Sets the volume or mute on every graph of the open recording that renders sound.
    void SetVolume(int volume);
    void SetMuted(bool muted);
    void ApplyVolume();

    // ---- Audio output devices --------------------------------------------------------
    void EnumerateAudioDevices();
    const std::vector<media::ComPtr<IBaseFilter>>& AudioDevices() const { return audioDevices_; }
    const std::vector<std::wstring>& AudioDeviceNames() const { return audioDeviceNames_; }
    int SelectedAudioDevice() const { return selectedAudioDevice_; }
    // The device the user chose for the sound; null until one is chosen (the default).
    IBaseFilter* ChosenAudioDevice() const;
    // Device `index` of the list, or kDefaultAudioDevice, plays the recording's sound;
    // every shown graph is left paused on the position it stood at (`position`). False
    // (nothing changed) without an audio graph or for an index off the list.
    static constexpr int kDefaultAudioDevice = -1;
    bool UseAudioDevice(int index, HWND owner, double* position);

private:
    // The clock of the shown sound (a reference held by the result); none when no sound
    // is shown.
    media::ComPtr<IReferenceClock> SoundClock() const;
    void OpenWorkFolder(const std::wstring& folder, RecordingSet* set, HWND owner,
                        OpenedSlots* opened);
    void OpenRecordingSlots(const PreparedRecording& prepared, RecordingSet* set, HWND owner,
                            OpenedSlots* opened);
    // The graph of `slot` of the recording at `path`, on the recording's clock; null when
    // it cannot be made, the QVR_ERROR_* code met then in `error` unless one is there.
    CDXGraph* OpenRecordingGraph(const std::wstring& path, int slot, int32_t sync, HWND owner,
                                 int32_t* error);
    // Puts the graph of `channel` into `set` and the channel mask in channel order;
    // answers its slot.
    int AddChannelGraph(RecordingSet* set, int channel, CDXGraph* graph);
    void Tell(int channel, bool shown) const;

    std::vector<RecordingSet*> sets_;
    std::array<CDXGraph*, 4> slots_{};
    std::array<double, 4> slotSeconds_{};
    CDXGraph* audio_ = nullptr;
    uint8_t channelMask_ = 0;
    uint8_t shownChannels_ = 0; // bit c-1: channel c is shown
    bool soundShown_ = false;
    int soundChannel_ = -1;
    uint8_t playingSlots_ = 0;
    float totalSeconds_ = 0;
    float positionSeconds_ = 0;

    // Every graph of the recording follows clock_. While anything plays, the position is
    // playFrom_ at clock time playStart_ and runs on with the clock.
    media::ComPtr<CRecordingClock> clock_ = CRecordingClock::Create();
    REFERENCE_TIME playStart_ = 0;
    double playFrom_ = 0;
    std::vector<std::pair<std::string, double>> splitStarts_;

    int volume_ = 100;
    bool muted_ = false;

    std::vector<media::ComPtr<IBaseFilter>> audioDevices_;
    std::vector<std::wstring> audioDeviceNames_;
    int selectedAudioDevice_ = 0;
    // A device was chosen: later recordings play their sound on it too.
    bool audioDeviceChosen_ = false;

    ShownListener listener_;
};
