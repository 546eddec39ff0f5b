#include "player/container/qvr_extract.h"

#include "platform/system/known_folders.h"
#include "platform/system/profile.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_header.h"
#include "player/container/qvr_mapped_stream.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"
#include "player/container/qvr_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint8_t kAudioStream = 1;
constexpr uint8_t kLastVideoStream = 5;
constexpr uint8_t kMarker0 = 0xE1;
constexpr uint8_t kMarker1 = 0x1E;
constexpr uint64_t kProgressEvery = 256;
constexpr int32_t kNoChannel = 4; // an audio channel definition that names no channel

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

struct Buffer {
    uint8_t* bytes = nullptr;
    uint64_t capacity = 0;

    bool reserve(uint64_t size) {
        if (size <= capacity) {
            return true;
        }
        uint64_t grown = std::max<uint64_t>(capacity * 2, 64 * 1024);
        grown = std::max(grown, size);
        auto* bigger = static_cast<uint8_t*>(std::realloc(bytes, grown));
        if (bigger == nullptr) {
            return false;
        }
        bytes = bigger;
        capacity = grown;
        return true;
    }
    ~Buffer() { std::free(bytes); }
};

// The identity of a media object, from its first payload.
struct ObjectId {
    uint8_t stream;
    uint8_t key;
    uint8_t number;
    uint32_t pts;
    int32_t slot;
};

// A media object spanning packets, collected piece by piece: the pieces of a mapped
// recording where they lie, any other piece copied.
struct Collection {
    bool active = false;
    ObjectId id{};
    uint32_t size = 0;
    uint32_t got = 0;
    bool lasting = true; // every piece lies in the recording's map
    // The pieces in order. A copied piece has no bytes until the object is complete; they
    // are then the next of `copies`, which may move while it grows.
    std::vector<QvrSpan> spans;
    Buffer copies;
    uint32_t copied = 0;
    QvrContinuation continuation{};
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

class Extraction {
public:
    Extraction(QvrFile* recording, int32_t sync, const QvrExtractOptions* options)
        : rec_(recording), sync_(sync), options_(options),
          replace_(options != nullptr && options->replace_existing != 0) {}
    ~Extraction() {
        for (QvrWriter*& writer : writers_) {
            qvr_writer_close(writer);
        }
        qvr_packet_free(packet_);
    }

    int32_t run(const char* folder);

private:
    int32_t prepare_streams();
    void keep_one_video_stream();
    void name_outputs(const char* folder);
    int32_t check_outputs();
    QvrFile* create_partial(const std::string& path, std::string* partial);
    int32_t open_outputs();
    int32_t publish();
    int32_t rewind();
    int32_t walk();
    int32_t scan_start_times();
    bool scan_complete() const;
    int32_t note_start(const ObjectId& id, const uint8_t* data, uint32_t size);
    int32_t handle(const QvrPacket& packet, const QvrPayload& payload);
    int32_t collect(const QvrPacket& packet, const QvrPayload& payload);
    int32_t place(const ObjectId& id, const QvrSpan* spans, uint32_t count, uint32_t size,
                  bool lasting);
    uint64_t clean_audio(QvrWriter* writer, const uint8_t* data, uint32_t size, uint8_t* out);
    bool audio_open() const;
    int32_t finish();
    int32_t close_all();
    void fill_report();
    void remove_outputs();

    QvrFile* rec_;
    int32_t sync_;
    const QvrExtractOptions* options_;
    const uint8_t* header_ = nullptr; // what the outputs' headers are made from
    std::vector<uint8_t> own_header_; // the recording's, other channels' streams padded out
    bool outputs_have_video_ = false; // a stream properties object besides the audio one
    uint64_t first_presentation_ = UINT64_MAX; // the least presentation time, preroll included
    uint64_t header_size_ = 0;
    uint64_t spo_position_ = 0;
    uint64_t spo_size_ = 0;
    int32_t audio_definition_ = 0;
    int32_t audio_slot_ = -1; // where audio goes; -1 nowhere
    uint32_t block_ = 0;
    const QvrAudioFormat* audio_format_ = nullptr;
    uint8_t resolution_code_ = 2;
    uint8_t vol_[QVR_VOL_SIZE];
    QvrWriter* writers_[QVR_SLOT_COUNT] = {};
    bool replace_ = false;
    bool audio_in_video_ = false;
    int32_t keep_slot_ = -1;
    std::string paths_[QVR_SLOT_COUNT];    // the outputs' names; empty for none
    std::string partials_[QVR_SLOT_COUNT]; // where each is written until it is whole
    bool published_[QVR_SLOT_COUNT] = {};
    std::string refused_; // the output that stopped the split
    bool vol_check_[QVR_SLOT_COUNT] = {};
    bool any_key_seen_ = false;
    // The first pass only finds where each output's content begins: the first picture of
    // every channel, the first sound taken (milliseconds, preroll removed; -1 none yet).
    bool scanning_ = false;
    int64_t first_ms_[QVR_SLOT_COUNT] = {-1, -1, -1, -1, -1};
    int64_t audio_first_ms_ = -1;
    uint32_t shift_ms_ = 0;
    QvrPacket* packet_ = nullptr;
    Collection collection_;
    Buffer scratch_;
    Buffer gathered_;
};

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

// ASF_Padding_Object, as the file stores it.
constexpr uint8_t kPaddingGuid[16] = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                      0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};

// The file name of the recording, lower-cased, without its last four characters.
std::string base_name(const char* path) {
    std::string name = path != nullptr ? path : "";
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    name.resize(name.size() > 4 ? name.size() - 4 : 0);
    return name;
}

// A channel file carries one video stream: the one whose stream number sits at the
// recorder's fixed place, renumbered for its channel. A recording with one stream
// properties object per channel has the others too; in the outputs they become padding
// of the same size, so nothing behind them moves and no stream number repeats.
void Extraction::keep_one_video_stream() {
    const QvrHeader* header = rec_->header;
    auto position = [&](const QvrObject* o) {
        return static_cast<uint64_t>(o->full - header->bytes);
    };
    auto audio = [&](const QvrObject* o) { return spo_size_ != 0 && position(o) == spo_position_; };
    bool fixed_place = false; // a stream properties object holds the fixed stream number
    for (const QvrObject* o = header->first; o != nullptr; o = o->next) {
        if (o->type == QVR_GUID_STREAM_PROPERTIES && !audio(o)) {
            outputs_have_video_ = true;
            fixed_place = fixed_place || (position(o) <= QVR_STREAM_NUMBER_OFFSET &&
                                          QVR_STREAM_NUMBER_OFFSET < position(o) + o->size);
        }
    }
    if (!fixed_place) {
        return; // no stream the writers renumber: every one stays as it is
    }
    for (const QvrObject* o = header->first; o != nullptr; o = o->next) {
        const uint64_t at = position(o);
        if (o->type != QVR_GUID_STREAM_PROPERTIES || audio(o) ||
            (at <= QVR_STREAM_NUMBER_OFFSET && QVR_STREAM_NUMBER_OFFSET < at + o->size) ||
            at + sizeof(kPaddingGuid) > header_size_) {
            continue;
        }
        if (own_header_.empty()) {
            own_header_.assign(header_, header_ + header_size_);
        }
        std::memcpy(own_header_.data() + at, kPaddingGuid, sizeof(kPaddingGuid));
    }
    if (!own_header_.empty()) {
        header_ = own_header_.data();
    }
}

int32_t Extraction::prepare_streams() {
    std::memcpy(vol_, kVolTemplate, sizeof(vol_));
    for (int s = 0; s < kLastVideoStream; ++s) {
        const QvrStreamInfo& entry = rec_->streams[s];
        if (entry.type == QVR_STREAM_AUDIO && entry.format != nullptr) {
            block_ = static_cast<const QvrAudioFormat*>(entry.format)->block_align;
        } else if (entry.type == QVR_STREAM_VIDEO && entry.format != nullptr) {
            const auto* video = static_cast<const QvrVideoFormat*>(entry.format);
            const uint32_t w = video->bmi_width;
            const uint32_t h = video->bmi_height;
            resolution_code_ = qvr_resolution_code(w, h);
            vol_[13] = static_cast<uint8_t>((vol_[13] & 0xF0) | ((w >> 9) & 0x0F));
            vol_[14] = static_cast<uint8_t>((w >> 1) & 0xFF);
            vol_[15] =
                static_cast<uint8_t>(((w << 7) & 0x80) | (vol_[15] & 0x40) | ((h >> 7) & 0x3F));
            vol_[16] = static_cast<uint8_t>(((h << 1) & 0xFE) | (vol_[16] & 0x01));
            break;
        }
    }
    for (const QvrStreamInfo& entry : rec_->streams) {
        if (entry.type == QVR_STREAM_AUDIO && entry.format != nullptr) {
            audio_format_ = static_cast<const QvrAudioFormat*>(entry.format);
            break;
        }
    }
    return 0;
}

void Extraction::name_outputs(const char* folder) {
    const std::string dir = folder;
    const std::string base = base_name(rec_->path);
    // With synchronisation on the audio travels inside its channel's file; a definition
    // that names no channel keeps it in the WAV file.
    audio_in_video_ = sync_ && audio_definition_ < kNoChannel;
    keep_slot_ = audio_in_video_ ? audio_definition_ + 1 : -1;
    if (audio_format_ != nullptr && block_ != 0) {
        audio_slot_ = audio_in_video_ ? keep_slot_ : QVR_WAV_SLOT;
    }
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (slot == QVR_WAV_SLOT) {
            // No WAV file for a recording without an audio stream: its header would describe
            // no format at all.
            if (!audio_in_video_ && audio_format_ != nullptr) {
                paths_[slot] = dir + "/Audio1.wav";
            }
        } else if (!outputs_have_video_ && slot != keep_slot_) {
            // Without a video stream a channel file would hold no stream at all: not a
            // file anyone could read.
            continue;
        } else if (sync_) {
            paths_[slot] = dir + "/" + base + "_Video" + std::to_string(slot) + ".asf";
        } else {
            paths_[slot] = dir + "/Video" + std::to_string(slot) + ".qvr";
        }
    }
}

// Before anything is written: no output may be the recording itself, and an output that
// exists is replaced only when asked, and only when it is a regular file.
int32_t Extraction::check_outputs() {
    struct stat input {};
    const bool known = rec_->path != nullptr && stat(rec_->path, &input) == 0;
    for (const std::string& path : paths_) {
        struct stat info {};
        if (path.empty() || lstat(path.c_str(), &info) != 0) {
            continue;
        }
        struct stat target {};
        refused_ = path;
        if (known && stat(path.c_str(), &target) == 0 && target.st_dev == input.st_dev &&
            target.st_ino == input.st_ino) {
            return QVR_ERROR_OUTPUT_IS_INPUT;
        }
        if (!replace_ || !S_ISREG(info.st_mode)) {
            return QVR_ERROR_OUTPUT_EXISTS;
        }
        refused_.clear();
    }
    return 0;
}

// A fresh file beside `path` that no one else names, where the output is written until it
// is whole.
QvrFile* Extraction::create_partial(const std::string& path, std::string* partial) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = path.substr(0, slash + 1);
    std::string name = path.substr(slash + 1);
    std::replace(name.begin(), name.end(), '.', '_');
    static uint32_t counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *partial = dir + ".partial-" + name + "-" + std::to_string(getpid()) + "-" +
                   std::to_string(++counter);
        if (QvrFile* file = qvr_file_open(partial->c_str(), QVR_FOR_WRITING_CREATE)) {
            return file;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    partial->clear();
    return nullptr;
}

int32_t Extraction::open_outputs() {
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        const std::string& path = paths_[slot];
        if (path.empty()) {
            continue;
        }
        QvrFile* file = create_partial(path, &partials_[slot]);
        if (file == nullptr) {
            if (slot == QVR_WAV_SLOT) {
                audio_slot_ = -1; // the extraction goes on without the audio
                continue;
            }
            refused_ = path;
            std::printf(sync_ ? "Error opening file %s\n" : "Error opening file %s ..... \n",
                        path.c_str());
            return sync_ ? QVR_ERROR_FAIL_OPEN_FILE : 0;
        }
        QvrWriter* writer = qvr_writer_create(file, rec_, slot, sync_, slot == keep_slot_ ? 1 : 0);
        if (writer == nullptr) {
            return QVR_ERROR_OUTOFMEM;
        }
        writers_[slot] = writer;
        writer->resolution_code = resolution_code_;
        const int32_t result =
            slot == QVR_WAV_SLOT
                ? qvr_writer_begin_wav(writer, audio_format_)
                : qvr_writer_begin_video(writer, header_, header_size_, spo_position_, spo_size_);
        if (result < 0) {
            return result;
        }
    }
    return 1;
}

// Gives every whole output its name; an output that cannot have it fails the split.
int32_t Extraction::publish() {
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (partials_[slot].empty()) {
            continue;
        }
        const char* from = partials_[slot].c_str();
        const char* to = paths_[slot].c_str();
        // Replacing renames over the old file (a name, never followed); otherwise the
        // name must still be free.
        int renamed =
            replace_ ? rename(from, to) : renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        if (renamed != 0 && !replace_ && (errno == EINVAL || errno == ENOSYS)) {
            renamed = link(from, to);
            if (renamed == 0) {
                unlink(from);
            }
        }
        if (renamed != 0) {
            refused_ = paths_[slot];
            return errno == EEXIST ? QVR_ERROR_OUTPUT_EXISTS : QVR_ERROR_FAIL_WRITE_FILE;
        }
        partials_[slot].clear();
        published_[slot] = true;
    }
    return 1;
}

bool Extraction::audio_open() const {
    if (audio_slot_ < 0 || writers_[audio_slot_] == nullptr) {
        return false;
    }
    if (audio_definition_ >= kNoChannel) {
        return any_key_seen_;
    }
    const QvrWriter* channel = writers_[audio_definition_ + 1];
    return channel != nullptr && channel->first_key_seen;
}

// Audio objects are runs of blocks, each behind the marker E1 1E; the markers go.
uint64_t Extraction::clean_audio(QvrWriter* writer, const uint8_t* data, uint32_t size,
                                 uint8_t* out) {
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
    if (writer->audio_seen) {
        std::memcpy(out, data, first);
        n = first;
    }
    writer->audio_seen = 1;
    uint64_t at = first;
    for (;;) {
        const uint64_t start = at + 2;
        if (start + block_ > size) {
            if (first > 0 && start < size) {
                std::memcpy(out + n, data + start, size - start);
                n += size - start;
            }
            break;
        }
        std::memcpy(out + n, data + start, block_);
        n += block_;
        at = start + block_;
        while (at < size && !marker_at(at)) {
            ++at; // bytes that are neither marker nor block
        }
        if (at >= size) {
            break;
        }
    }
    return n;
}

int32_t Extraction::place(const ObjectId& id, const QvrSpan* spans, uint32_t count, uint32_t size,
                          bool lasting) {
    QvrWriter* writer = writers_[id.slot];
    if (writer == nullptr) {
        return 0;
    }
    if (scanning_) {
        return note_start(id, count == 1 ? spans[0].bytes : nullptr, size);
    }
    if (id.stream == kAudioStream) {
        const uint8_t* data = count == 1 ? spans[0].bytes : nullptr;
        if (count != 1) {
            if (!gathered_.reserve(size)) {
                return QVR_ERROR_OUTOFMEM;
            }
            gather(spans, count, size, gathered_.bytes);
            data = gathered_.bytes;
        }
        if (!scratch_.reserve(size)) {
            return QVR_ERROR_OUTOFMEM;
        }
        const uint64_t kept = clean_audio(writer, data, size, scratch_.bytes);
        if (kept == 0) {
            return 0;
        }
        ++writer->audio_objects;
        writer->audio_bytes += kept;
        if (id.slot == QVR_WAV_SLOT) {
            return qvr_writer_append_wav(writer, scratch_.bytes, kept);
        }
        const QvrSpan cleaned{scratch_.bytes, static_cast<uint32_t>(kept)};
        const QvrOutPayload payload{id.stream, id.key,   id.number, static_cast<uint32_t>(kept),
                                    id.pts,    &cleaned, 1,         0};
        return qvr_writer_place(writer, payload);
    }
    if (vol_check_[id.slot]) {
        vol_check_[id.slot] = false;
        uint8_t head[QVR_VOL_SIZE];
        gather(spans, count, sizeof(head), head);
        writer->vol_pending =
            size >= QVR_VOL_SIZE && std::memcmp(head, vol_, QVR_VOL_SIZE) == 0 ? 0 : 1;
    }
    QvrOutPayload payload{id.stream, id.key, id.number, size,
                          id.pts,    spans,  count,     static_cast<uint8_t>(lasting ? 1 : 0)};
    QvrSpan with_vol{};
    if (writer->vol_pending) {
        // The decoder needs the layer header in front of the first key frame.
        if (size > UINT32_MAX - QVR_VOL_SIZE) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        if (!scratch_.reserve(size + QVR_VOL_SIZE)) {
            return QVR_ERROR_OUTOFMEM;
        }
        std::memcpy(scratch_.bytes, vol_, QVR_VOL_SIZE);
        gather(spans, count, size, scratch_.bytes + QVR_VOL_SIZE);
        with_vol = QvrSpan{scratch_.bytes, size + QVR_VOL_SIZE};
        payload.spans = &with_vol;
        payload.span_count = 1;
        payload.lasting = 0;
        payload.media_object_size = size + QVR_VOL_SIZE;
        writer->vol_pending = 0;
    }
    ++writer->video_objects;
    return qvr_writer_place(writer, payload);
}

int32_t Extraction::collect(const QvrPacket& packet, const QvrPayload& payload) {
    Collection& c = collection_;
    if (payload.media_object_size != c.size) {
        return QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE;
    }
    uint32_t take = payload.datalen;
    if (take > c.size - c.got) {
        // Only the recording's very last packet may hold more than the object still lacks.
        const bool last = rec_->packets_read >= rec_->data_packets_count;
        if (!last || packet.payload_count != 1) {
            return QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE;
        }
        take = c.size - c.got;
    }
    if (take > 0 && scanning_) {
        // Only where the object begins matters to the first pass, not its bytes.
    } else if (take > 0) {
        if (packet.mapped) {
            c.spans.push_back(QvrSpan{payload.data, take});
        } else {
            // The packet's buffer is read over by the next packet.
            if (!c.copies.reserve(static_cast<uint64_t>(c.copied) + take)) {
                return QVR_ERROR_OUTOFMEM;
            }
            std::memcpy(c.copies.bytes + c.copied, payload.data, take);
            c.copied += take;
            c.spans.push_back(QvrSpan{nullptr, take});
            c.lasting = false;
        }
    }
    c.got += take;
    c.continuation.collected = c.got;
    if (c.got < c.size) {
        return 0;
    }
    c.active = false;
    if (scanning_) {
        return note_start(c.id, nullptr, c.size);
    }
    uint64_t at = 0;
    for (QvrSpan& span : c.spans) {
        if (span.bytes == nullptr) {
            span.bytes = c.copies.bytes + at;
            at += span.size;
        }
    }
    return place(c.id, c.spans.data(), static_cast<uint32_t>(c.spans.size()), c.size, c.lasting);
}

int32_t Extraction::handle(const QvrPacket& packet, const QvrPayload& payload) {
    if (payload.stream_number == 0 || payload.stream_number > kLastVideoStream) {
        return QVR_ERROR_INVALID_STREAM_NUMBER;
    }
    if (collection_.active) {
        return collect(packet, payload);
    }
    // The first piece of an object carries its own presentation time.
    if (payload.media_object_offset == 0 && payload.replicated != nullptr &&
        payload.replicated_length >= 8) {
        first_presentation_ =
            std::min<uint64_t>(first_presentation_, qvr_get_u32(payload.replicated + 4));
    }
    const bool audio = payload.stream_number == kAudioStream;
    const int32_t slot = audio ? audio_slot_ : payload.stream_number - 1;
    // A later piece of an object whose first piece was not taken.
    if (slot < 0 || payload.media_object_offset != 0) {
        return 0;
    }
    const bool piece = payload.datalen != payload.media_object_size;
    QvrWriter* writer = writers_[slot];
    if (writer == nullptr) {
        return 0;
    }
    if (audio) {
        if (!audio_open()) {
            return 0;
        }
    } else if (!writer->first_key_seen) {
        const bool last = &payload == &packet.payloads[packet.payload_count - 1];
        if (!payload.key_frame || (piece && !last)) {
            return 0;
        }
        writer->first_key_seen = 1;
        any_key_seen_ = true;
        vol_check_[slot] = true;
    }
    const ObjectId id{payload.stream_number, payload.key_frame,
                      static_cast<uint8_t>(payload.media_object_number), payload.pts, slot};
    if (!piece) {
        const QvrSpan whole{payload.data, payload.datalen};
        return place(id, &whole, 1, payload.datalen, packet.mapped != 0);
    }
    if (payload.datalen > payload.media_object_size) {
        return QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE;
    }
    Collection& c = collection_;
    c.active = true;
    c.id = id;
    c.size = payload.media_object_size;
    c.got = 0;
    c.lasting = true;
    c.spans.clear();
    c.copied = 0;
    // The identity the next packet's first payload continues from.
    c.continuation = qvr_continuation_of(payload, rec_->preroll);
    return collect(packet, payload);
}

int32_t Extraction::walk() {
    const uint64_t total = rec_->data_packets_count;
    for (;;) {
        const int32_t got =
            qvr_get_packet(rec_, packet_, collection_.active ? &collection_.continuation : nullptr);
        if (got < 0) {
            std::printf("Error %d getting packet\n", got);
            return got;
        }
        if (got == 0) {
            return 0;
        }
        if (options_ != nullptr && options_->cancel != nullptr &&
            options_->cancel->load(std::memory_order_relaxed) != 0) {
            return QVR_ERROR_CANCELLED;
        }
        if (!scanning_ && options_ != nullptr && options_->progress != nullptr &&
            rec_->packets_read % kProgressEvery == 0) {
            options_->progress(options_->progress_context, rec_->packets_read, total);
        }
        if (packet_->payload_count == 0) {
            continue;
        }
        if (packet_->payloads[0].stream_number > kLastVideoStream) {
            return QVR_ERROR_INVALID_STREAM_NUMBER;
        }
        for (uint32_t i = 0; i < packet_->payload_count; ++i) {
            if (int32_t result = handle(*packet_, packet_->payloads[i]); result < 0) {
                return result;
            }
        }
        if (scanning_ && scan_complete()) {
            return 0;
        }
    }
}

// The first picture of a channel, the first sound that the audio gate lets through (an
// object without any block marker is not taken).
int32_t Extraction::note_start(const ObjectId& id, const uint8_t* data, uint32_t size) {
    if (id.stream != kAudioStream) {
        if (first_ms_[id.slot] < 0) {
            first_ms_[id.slot] = id.pts;
        }
        return 0;
    }
    if (audio_first_ms_ >= 0) {
        return 0;
    }
    bool marked = data == nullptr;
    for (uint32_t at = 0; !marked && at + 1 < size; ++at) {
        marked = data[at] == kMarker0 && data[at + 1] == kMarker1;
    }
    if (marked) {
        audio_first_ms_ = id.pts;
    }
    return 0;
}

bool Extraction::scan_complete() const {
    for (int32_t slot = 1; slot < QVR_SLOT_COUNT; ++slot) {
        if (writers_[slot] != nullptr && first_ms_[slot] < 0) {
            return false;
        }
    }
    return audio_slot_ < 0 || audio_first_ms_ >= 0;
}

int32_t Extraction::rewind() {
    const QvrIoStream& stream = rec_->stream;
    if (stream.seek == nullptr ||
        stream.seek(stream.opaque, static_cast<int64_t>(rec_->data->packets_position)) != 0) {
        return QVR_ERROR_SEEK_FAILED;
    }
    rec_->position = rec_->data->packets_position;
    rec_->packets_read = 0;
    return 0;
}

// One shift for every output of the split: the earliest content moves to the first send
// time, and every other output keeps its distance from it as recorded. A recording whose
// channels all begin together gives each output the times it would get on its own.
int32_t Extraction::scan_start_times() {
    scanning_ = true;
    walk(); // an error here is met again, and reported, by the real pass
    scanning_ = false;
    int64_t earliest = audio_slot_ >= 0 ? audio_first_ms_ : -1;
    for (int32_t slot = 1; slot < QVR_SLOT_COUNT; ++slot) {
        if (first_ms_[slot] >= 0 && (earliest < 0 || first_ms_[slot] < earliest)) {
            earliest = first_ms_[slot];
        }
    }
    shift_ms_ =
        earliest >= QVR_FIRST_SEND_TIME ? static_cast<uint32_t>(earliest - QVR_FIRST_SEND_TIME) : 0;
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (QvrWriter* writer = writers_[slot]) {
            writer->first_key_seen = 0;
            writer->audio_seen = 0;
            writer->vol_pending = 0;
            if (slot != QVR_WAV_SLOT) {
                qvr_writer_set_time_shift(writer, shift_ms_);
            }
        }
        vol_check_[slot] = false;
    }
    any_key_seen_ = false;
    collection_.active = false;
    collection_.spans.clear();
    collection_.copied = 0;
    return rewind();
}

int32_t Extraction::finish() {
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        QvrWriter* writer = writers_[slot];
        if (writer == nullptr) {
            continue;
        }
        const int32_t flushed = qvr_flush_packet(writer);
        if (flushed < 0) {
            return flushed;
        }
        if (slot == QVR_WAV_SLOT) {
            if (int32_t result = qvr_finish_header(slot, writer, 0, 0); result < 0) {
                return result;
            }
            continue;
        }
        if (writer->packets_written == 0) {
            continue;
        }
        // The index first, so that the File Size written into the header counts it too.
        if (!sync_ || writer->keep_audio) {
            writer->index_preroll = std::min<uint64_t>(rec_->preroll, first_presentation_);
            uint8_t* index = nullptr;
            uint64_t size = 0;
            int32_t result = qvr_build_index(writer, &index, &size);
            if (result == 0) {
                result = qvr_write_index(writer, index, size);
            }
            std::free(index);
            if (result < 0) {
                return result;
            }
        }
        if (int32_t result = qvr_finish_header(slot, writer, spo_position_, spo_size_);
            result < 0) {
            return result;
        }
    }
    return 1;
}

void Extraction::fill_report() {
    QvrExtractReport* report = options_ != nullptr ? options_->report : nullptr;
    if (report == nullptr) {
        return;
    }
    report->sync = sync_;
    report->shift_ms = shift_ms_;
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        QvrOutputReport& out = report->outputs[slot];
        std::free(out.path);
        out = QvrOutputReport{};
        out.slot = slot;
        const QvrWriter* writer = writers_[slot];
        if (writer == nullptr) {
            continue;
        }
        out.path = strdup(paths_[slot].c_str());
        out.bytes = writer->file->file_size;
        out.audio_objects = writer->audio_objects;
        const int64_t first = slot == QVR_WAV_SLOT ? audio_first_ms_ : first_ms_[slot];
        if (first >= 0) {
            out.started = 1;
            out.start_seconds = static_cast<double>(first - shift_ms_) / 1000.0;
        }
        if (slot == QVR_WAV_SLOT) {
            out.finished = 1;
            out.packets = writer->audio_objects;
            out.frames =
                writer->wav_block_align != 0 ? writer->audio_bytes / writer->wav_block_align : 0;
            const uint64_t samples = out.frames * writer->wav_samples_per_block;
            out.seconds = writer->wav_samples_per_second != 0
                              ? static_cast<double>(samples) / writer->wav_samples_per_second
                              : 0;
        } else {
            out.finished = writer->packets_written > 0 ? 1 : 0;
            out.packets = writer->packets_written;
            out.frames = writer->video_objects;
            out.seconds = writer->last_end_time / 1000.0;
            out.has_index = out.finished && (!sync_ || writer->keep_audio) ? 1 : 0;
        }
    }
}

int32_t Extraction::close_all() {
    int32_t result = 0;
    for (QvrWriter*& writer : writers_) {
        if (qvr_writer_close(writer) < 0) {
            result = QVR_ERROR_FAIL_WRITE_FILE;
        }
        writer = nullptr;
    }
    return result;
}

// Nothing of a split that failed is left to pass for a good file.
void Extraction::remove_outputs() {
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (!partials_[slot].empty()) {
            unlink(partials_[slot].c_str());
            partials_[slot].clear();
        }
        if (published_[slot]) {
            unlink(paths_[slot].c_str());
            published_[slot] = false;
        }
    }
    if (options_ != nullptr && options_->report != nullptr) {
        qvr_free_report(options_->report);
    }
}

int32_t Extraction::run(const char* folder) {
    header_ = qvr_header_bytes(rec_, &header_size_);
    if (header_ == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    spo_position_ = rec_->audio_spo_position;
    spo_size_ = rec_->audio_spo_size;
    audio_definition_ = rec_->audio_channel_definition;
    if (int32_t result = check_layout(header_size_, spo_position_, spo_size_); result < 0) {
        return result;
    }
    if (int32_t result = check_fixed_places(rec_->header, spo_size_); result < 0) {
        return result;
    }
    keep_one_video_stream();
    // Times in the packets are 32-bit milliseconds; a preroll beyond them would make the
    // outputs' durations, and the index that has an entry per second of them, absurd.
    if (rec_->preroll > UINT32_MAX) {
        return QVR_ERROR_INVALID_VALUE;
    }
    prepare_streams();
    name_outputs(folder);
    int32_t result = check_outputs();
    if (result == 0) {
        result = open_outputs();
    }
    if (result == 1) {
        packet_ = qvr_packet_create(rec_, 1);
        if (packet_ == nullptr) {
            result = QVR_ERROR_OUTOFMEM;
        } else if ((result = rewind()) < 0 || (result = scan_start_times()) < 0) {
            // the recording cannot be read from its first packet
        } else {
            result = walk();
            if (options_ != nullptr && options_->progress != nullptr) {
                options_->progress(options_->progress_context, rec_->packets_read,
                                   rec_->data_packets_count);
            }
            if (result == 0) {
                result = finish();
            }
        }
    }
    // A write that failed anywhere fails the whole split.
    for (const QvrWriter* writer : writers_) {
        if (writer != nullptr && writer->failed) {
            result = QVR_ERROR_FAIL_WRITE_FILE;
        }
    }
    // A recording that shrank or failed while it was read gave zeros, or failed writes,
    // for the bytes it no longer had: that is the error to report.
    const int32_t read_status = qvr_stream_status(&rec_->stream, true);
    if (read_status < 0) {
        result = read_status;
    }
    if (result == 1) {
        fill_report();
    }
    if (close_all() < 0 && result == 1) {
        result = QVR_ERROR_FAIL_WRITE_FILE;
    }
    if (result == 1) {
        result = publish();
    }
    if (result != 1) {
        remove_outputs();
    }
    QvrExtractReport* report = options_ != nullptr ? options_->report : nullptr;
    if (report != nullptr && !refused_.empty() && result != 1) {
        std::free(report->refused);
        report->refused = strdup(refused_.c_str());
    }
    return result;
}

} // namespace

bool qvr_read_sync_setting() {
    const std::string path = sys::ProgramSettingsFile(sys::ExecutableFolder(), "Config.INI");
    return GetPrivateProfileInt("SYS_SETTING", "iSupportAVSyncFunc", 0, path.c_str()) == 1;
}

int32_t qvr_extract_channels(QvrFile* recording, const char* folder,
                             const QvrExtractOptions* options) {
    if (recording == nullptr || folder == nullptr || recording->data == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    int32_t sync = options != nullptr ? options->sync : QVR_SYNC_FROM_SETTING;
    if (sync == QVR_SYNC_FROM_SETTING) {
        sync = qvr_read_sync_setting() ? QVR_SYNC_ON : QVR_SYNC_OFF;
    }
    Extraction extraction(recording, sync == QVR_SYNC_ON ? 1 : 0, options);
    return extraction.run(folder);
}

void qvr_free_report(QvrExtractReport* report) {
    if (report == nullptr) {
        return;
    }
    for (QvrOutputReport& out : report->outputs) {
        std::free(out.path);
        out = QvrOutputReport{};
    }
    std::free(report->refused);
    report->refused = nullptr;
}
