#include "player/container/qvr_object_stream.h"

#include "player/container/qvr_errors.h"
#include "player/container/qvr_header.h"
#include "player/container/qvr_recording.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

constexpr uint8_t kAudioStream = 1;
constexpr uint8_t kLastVideoStream = 5;
constexpr uint8_t kMarker0 = 0xE1;
constexpr uint8_t kMarker1 = 0x1E;
constexpr int32_t kNoChannel = 4; // an audio channel definition that names no channel

// A packet is sent before the objects in it are presented, at most the preroll before:
// an object's presentation time (preroll removed) is never below its packet's send time
// less the preroll. Once the packets are sent this far past the earliest start found,
// nothing later can begin before it. The margin beyond the preroll allows for a recorder
// whose send clock runs a little ahead of its cameras' clocks; it costs a few seconds of
// packets at most.
constexpr uint64_t kScanMarginMs = 5000;

// Packets read in front of a place reading continues at, for what the walk collects there.
constexpr uint64_t kLeadPackets = 8;

// Video object and video object layer start codes and the recorder's layer header, as
// stored for 640 x 480.
constexpr uint8_t kVolTemplate[QVR_VOL_SIZE] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                                                0x20, 0x00, 0xC8, 0x88, 0xBA, 0x98, 0x51,
                                                0x40, 0x43, 0xC1, 0x41, 0x83};

// The fixed header fields of the recorder's layout: [first, end).
constexpr uint64_t kFixedFields[][2] = {
    {QVR_STREAM_NUMBER_OFFSET, QVR_STREAM_NUMBER_OFFSET + 4},
    {QVR_FOURCC_OFFSET, QVR_FOURCC_OFFSET + 4},
    {QVR_CODEC_FOURCC_OFFSET, QVR_CODEC_FOURCC_OFFSET + 4},
    {QVR_SETTINGS_OFFSET, QVR_AUDIO_OFFSETS_OFFSET + 1},
};

// Copies the first `limit` bytes of the spans to `out`.
void gather(const QvrSpan* spans, uint32_t count, uint64_t limit, uint8_t* out) {
    for (uint32_t i = 0; i < count && limit > 0; ++i) {
        const uint64_t n = std::min<uint64_t>(spans[i].size, limit);
        if (n > 0) {
            std::memcpy(out, spans[i].bytes, n);
        }
        out += n;
        limit -= n;
    }
}

// Room for `size` bytes, grown (never shrunk) by the vector's own rule.
bool reserve(std::vector<uint8_t>& buffer, uint64_t size) {
    if (size > buffer.max_size()) {
        return false;
    }
    try {
        if (buffer.size() < size) {
            buffer.resize(size);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The recorder's header layout must hold its fixed fields, outside the audio stream
// properties object that the writers may cut out.
int32_t check_layout(uint64_t header_size, uint64_t spo_position, uint64_t spo_size) {
    const uint64_t object_size = header_size - QVR_DATA_OBJECT_FIXED_SIZE;
    if (header_size < QVR_DATA_OBJECT_FIXED_SIZE || object_size < QVR_MIN_FIXED_HEADER_SIZE) {
        return QVR_ERROR_INVALID_OBJECT_SIZE;
    }
    if (spo_size != 0) {
        for (const auto& field : kFixedFields) {
            if (field[0] < spo_position + spo_size && spo_position < field[1]) {
                return QVR_ERROR_INVALID_OBJECT_SIZE;
            }
        }
    }
    return 0;
}

// A channel file is opened as a recording is, so its byte at the audio channel
// definition's place must name a definition. Where the audio stream properties object lies
// in front of that place, cutting it out moves a later byte of the header there: in the
// recorder's layout the zeroed room of the audio offset table; a header whose byte there
// names no definition is refused before any file is made.
int32_t check_outputs_definition(const uint8_t* header_bytes, uint64_t header_size,
                                 uint64_t spo_position, uint64_t spo_size) {
    if (spo_size == 0 || spo_position > QVR_AUDIO_DEFINITION_OFFSET) {
        return 0;
    }
    const uint64_t moved = QVR_AUDIO_DEFINITION_OFFSET + spo_size;
    if (moved < header_size && (header_bytes[moved] & 0x0F) > QVR_MAX_AUDIO_DEFINITION) {
        return QVR_ERROR_INVALID_OBJECT_SIZE;
    }
    return 0;
}

// The writers patch the recorder's fixed fields in every channel file: each must lie in
// the object the recorder keeps there (or in padding, which stands for a stream the
// recording lacks), else the patches would break some other object of the header.
int32_t check_fixed_places(const QvrHeader* header, uint64_t spo_size) {
    constexpr uint64_t kVideoSpoOffset = 180;
    for (size_t i = 0; i < std::size(kFixedFields); ++i) {
        // The codec entry's FourCC is patched only where the audio object is cut out.
        if (kFixedFields[i][0] == QVR_CODEC_FOURCC_OFFSET && spo_size == 0) {
            continue;
        }
        bool placed = false;
        for (const QvrObject* o = header->first; o != nullptr && !placed; o = o->next) {
            const uint64_t at = static_cast<uint64_t>(o->full - header->bytes);
            if (kFixedFields[i][0] < at || kFixedFields[i][1] > at + o->size) {
                continue;
            }
            switch (kFixedFields[i][0]) {
            case QVR_STREAM_NUMBER_OFFSET:
            case QVR_FOURCC_OFFSET:
                placed = (o->type == QVR_GUID_STREAM_PROPERTIES && at == kVideoSpoOffset) ||
                         o->type == QVR_GUID_PADDING;
                break;
            case QVR_CODEC_FOURCC_OFFSET:
                placed = o->type == QVR_GUID_CODEC_LIST || o->type == QVR_GUID_PADDING;
                break;
            default: // the recorder's settings
                placed = o->type == QVR_GUID_UNKNOWN || o->type == QVR_GUID_PADDING;
            }
        }
        if (!placed) {
            return QVR_ERROR_INVALID_OBJECT_SIZE;
        }
    }
    return 0;
}

void plan_streams(const QvrFile* rec, QvrOutputPlan* plan) {
    std::memcpy(plan->vol, kVolTemplate, sizeof(plan->vol));
    for (int s = 0; s < kLastVideoStream; ++s) {
        const QvrStreamInfo& entry = rec->streams[s];
        if (entry.type == QVR_STREAM_AUDIO && entry.format != nullptr) {
            plan->block = static_cast<const QvrAudioFormat*>(entry.format)->block_align;
        } else if (entry.type == QVR_STREAM_VIDEO && entry.format != nullptr) {
            const auto* video = static_cast<const QvrVideoFormat*>(entry.format);
            const uint32_t w = video->bmi_width;
            const uint32_t h = video->bmi_height;
            uint8_t* vol = plan->vol;
            plan->resolution_code = qvr_resolution_code(w, h);
            vol[13] = static_cast<uint8_t>((vol[13] & 0xF0) | ((w >> 9) & 0x0F));
            vol[14] = static_cast<uint8_t>((w >> 1) & 0xFF);
            vol[15] =
                static_cast<uint8_t>(((w << 7) & 0x80) | (vol[15] & 0x40) | ((h >> 7) & 0x3F));
            vol[16] = static_cast<uint8_t>(((h << 1) & 0xFE) | (vol[16] & 0x01));
            break;
        }
    }
    for (const QvrStreamInfo& entry : rec->streams) {
        if (entry.type == QVR_STREAM_AUDIO && entry.format != nullptr) {
            plan->audio_format = static_cast<const QvrAudioFormat*>(entry.format);
            break;
        }
    }
}

} // namespace

int32_t qvr_plan_outputs(const QvrFile* rec, int32_t sync, QvrOutputPlan* plan) {
    *plan = QvrOutputPlan{};
    uint64_t header_size = 0;
    const uint8_t* header_bytes =
        rec != nullptr && rec->header != nullptr ? qvr_header_bytes(rec, &header_size) : nullptr;
    if (header_bytes == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    const uint64_t spo_position = rec->audio_spo_position;
    const uint64_t spo_size = rec->audio_spo_size;
    if (int32_t result = check_layout(header_size, spo_position, spo_size); result < 0) {
        return result;
    }
    if (int32_t result = check_fixed_places(rec->header, spo_size); result < 0) {
        return result;
    }
    if (int32_t result =
            check_outputs_definition(header_bytes, header_size, spo_position, spo_size);
        result < 0) {
        return result;
    }
    // Times in the packets are 32-bit milliseconds; a preroll beyond them would make the
    // outputs' durations, and the index that has an entry per second of them, absurd.
    if (rec->preroll > UINT32_MAX) {
        return QVR_ERROR_INVALID_VALUE;
    }
    const QvrHeader* header = rec->header;
    for (const QvrObject* o = header->first; o != nullptr; o = o->next) {
        const uint64_t at = static_cast<uint64_t>(o->full - header->bytes);
        if (o->type == QVR_GUID_STREAM_PROPERTIES && !(spo_size != 0 && at == spo_position)) {
            plan->outputs_have_video = true;
        }
    }
    plan_streams(rec, plan);
    plan->sync = sync;
    plan->audio_definition = rec->audio_channel_definition;
    // With synchronisation on the audio travels inside its channel's file; a definition
    // that names no channel keeps it in the WAV file.
    plan->audio_in_video = sync && plan->audio_definition < kNoChannel;
    plan->keep_slot = plan->audio_in_video ? plan->audio_definition + 1 : -1;
    if (plan->audio_format != nullptr && plan->block != 0) {
        plan->audio_slot = plan->audio_in_video ? plan->keep_slot : QVR_WAV_SLOT;
    }
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (slot == QVR_WAV_SLOT) {
            // No WAV file for a recording without an audio stream: its header would describe
            // no format at all.
            plan->outputs[slot] = !plan->audio_in_video && plan->audio_format != nullptr;
        } else {
            // Without a video stream a channel file would hold no stream at all.
            plan->outputs[slot] = plan->outputs_have_video || slot == plan->keep_slot;
        }
    }
    return 0;
}

QvrObjectStream::QvrObjectStream(QvrFile* recording, const QvrOutputPlan& plan, QvrObjectSink* sink)
    : rec_(recording), plan_(plan), sink_(sink), audio_slot_(plan.audio_slot) {
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        open_[slot] = plan.outputs[slot];
    }
}

QvrObjectStream::~QvrObjectStream() = default;

void QvrObjectStream::set_output(int32_t slot, bool open) {
    open_[slot] = open;
    if (!open && slot == audio_slot_) {
        audio_slot_ = -1;
    }
}

void QvrObjectStream::reset_gates() {
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        key_seen_[slot] = false;
        vol_check_[slot] = false;
        vol_pending_[slot] = false;
        resume_pending_[slot] = false;
    }
    any_key_seen_ = false;
    audio_seen_ = false;
    resuming_ = false;
    audio_forced_ = false;
    collection_.active = false;
    collection_.spans.clear();
}

int32_t QvrObjectStream::rewind() {
    reset_gates();
    const QvrIoStream& stream = rec_->stream;
    if (stream.seek == nullptr ||
        stream.seek(stream.opaque, static_cast<int64_t>(rec_->data->packets_position)) != 0) {
        return QVR_ERROR_SEEK_FAILED;
    }
    rec_->position = rec_->data->packets_position;
    rec_->packets_read = 0;
    return 0;
}

int32_t QvrObjectStream::read_packet() {
    if (packet_ == nullptr) {
        packet_.reset(qvr_packet_create(rec_, 1));
        if (packet_ == nullptr) {
            return QVR_ERROR_OUTOFMEM;
        }
    }
    return qvr_get_packet(rec_, packet_.get(),
                          collection_.active ? &collection_.continuation : nullptr);
}

int32_t QvrObjectStream::dispatch() {
    if (packet_->payload_count == 0) {
        return 0;
    }
    // A packet whose first payload continues an object begun before the place reading
    // started from: its identity may be zeroed, and nothing of it is wanted.
    uint32_t first = 0;
    if (resuming_ && !collection_.active && packet_->payloads[0].stream_number == 0) {
        first = 1;
    } else if (packet_->payloads[0].stream_number > kLastVideoStream) {
        return QVR_ERROR_INVALID_STREAM_NUMBER;
    }
    for (uint32_t i = first; i < packet_->payload_count; ++i) {
        if (int32_t result = handle(packet_->payloads[i], i); result < 0) {
            return result;
        }
    }
    if (!resuming_ && mode_ != Mode::survey) {
        walked_until_ = std::max(walked_until_, rec_->packets_read);
    }
    return 0;
}

bool QvrObjectStream::audio_open() const {
    if (audio_slot_ < 0 || !open_[audio_slot_]) {
        return false;
    }
    if (resuming_) {
        return audio_forced_;
    }
    if (plan_.audio_definition >= kNoChannel) {
        return any_key_seen_;
    }
    return open_[plan_.audio_definition + 1] && key_seen_[plan_.audio_definition + 1];
}

// After `position`: whether the slot's object at `at` is handed on; the slot's gates are
// set as it starts again.
bool QvrObjectStream::resumed(int32_t track, QvrObjectPlace at) {
    if (at < resume_at_[track]) {
        return false;
    }
    if (resume_pending_[track]) {
        resume_pending_[track] = false;
        const bool fresh = resume_fresh_[track];
        if (track == 0) {
            audio_forced_ = true;
            audio_seen_ = !fresh;
        } else {
            key_seen_[track] = !fresh;
            vol_check_[track] = false;
            vol_pending_[track] = false;
        }
    }
    return true;
}

// Whether the walk from the start collects the object whose first piece is `payload`: its
// output is open and its gate lets it through there.
bool QvrObjectStream::walk_takes(const QvrPayload& payload, uint32_t index, int32_t slot,
                                 QvrObjectPlace at) const {
    if (slot < 0 || !open_[slot]) {
        return false;
    }
    auto opened_before = [&](int32_t channel) {
        return open_[channel] && opened_at_[channel] < at;
    };
    if (payload.stream_number == kAudioStream) {
        if (plan_.audio_definition >= kNoChannel) {
            for (int32_t channel = 1; channel < QVR_SLOT_COUNT; ++channel) {
                if (opened_before(channel)) {
                    return true;
                }
            }
            return false;
        }
        return opened_before(plan_.audio_definition + 1);
    }
    const bool piece = payload.datalen != payload.media_object_size;
    const bool last = index + 1 == packet_->payload_count;
    return opened_before(slot) || (payload.key_frame && (!piece || last));
}

// An object the walk collects but that is not handed on here: followed, so that the next
// packet reads as it does in the walk, or the walk's error where it cannot be.
int32_t QvrObjectStream::follow(const QvrPayload& payload, const ObjectId& id) {
    if (payload.datalen == payload.media_object_size) {
        return 0;
    }
    if (payload.datalen > payload.media_object_size) {
        return QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE;
    }
    begin_collection(payload, id, true);
    return collect(payload);
}

int32_t QvrObjectStream::handle(const QvrPayload& payload, uint32_t index) {
    if (payload.stream_number == 0 || payload.stream_number > kLastVideoStream) {
        return QVR_ERROR_INVALID_STREAM_NUMBER;
    }
    if (collection_.active) {
        return collect(payload);
    }
    const QvrObjectPlace at = qvr_place(rec_->packets_read - 1, index);
    const bool audio = payload.stream_number == kAudioStream;
    const bool piece = payload.datalen != payload.media_object_size;
    const int32_t slot = audio ? audio_slot_ : payload.stream_number - 1;
    const ObjectId id{payload.stream_number,
                      payload.key_frame,
                      static_cast<uint8_t>(payload.media_object_number),
                      payload.pts,
                      slot,
                      at};
    if (mode_ == Mode::survey) {
        if (payload.media_object_offset != 0) {
            return 0;
        }
        if (seen_ != nullptr) {
            (*seen_)(QvrMediaObject{slot, id.stream, id.key, id.number, id.pts, at, nullptr, 0,
                                    payload.media_object_size, false});
        }
        if (piece && payload.datalen < payload.media_object_size &&
            walk_takes(payload, index, slot, at)) {
            begin_collection(payload, id, true);
            return collect(payload);
        }
        return 0;
    }
    // The first piece of an object carries its own presentation time.
    if (payload.media_object_offset == 0 && payload.replicated != nullptr &&
        payload.replicated_length >= 8) {
        first_presentation_ =
            std::min<uint64_t>(first_presentation_, qvr_get_u32(payload.replicated + 4));
    }
    // A later piece of an object whose first piece was not taken.
    if (slot < 0 || payload.media_object_offset != 0) {
        return 0;
    }
    if (resuming_) {
        // After `position` an object is collected where the walk from the start collects
        // it, handed on or not.
        if (!walk_takes(payload, index, slot, at)) {
            return 0;
        }
        if (!open_[slot] || !resumed(audio ? 0 : slot, at)) {
            return follow(payload, id);
        }
    } else if (!open_[slot]) {
        return 0;
    }
    if (audio) {
        if (!audio_open()) {
            return resuming_ ? follow(payload, id) : 0;
        }
    } else if (!key_seen_[slot]) {
        const bool last = index + 1 == packet_->payload_count;
        if (!payload.key_frame || (piece && !last)) {
            return resuming_ ? follow(payload, id) : 0;
        }
        key_seen_[slot] = true;
        any_key_seen_ = true;
        vol_check_[slot] = true;
        if (!resuming_) {
            opened_at_[slot] = std::min(opened_at_[slot], at);
        }
    }
    if (!piece) {
        const QvrSpan whole{payload.data, payload.datalen};
        return place(id, &whole, 1, payload.datalen, packet_->mapped != 0);
    }
    if (payload.datalen > payload.media_object_size) {
        return QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE;
    }
    begin_collection(payload, id, mode_ == Mode::scan);
    return collect(payload);
}

void QvrObjectStream::begin_collection(const QvrPayload& payload, const ObjectId& id,
                                       bool discard) {
    Collection& c = collection_;
    c.active = true;
    c.discard = discard;
    c.id = id;
    c.size = payload.media_object_size;
    c.got = 0;
    c.lasting = true;
    c.spans.clear();
    c.copies.clear();
    // The identity the next packet's first payload continues from.
    c.continuation = qvr_continuation_of(payload, rec_->preroll);
}

int32_t QvrObjectStream::collect(const QvrPayload& payload) {
    Collection& c = collection_;
    if (payload.media_object_size != c.size) {
        return QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE;
    }
    uint32_t take = payload.datalen;
    if (take > c.size - c.got) {
        // Only the recording's very last packet may hold more than the object still lacks.
        const bool last = rec_->packets_read >= rec_->data_packets_count;
        if (!last || packet_->payload_count != 1) {
            return QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE;
        }
        take = c.size - c.got;
    }
    if (take > 0 && c.discard) {
        // Only where the object begins matters, not its bytes.
    } else if (take > 0) {
        try {
            if (packet_->mapped) {
                c.spans.push_back(QvrSpan{payload.data, take});
            } else {
                // The packet's buffer is read over by the next packet.
                c.copies.insert(c.copies.end(), payload.data, payload.data + take);
                c.spans.push_back(QvrSpan{nullptr, take});
                c.lasting = false;
            }
        } catch (const std::bad_alloc&) {
            return QVR_ERROR_OUTOFMEM;
        }
    }
    c.got += take;
    c.continuation.collected = c.got;
    if (c.got < c.size) {
        return 0;
    }
    c.active = false;
    if (c.discard) {
        if (mode_ == Mode::scan) {
            note_start(c.id, nullptr, c.size);
        }
        return 0;
    }
    uint64_t at = 0;
    for (QvrSpan& span : c.spans) {
        if (span.bytes == nullptr) {
            span.bytes = c.copies.data() + at;
            at += span.size;
        }
    }
    return place(c.id, c.spans.data(), static_cast<uint32_t>(c.spans.size()), c.size, c.lasting);
}

// The first picture of a channel, the first sound that the audio gate lets through (an
// object without any block marker is not taken).
void QvrObjectStream::note_start(const ObjectId& id, const uint8_t* data, uint32_t size) {
    const int32_t track = id.stream == kAudioStream ? 0 : id.slot;
    if (first_ms_[track] >= 0) {
        return;
    }
    bool marked = id.stream != kAudioStream || data == nullptr;
    for (uint32_t at = 0; !marked && at + 1 < size; ++at) {
        marked = data[at] == kMarker0 && data[at + 1] == kMarker1;
    }
    if (marked) {
        first_ms_[track] = id.pts;
        first_at_[track] = id.at;
    }
}

// Audio objects are runs of blocks, each behind the marker E1 1E; the markers go.
uint64_t QvrObjectStream::clean_audio(const uint8_t* data, uint32_t size, uint8_t* out) {
    const uint32_t block = plan_.block;
    auto marker_at = [&](uint64_t at) {
        return at + 1 < size && data[at] == kMarker0 && data[at + 1] == kMarker1;
    };
    uint64_t first = 0;
    while (first + 1 < size && !marker_at(first)) {
        ++first;
    }
    if (!marker_at(first)) {
        return 0; // no block can be told apart in it: nothing of it is kept
    }
    uint64_t n = 0;
    // Bytes in front of the first marker: the recorder's lead-in in the first object taken,
    // kept as they are in every later one.
    if (audio_seen_) {
        std::memcpy(out, data, first);
        n = first;
    }
    audio_seen_ = true;
    uint64_t at = first;
    for (;;) {
        const uint64_t start = at + 2;
        if (start + block > size) {
            if (first > 0 && start < size) {
                std::memcpy(out + n, data + start, size - start);
                n += size - start;
            }
            break;
        }
        std::memcpy(out + n, data + start, block);
        n += block;
        at = start + block;
        while (at < size && !marker_at(at)) {
            ++at; // bytes that are neither marker nor block
        }
        if (at >= size) {
            break;
        }
    }
    return n;
}

int32_t QvrObjectStream::place(const ObjectId& id, const QvrSpan* spans, uint32_t count,
                               uint32_t size, bool lasting) {
    // The first pass only notes where each output begins; the walk too, for an output that
    // began past the first pass's bound.
    note_start(id, count == 1 ? spans[0].bytes : nullptr, size);
    if (mode_ == Mode::scan) {
        return 0;
    }
    if (id.stream == kAudioStream) {
        const uint8_t* data = count == 1 ? spans[0].bytes : nullptr;
        if (count != 1) {
            if (!reserve(gathered_, size)) {
                return QVR_ERROR_OUTOFMEM;
            }
            gather(spans, count, size, gathered_.data());
            data = gathered_.data();
        }
        if (!reserve(scratch_, size)) {
            return QVR_ERROR_OUTOFMEM;
        }
        const uint64_t kept = clean_audio(data, size, scratch_.data());
        if (kept == 0) {
            return 0;
        }
        const QvrSpan cleaned{scratch_.data(), static_cast<uint32_t>(kept)};
        return sink_->take(QvrMediaObject{id.slot, id.stream, id.key, id.number, id.pts, id.at,
                                          &cleaned, 1, static_cast<uint32_t>(kept), false});
    }
    if (vol_check_[id.slot]) {
        vol_check_[id.slot] = false;
        uint8_t head[QVR_VOL_SIZE];
        gather(spans, count, sizeof(head), head);
        vol_pending_[id.slot] =
            !(size >= QVR_VOL_SIZE && std::memcmp(head, plan_.vol, QVR_VOL_SIZE) == 0);
    }
    QvrMediaObject object{id.slot, id.stream, id.key, id.number, id.pts,
                          id.at,   spans,     count,  size,      lasting};
    QvrSpan with_vol{};
    if (vol_pending_[id.slot]) {
        // The decoder needs the layer header in front of the first key frame.
        if (size > UINT32_MAX - QVR_VOL_SIZE) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        if (!reserve(scratch_, static_cast<uint64_t>(size) + QVR_VOL_SIZE)) {
            return QVR_ERROR_OUTOFMEM;
        }
        std::memcpy(scratch_.data(), plan_.vol, QVR_VOL_SIZE);
        gather(spans, count, size, scratch_.data() + QVR_VOL_SIZE);
        with_vol = QvrSpan{scratch_.data(), size + QVR_VOL_SIZE};
        object.spans = &with_vol;
        object.span_count = 1;
        object.lasting = false;
        object.size = size + QVR_VOL_SIZE;
        vol_pending_[id.slot] = false;
    }
    return sink_->take(object);
}

int32_t QvrObjectStream::scan(uint32_t must_start, bool bounded) {
    mode_ = Mode::scan;
    int32_t result = rewind();
    while (result == 0) {
        const int32_t got = read_packet();
        if (got <= 0 || dispatch() < 0) {
            break; // an error here is met again, and reported, by the walk
        }
        bool started = true;
        int64_t earliest = -1;
        for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
            // A channel's gate too: where it opened tells later reads what the walk collects.
            if ((must_start & (1u << slot)) != 0 &&
                (first_ms_[slot] < 0 || (slot > 0 && opened_at_[slot] == QVR_PLACE_NONE))) {
                started = false;
            }
            if (first_ms_[slot] >= 0 && (earliest < 0 || first_ms_[slot] < earliest)) {
                earliest = first_ms_[slot];
            }
        }
        if (started) {
            break;
        }
        if (bounded && earliest >= 0 && !collection_.active &&
            packet_->send_time > static_cast<uint64_t>(earliest) + rec_->preroll + kScanMarginMs) {
            break;
        }
    }
    mode_ = Mode::walk;
    if (result == 0) {
        result = rewind();
    }
    return result;
}

// One shift for every output of the split: the earliest content moves to the first send
// time, and every other output keeps its distance from it as recorded. A recording whose
// channels all begin together gives each output the times it would get on its own.
int32_t QvrObjectStream::scan_start_times() {
    uint32_t slots = 0;
    for (int32_t slot = 1; slot < QVR_SLOT_COUNT; ++slot) {
        if (open_[slot]) {
            slots |= 1u << slot;
        }
    }
    if (audio_slot_ >= 0) {
        slots |= 1u;
    }
    const int32_t result = scan(slots, true);
    int64_t earliest = -1;
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (first_ms_[slot] >= 0 && (earliest < 0 || first_ms_[slot] < earliest)) {
            earliest = first_ms_[slot];
        }
    }
    shift_ms_ =
        earliest >= QVR_FIRST_SEND_TIME ? static_cast<uint32_t>(earliest - QVR_FIRST_SEND_TIME) : 0;
    return result;
}

int32_t QvrObjectStream::scan_until_started(uint32_t slots) {
    return scan(slots, false);
}

int32_t QvrObjectStream::position(uint64_t index) {
    index = std::min(index, rec_->data_packets_count);
    // What the walk collects depends on where each channel's gate opened: a channel not
    // found yet is looked for once, to its gate or the end.
    uint32_t unknown = 0;
    for (int32_t slot = 1; slot < QVR_SLOT_COUNT; ++slot) {
        if (open_[slot] && opened_at_[slot] == QVR_PLACE_NONE) {
            unknown |= 1u << slot;
        }
    }
    if (unknown != 0 && !gates_learned_ && walked_until_ < rec_->data_packets_count) {
        gates_learned_ = true;
        if (int32_t result = scan(unknown, false); result < 0) {
            return result;
        }
    }
    reset_gates();
    resuming_ = true;
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        resume_at_[slot] = QVR_PLACE_NONE;
    }
    const uint64_t from = index > kLeadPackets ? index - kLeadPackets : 0;
    if (int32_t result = lead_in(from, index); result < 0) {
        return result;
    }
    return go_to(index);
}

int32_t QvrObjectStream::go_to(uint64_t packet) {
    const QvrIoStream& stream = rec_->stream;
    const uint64_t offset = rec_->data->packets_position + packet * rec_->packet_size;
    if (stream.seek == nullptr || stream.seek(stream.opaque, static_cast<int64_t>(offset)) != 0) {
        return QVR_ERROR_SEEK_FAILED;
    }
    rec_->position = offset;
    rec_->packets_read = packet;
    return 0;
}

// Reads packets [from, index) as the walk does, so that what the walk collects across the
// packets in front of `index` is known there. Reading starts from the object packet `from`
// continues, as its piece in the packet before gives it: from the recording's first packet
// this is the walk's own reading, and further on the packets read in between settle it.
int32_t QvrObjectStream::lead_in(uint64_t from, uint64_t index) {
    if (from > 0) {
        if (int32_t result = go_to(from - 1); result < 0) {
            return result;
        }
        if (read_packet() > 0 && packet_->payload_count > 0) {
            const uint32_t i = packet_->payload_count - 1;
            const QvrPayload& last = packet_->payloads[i];
            const uint64_t end = static_cast<uint64_t>(last.media_object_offset) + last.datalen;
            const bool known = last.stream_number != 0 && last.stream_number <= kLastVideoStream;
            const int32_t slot =
                last.stream_number == kAudioStream ? audio_slot_ : last.stream_number - 1;
            const QvrObjectPlace at = qvr_place(from - 1, i);
            // A later piece: collected where its gate was open in front of it.
            const bool taken =
                known && (last.media_object_offset == 0 || last.stream_number == kAudioStream
                              ? walk_takes(last, i, slot, at)
                              : open_[slot] && opened_at_[slot] < at);
            if (taken && end < last.media_object_size) {
                const ObjectId id{last.stream_number,
                                  last.key_frame,
                                  static_cast<uint8_t>(last.media_object_number),
                                  last.pts,
                                  -1,
                                  QVR_PLACE_NONE};
                begin_collection(last, id, true);
                collection_.got = static_cast<uint32_t>(end);
                collection_.continuation.collected = collection_.got;
            }
        }
    }
    if (int32_t result = go_to(from); result < 0) {
        return result;
    }
    const Mode mode = mode_;
    const auto* seen = seen_;
    mode_ = Mode::survey;
    seen_ = nullptr;
    int32_t result = 0;
    while (result == 0 && rec_->packets_read < index) {
        result = read_packet();
        result = result > 0 ? dispatch() : -1;
    }
    mode_ = mode;
    seen_ = seen;
    if (result < 0) {
        collection_.active = false; // the walk stops there too
    }
    return 0;
}

void QvrObjectStream::resume(int32_t track, QvrObjectPlace at, bool fresh) {
    resume_at_[track] = at;
    resume_pending_[track] = at != QVR_PLACE_NONE;
    resume_fresh_[track] = fresh;
}

int32_t QvrObjectStream::survey(uint64_t from, uint64_t to,
                                const std::function<void(const QvrMediaObject&)>& seen) {
    int32_t result = position(from);
    mode_ = Mode::survey;
    seen_ = &seen;
    while (result == 0 && rec_->packets_read < to) {
        const int32_t got = read_packet();
        if (got <= 0) {
            result = got;
            break;
        }
        result = dispatch();
    }
    mode_ = Mode::walk;
    seen_ = nullptr;
    collection_.active = false;
    return result;
}

int32_t QvrObjectStream::send_time(uint64_t index, uint32_t* time) {
    if (int32_t result = go_to(index); result < 0) {
        return result;
    }
    return qvr_read_send_time(rec_, time);
}
