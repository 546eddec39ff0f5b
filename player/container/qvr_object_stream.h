// A recording as the split's outputs see it: which outputs a split has, and the stream of
// whole media objects each output receives (routing of streams to outputs, the key-frame
// gate of each channel, the sound's gate, the layer header in front of a channel's first
// key frame, the sound's blocks without their markers, objects collected across packets),
// on one time line found by a bounded scan of the recording's start. The split hands the
// objects to its writers; the channel reader hands them out one by one.
#pragma once

#include "player/container/qvr_file.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_writer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What a split of a recording writes, from its header alone.
struct QvrOutputPlan {
    int32_t sync = 0;
    int32_t audio_definition = 0;
    bool audio_in_video = false;       // the sound travels inside its channel's file
    int32_t keep_slot = -1;            // the channel file that carries the sound, -1 none
    int32_t audio_slot = -1;           // where the sound's objects go, -1 nowhere
    bool outputs[QVR_SLOT_COUNT] = {}; // the outputs the split makes
    bool outputs_have_video = false;   // a stream properties object besides the audio one
    uint32_t block = 0;                // the sound's ADPCM block size
    const QvrAudioFormat* audio_format = nullptr;
    uint8_t resolution_code = 2;
    uint8_t vol[QVR_VOL_SIZE] = {}; // the layer header put in front of a first key frame
};

// Checks the recorder's header layout and plans the outputs. Returns 0, or
// QVR_ERROR_INTERNAL before the data object header was read, QVR_ERROR_INVALID_OBJECT_SIZE
// for a header without the recorder's fixed fields, QVR_ERROR_INVALID_VALUE for a preroll
// beyond 32-bit milliseconds.
int32_t qvr_plan_outputs(const QvrFile* recording, int32_t sync, QvrOutputPlan* plan);

// Where a media object's first piece lies: packet index << 16 | payload index.
using QvrObjectPlace = uint64_t;
inline constexpr QvrObjectPlace QVR_PLACE_NONE = UINT64_MAX;
inline QvrObjectPlace qvr_place(uint64_t packet, uint32_t payload) {
    return (packet << 16) | payload;
}
inline uint64_t qvr_place_packet(QvrObjectPlace at) {
    return at >> 16;
}

// One whole media object as its output receives it.
struct QvrMediaObject {
    int32_t slot;
    uint8_t stream;
    uint8_t key;
    uint8_t number;
    uint32_t pts; // milliseconds, preroll removed, before the time line's shift
    QvrObjectPlace at;
    const QvrSpan* spans; // the bytes: the sound's cleaned, a first key frame's with its VOL
    uint32_t span_count;
    uint32_t size;
    bool lasting; // the spans stay valid until the recording is closed (a mapped one's)
};

class QvrObjectSink {
public:
    virtual ~QvrObjectSink() = default;
    virtual int32_t take(const QvrMediaObject& object) = 0;
};

class QvrObjectStream {
public:
    QvrObjectStream(QvrFile* recording, const QvrOutputPlan& plan, QvrObjectSink* sink);
    ~QvrObjectStream();
    QvrObjectStream(const QvrObjectStream&) = delete;
    QvrObjectStream& operator=(const QvrObjectStream&) = delete;

    // Whether an output is open (all the plan's outputs are at first); a closed one gets
    // nothing, and a closed sound output gives the sound nowhere to go.
    void set_output(int32_t slot, bool open);

    // Finds where each output's content begins and the shift of the common time line,
    // then goes back to the first packet. Reads the recording's start only: until every
    // output began, or the packets are sent so far past the earliest start that nothing
    // later can begin before it (see kScanMarginMs).
    // Returns 0 or QVR_ERROR_OUTOFMEM / QVR_ERROR_SEEK_FAILED; a broken packet is met again
    // by the walk.
    int32_t scan_start_times();
    // Scans on, past the bound, until every track of `tracks` (bit n for track n) has begun or
    // the recording ends; keeps the shift. Then goes back to the first packet.
    int32_t scan_until_started(uint32_t tracks);
    uint32_t shift_ms() const { return shift_ms_; }
    // Tracks: 0 the sound (in whichever output it goes), 1-4 the channels' pictures.
    // Where the track's content begins (milliseconds, preroll removed, unshifted) and its
    // first object; -1 and QVR_PLACE_NONE while not known.
    int64_t first_ms(int32_t track) const { return first_ms_[track]; }
    QvrObjectPlace first_at(int32_t track) const { return first_at_[track]; }
    // The least presentation time, preroll included, of the objects handed on so far.
    uint64_t first_presentation() const { return first_presentation_; }

    // To the first packet, every gate as at the start.
    int32_t rewind();
    // Reads the next packet: its length (> 0), 0 at the end, or a QVR_ERROR_* code.
    int32_t read_packet();
    // Hands the last packet's finished objects to the sink: 0 or a QVR_ERROR_* code.
    int32_t dispatch();

    // Continues reading at packet `index` (the count of packets at most) as the walk from
    // the start reads it: an object the walk collects across the packets before is followed
    // but not handed on, and from there on an object is followed exactly where the walk
    // would collect it, so that every packet parses as it does in the walk. Every slot then
    // starts at the place `resume` gives its tracks (none: it gets nothing).
    int32_t position(uint64_t index);
    // From the place `at` on (after `position`), the track's objects are handed on: with
    // `fresh`, through the gates as at the recording's start (`at` is where the track
    // begins), else as after its start.
    void resume(int32_t track, QvrObjectPlace at, bool fresh);

    // Reads packets [from, to) and tells `seen` of every object's first piece (no bytes,
    // no gates; `at`, slot, stream, key and pts set). Stops at the first error.
    int32_t survey(uint64_t from, uint64_t to,
                   const std::function<void(const QvrMediaObject&)>& seen);

    // Reads the send time of packet `index` from its header alone.
    int32_t send_time(uint64_t index, uint32_t* time);

private:
    // The identity of a media object, from its first payload.
    struct ObjectId {
        uint8_t stream;
        uint8_t key;
        uint8_t number;
        uint32_t pts;
        int32_t slot;
        QvrObjectPlace at;
    };
    // A media object spanning packets, collected piece by piece: the pieces of a mapped
    // recording where they lie, any other piece copied into `copies`.
    struct Collection {
        bool active = false;
        bool discard = false; // followed for its continuation only
        ObjectId id{};
        uint32_t size = 0;
        uint32_t got = 0;
        bool lasting = true;        // every piece lies in the recording's map
        std::vector<QvrSpan> spans; // a copied piece has no bytes until the object is whole
        std::vector<uint8_t> copies;
        QvrContinuation continuation{};
    };
    enum class Mode { walk, scan, survey };

    int32_t scan(uint32_t must_start, bool bounded);
    bool audio_open() const;
    bool resumed(int32_t track, QvrObjectPlace at);
    bool walk_takes(const QvrPayload& payload, uint32_t index, int32_t slot,
                    QvrObjectPlace at) const;
    int32_t follow(const QvrPayload& payload, const ObjectId& id);
    int32_t lead_in(uint64_t from, uint64_t index);
    int32_t go_to(uint64_t packet);
    int32_t handle(const QvrPayload& payload, uint32_t index);
    void begin_collection(const QvrPayload& payload, const ObjectId& id, bool discard);
    int32_t collect(const QvrPayload& payload);
    int32_t place(const ObjectId& id, const QvrSpan* spans, uint32_t count, uint32_t size,
                  bool lasting);
    void note_start(const ObjectId& id, const uint8_t* data, uint32_t size);
    uint64_t clean_audio(const uint8_t* data, uint32_t size, uint8_t* out);
    void reset_gates();

    QvrFile* rec_;
    QvrOutputPlan plan_;
    QvrObjectSink* sink_;
    bool open_[QVR_SLOT_COUNT] = {};
    int32_t audio_slot_ = -1;
    QvrPacketPtr packet_;
    Mode mode_ = Mode::walk;
    const std::function<void(const QvrMediaObject&)>* seen_ = nullptr;
    // The gates.
    bool key_seen_[QVR_SLOT_COUNT] = {};
    bool vol_check_[QVR_SLOT_COUNT] = {};
    bool vol_pending_[QVR_SLOT_COUNT] = {};
    bool any_key_seen_ = false;
    bool audio_seen_ = false; // the sound's lead-in went with its first object
    // Where the walk from the start let each channel's first key frame through (none: not
    // yet), known for the places before packet `walked_until_`; `gates_learned_` once the
    // recording was read on for the channels not found at first.
    QvrObjectPlace opened_at_[QVR_SLOT_COUNT] = {QVR_PLACE_NONE, QVR_PLACE_NONE, QVR_PLACE_NONE,
                                                 QVR_PLACE_NONE, QVR_PLACE_NONE};
    uint64_t walked_until_ = 0;
    bool gates_learned_ = false;
    // After `position`: where each slot starts again.
    bool resuming_ = false;
    bool audio_forced_ = false;
    QvrObjectPlace resume_at_[QVR_SLOT_COUNT] = {};
    bool resume_pending_[QVR_SLOT_COUNT] = {};
    bool resume_fresh_[QVR_SLOT_COUNT] = {};
    // The start of each output: milliseconds, preroll removed; -1 none yet.
    int64_t first_ms_[QVR_SLOT_COUNT] = {-1, -1, -1, -1, -1};
    QvrObjectPlace first_at_[QVR_SLOT_COUNT] = {QVR_PLACE_NONE, QVR_PLACE_NONE, QVR_PLACE_NONE,
                                                QVR_PLACE_NONE, QVR_PLACE_NONE};
    uint32_t shift_ms_ = 0;
    uint64_t first_presentation_ = UINT64_MAX;
    Collection collection_;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> gathered_;
};
