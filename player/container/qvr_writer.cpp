#include "player/container/qvr_writer.h"

#include "player/container/qvr_errors.h"
#include "player/container/qvr_guids.h"
#include "player/container/qvr_header.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <sys/uio.h>

namespace {

constexpr uint8_t kMultiplePayloads = 0x11; // multiple payloads, 16-bit padding length
constexpr uint8_t kSinglePayload = 0x10;
// 1-byte replicated data length, 4-byte offsets, 1-byte media object numbers, and the
// stream number length type ASF requires.
constexpr uint8_t kPropertyFlags = 0x5D;
constexpr uint8_t kPayloadFlags16 = 0x80;
constexpr uint8_t kReplicatedLength = 8;
constexpr uint32_t kSingleHeaders = 10 + 15; // packet and payload header of the single form
// How many bytes shorter the single form's headers are than the multiple form's.
constexpr uint32_t kSingleCut = QVR_OUT_PACKET_HEADER + QVR_OUT_PAYLOAD_HEADER - kSingleHeaders;
constexpr uint32_t kFirstPacketSendTime = QVR_FIRST_SEND_TIME;
constexpr uint32_t kAudioStream = 1;
constexpr uint64_t kIndexFixedSize = 56;
constexpr uint64_t kIndexEntrySize = 6;
constexpr uint64_t kIndexInterval = 10000000; // one second in 100-ns units
// A batch of pending bytes, written by one system call: at most this many entries (a
// packet takes a few) and about this many bytes. Larger writes make the system fill its
// page cache in larger blocks, each zeroed and then copied into beyond the reach of the
// processor's caches: with batches of 4 MiB a split takes about half as long again. Each
// output holds two batches, one written by its thread while the next fills: at 512 KiB a
// split of five outputs keeps to about 7 MiB, as fast as with 1 MiB (12 MiB).
constexpr uint32_t kBatchEntries = 1024;
constexpr uint64_t kBatchBytes = 1u << 19;
// Room for headers and copied bytes beyond one packet's worth.
constexpr uint64_t kArenaRoom = 1u << 19;
constexpr uint32_t kZeroBlock = 64 * 1024;
const uint8_t kZeros[kZeroBlock] = {};

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t clamp_u32(uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

FILE* handle_of(const QvrWriter* writer) {
    // Output files are opened by qvr_file_open, whose stream wraps a standard file stream.
    return static_cast<FILE*>(writer->file->stream.opaque);
}

int32_t fail(QvrWriter* writer) {
    writer->failed = 1;
    return QVR_ERROR_FAIL_WRITE_FILE;
}

// The bytes of the entries [0, count): the entries themselves count, since a packet's
// entries are shortened once its form is known.
uint64_t size_of(const struct iovec* entries, size_t count) {
    uint64_t size = 0;
    for (size_t i = 0; i < count; ++i) {
        size += entries[i].iov_len;
    }
    return size;
}

// Writes the entries [0, count) at `write_position`, all of them or fails the output.
int32_t write_entries(QvrWriter* writer, struct iovec* entries, uint32_t count) {
    FILE* handle = handle_of(writer);
    if (handle == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    const uint64_t size = size_of(entries, count);
    if (!qvr_write_entries_at(fileno(handle), entries, count, writer->write_position)) {
        return fail(writer);
    }
    writer->write_position += size;
    return 0;
}

// Empties the pending bytes into a new batch.
void start_batch(QvrWriter* writer) {
    writer->pending.clear();
    writer->pending_bytes = 0;
    writer->arena_used = 0;
}

// Has the pending bytes written: handed to the write thread, which writes them while the
// next batch fills, or written at once without one.
int32_t hand_over(QvrWriter* writer) {
    if (writer->failed) {
        return QVR_ERROR_FAIL_WRITE_FILE;
    }
    if (writer->pending.empty()) {
        return 0;
    }
    if (writer->writes == nullptr) {
        const int32_t result = write_entries(writer, writer->pending.data(),
                                             static_cast<uint32_t>(writer->pending.size()));
        start_batch(writer);
        return result;
    }
    // The batch's end, counted before its entries change hands.
    const uint64_t end =
        writer->write_position + size_of(writer->pending.data(), writer->pending.size());
    if (!writer->writes->hand_over(&writer->pending, &writer->arena, writer->write_position)) {
        return fail(writer);
    }
    writer->write_position = end;
    start_batch(writer);
    return 0;
}

// Writes every pending byte and waits for them: what comes next is written elsewhere in
// the file, or the file is closed.
int32_t drain(QvrWriter* writer) {
    if (int32_t result = hand_over(writer); result < 0) {
        return result;
    }
    return qvr_writer_settle(writer);
}

// Appends an entry to the pending bytes; false when the list cannot grow. Bytes that go on
// from the last entry of the packet under construction extend it instead: a packet's
// headers and copied bytes lie one after the other in the arena, and one entry for them
// makes the system's write go through fewer pieces. A packet's first entry, its header,
// never extends the packet before.
bool push(QvrWriter* writer, const void* bytes, size_t size) {
    if (size == 0) {
        return true;
    }
    if (writer->pending.size() > writer->packet_first) {
        struct iovec& last = writer->pending.back();
        if (static_cast<const uint8_t*>(last.iov_base) + last.iov_len == bytes) {
            last.iov_len += size;
            writer->pending_bytes += size;
            return true;
        }
    }
    try {
        writer->pending.push_back({const_cast<void*>(bytes), size});
    } catch (const std::bad_alloc&) {
        return false;
    }
    writer->pending_bytes += size;
    return true;
}

// `size` bytes of the arena, which the caller made sure has them.
uint8_t* take(QvrWriter* writer, uint64_t size) {
    uint8_t* bytes = writer->arena.data() + writer->arena_used;
    writer->arena_used += size;
    return bytes;
}

// Writes `size` bytes at the current position (after the pending bytes); a short write
// marks the output failed.
int32_t write_bytes(QvrWriter* writer, const uint8_t* data, uint64_t size) {
    if (int32_t result = drain(writer); result < 0) {
        return result;
    }
    while (size > 0) {
        const size_t chunk = std::min<uint64_t>(size, 1u << 30);
        struct iovec entry = {const_cast<uint8_t*>(data), chunk};
        if (int32_t result = write_entries(writer, &entry, 1); result < 0) {
            return result;
        }
        data += chunk;
        size -= chunk;
    }
    return 0;
}

int32_t seek_to(QvrWriter* writer, uint64_t offset) {
    if (int32_t result = drain(writer); result < 0) {
        return result;
    }
    if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return fail(writer);
    }
    writer->write_position = offset;
    return 0;
}

// Where a byte of the recording's header stands in a header without the audio stream
// properties object; -1 when it was inside that object.
int64_t map_offset(uint64_t offset, uint64_t spo_position, uint64_t spo_size, bool cut) {
    if (!cut || spo_size == 0 || offset < spo_position) {
        return static_cast<int64_t>(offset);
    }
    if (offset < spo_position + spo_size) {
        return -1;
    }
    return static_cast<int64_t>(offset - spo_size);
}

// Writes `count` bytes at `offset` of the header object (not its data object header).
bool patch(QvrWriter* writer, int64_t offset, const void* bytes, uint64_t count) {
    const uint64_t object_size = writer->header.size() - QVR_DATA_OBJECT_FIXED_SIZE;
    if (offset < 0 || static_cast<uint64_t>(offset) + count > object_size) {
        return false;
    }
    std::memcpy(writer->header.data() + offset, bytes, count);
    return true;
}

// Notes a written packet's send time and duration; false when the lists cannot grow.
bool note_times(QvrWriter* writer, double send_time, double duration) {
    try {
        writer->send_times.push_back(send_time);
        writer->durations.push_back(duration);
    } catch (const std::bad_alloc&) {
        writer->send_times.resize(writer->durations.size());
        return false;
    }
    return true;
}

// Where place() has come to in the object's spans.
struct SpanCursor {
    const QvrSpan* span;
    uint32_t at; // bytes of `span` already taken
};

// Starts a packet: the pending bytes are handed over first when the batch is full or the
// arena might not hold this packet's headers and copies (never more than the packet size).
int32_t start_packet(QvrWriter* writer) {
    if (writer->pending.size() >= kBatchEntries || writer->pending_bytes >= kBatchBytes ||
        writer->arena.size() - writer->arena_used < writer->file->packet_size) {
        if (int32_t result = hand_over(writer); result < 0) {
            return result;
        }
    }
    writer->packet_first = static_cast<uint32_t>(writer->pending.size());
    if (!push(writer, take(writer, QVR_OUT_PACKET_HEADER), QVR_OUT_PACKET_HEADER)) {
        return QVR_ERROR_OUTOFMEM;
    }
    return 0;
}

// Appends one payload (header, then the object's next `length` bytes from `cursor`, at
// `offset` in the object) to the packet under construction, which has room for it.
int32_t append(QvrWriter* writer, const QvrOutPayload& payload, SpanCursor& cursor, uint32_t offset,
               uint32_t length) {
    QvrPacket* out = writer->out.get();
    if (out->payload_count == 0) {
        if (int32_t result = start_packet(writer); result < 0) {
            return result;
        }
    }
    uint8_t* header = take(writer, QVR_OUT_PAYLOAD_HEADER);
    header[0] = static_cast<uint8_t>((payload.stream_number & 0x7F) | (payload.key_frame << 7));
    header[1] = payload.media_object_number;
    qvr_put_u32(header + 2, offset);
    header[6] = kReplicatedLength;
    qvr_put_u32(header + 7, payload.media_object_size);
    qvr_put_u32(header + 11, payload.pts); // made absolute when the packet is flushed
    qvr_put_u16(header + 15, length);
    if (!push(writer, header, QVR_OUT_PAYLOAD_HEADER)) {
        return QVR_ERROR_OUTOFMEM;
    }
    uint8_t* copy = payload.lasting ? nullptr : take(writer, length);
    if (copy != nullptr && !push(writer, copy, length)) {
        return QVR_ERROR_OUTOFMEM;
    }
    for (uint32_t left = length; left > 0;) {
        while (cursor.at == cursor.span->size) {
            ++cursor.span;
            cursor.at = 0;
        }
        const uint32_t n = std::min(left, cursor.span->size - cursor.at);
        const uint8_t* bytes = cursor.span->bytes + cursor.at;
        if (copy != nullptr) {
            std::memcpy(copy, bytes, n);
            copy += n;
        } else if (!push(writer, bytes, n)) {
            return QVR_ERROR_OUTOFMEM;
        }
        cursor.at += n;
        left -= n;
    }
    QvrPayload& record = out->payloads[out->payload_count++];
    record = QvrPayload{};
    record.stream_number = payload.stream_number;
    record.key_frame = payload.key_frame;
    record.media_object_number = payload.media_object_number;
    record.media_object_offset = offset;
    record.media_object_size = payload.media_object_size;
    record.pts = payload.pts;
    record.datalen = length;
    record.header = header;
    writer->out_used += QVR_OUT_PAYLOAD_HEADER + length;
    return 0;
}

uint32_t shifted(const QvrWriter* writer, uint32_t time) {
    if (!writer->rebased) {
        return time;
    }
    return time > writer->rebase_offset ? time - writer->rebase_offset : 0;
}

// File offset of the object that holds `offset` in a header, and its end; false when the
// sub-objects do not reach it.
bool containing_object(const uint8_t* header, uint64_t object_size, uint64_t offset,
                       uint64_t* end) {
    uint64_t at = QVR_HEADER_FIXED_SIZE;
    while (at + QVR_OBJECT_HEADER_SIZE <= object_size) {
        const uint64_t size = qvr_get_u64(header + at + 16);
        if (size < QVR_OBJECT_HEADER_SIZE || size > object_size - at) {
            return false;
        }
        if (offset < at + size) {
            *end = at + size;
            return offset >= at;
        }
        at += size;
    }
    return false;
}

int32_t finish_wav(QvrWriter* writer) {
    uint8_t* h = writer->header.data();
    const uint64_t data_bytes = writer->file->file_size - QVR_WAV_HEADER_SIZE;
    qvr_put_u32(h + 4, clamp_u32(data_bytes + 82));
    // The rate the blocks play at: readers take it for the length and for seeking. The
    // data over the recording's length would be off whenever the sound starts late.
    if (writer->wav_samples_per_block != 0) {
        qvr_put_u32(h + 28,
                    qvr_adpcm_byte_rate(writer->wav_samples_per_second, writer->wav_block_align,
                                        writer->wav_samples_per_block));
    }
    const uint64_t samples = writer->wav_block_align != 0 ? data_bytes / writer->wav_block_align *
                                                                writer->wav_samples_per_block
                                                          : 0;
    qvr_put_u32(h + 78, clamp_u32(samples));
    qvr_put_u32(h + 86, clamp_u32(data_bytes));
    if (int32_t result = seek_to(writer, 0); result < 0) {
        return result;
    }
    return write_bytes(writer, h, QVR_WAV_HEADER_SIZE);
}

} // namespace

void qvr_writer_set_time_shift(QvrWriter* writer, uint32_t shift_ms) {
    writer->shared_time_base = 1;
    writer->rebased = shift_ms > 0 ? 1 : 0;
    writer->rebase_offset = shift_ms;
}

uint8_t qvr_resolution_code(uint32_t width, uint32_t height) {
    static constexpr uint32_t kSizes[][3] = {{160, 128, 0}, {176, 144, 1},  {320, 240, 2},
                                             {320, 256, 3}, {352, 288, 4},  {640, 480, 5},
                                             {800, 600, 6}, {1024, 768, 7}, {1600, 1200, 8}};
    for (const auto& size : kSizes) {
        if (size[0] == width && size[1] == height) {
            return static_cast<uint8_t>(size[2]);
        }
    }
    return 2;
}

QvrWriter* qvr_writer_create(QvrFile* file, const QvrFile* recording, int32_t slot, int32_t sync,
                             int32_t keep_audio) {
    if (file == nullptr) {
        return nullptr;
    }
    auto* writer = new (std::nothrow) QvrWriter{};
    if (writer == nullptr) {
        qvr_file_close(file);
        return nullptr;
    }
    writer->file = file;
    writer->slot = slot;
    writer->sync = sync;
    writer->keep_audio = keep_audio;
    file->position = recording->position;
    file->data_position = recording->data_position;
    file->index_position = recording->index_position;
    file->creation_date = recording->creation_date;
    file->send_duration = recording->send_duration;
    file->preroll = recording->preroll;
    writer->index_preroll = recording->preroll;
    file->flags = recording->flags;
    file->packet_size = recording->packet_size;
    file->max_bitrate = recording->max_bitrate;
    file->data_packets_count = 0;
    file->play_duration = 0;
    file->file_size = 0;
    try {
        writer->arena.resize(static_cast<uint64_t>(file->packet_size) + kArenaRoom);
        writer->pending.reserve(2 * kBatchEntries);
        if (FILE* handle = handle_of(writer)) {
            writer->writes = QvrWriteThread::start(
                fileno(handle), std::vector<uint8_t>(writer->arena.size()), 2 * kBatchEntries);
        }
        if (sync && keep_audio && slot != QVR_WAV_SLOT) {
            writer->audio_offsets.resize(QVR_AUDIO_OFFSETS_CAPACITY * sizeof(uint32_t));
        }
        if (slot == QVR_WAV_SLOT) {
            writer->header.resize(QVR_WAV_HEADER_SIZE);
        }
    } catch (const std::bad_alloc&) {
        qvr_writer_close(writer);
        return nullptr;
    }
    // Packets are put together in the pending bytes; the record only lists payloads (the
    // WAV file's one payload: an audio object).
    writer->out.reset(qvr_packet_create(file, 0));
    if (writer->out == nullptr ||
        (slot != QVR_WAV_SLOT && file->packet_size < QVR_OUT_PACKET_HEADER + kSingleHeaders)) {
        qvr_writer_close(writer);
        return nullptr;
    }
    const uint32_t records = slot != QVR_WAV_SLOT ? QVR_PACKET_PAYLOADS_ALLOCATED : 1;
    if (!qvr_packet_set_payload_records(writer->out.get(), records)) {
        qvr_writer_close(writer);
        return nullptr;
    }
    if (slot != QVR_WAV_SLOT) {
        writer->out->payloads_capacity = QVR_PACKET_PAYLOADS_CAPACITY;
    }
    return writer;
}

int32_t qvr_writer_close(QvrWriter* writer) {
    if (writer == nullptr) {
        return 0;
    }
    int32_t result = writer->failed ? QVR_ERROR_FAIL_WRITE_FILE : 0;
    if (writer->file != nullptr) {
        // Close the stream here, where its last pending bytes can still fail to reach the
        // disk; the file record then has nothing left to close.
        if (FILE* handle = handle_of(writer)) {
            if (drain(writer) < 0) {
                result = QVR_ERROR_FAIL_WRITE_FILE;
            }
            writer->writes.reset();
            const bool flushed = std::fflush(handle) == 0 && std::ferror(handle) == 0;
            if (std::fclose(handle) != 0 || !flushed) {
                result = QVR_ERROR_FAIL_WRITE_FILE;
            }
            writer->file->stream.opaque = nullptr;
        }
        qvr_file_close(writer->file);
    }
    delete writer;
    return result;
}

int32_t qvr_writer_settle(QvrWriter* writer) {
    if (writer == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    if (writer->writes != nullptr && !writer->writes->settle()) {
        return fail(writer);
    }
    return writer->failed ? QVR_ERROR_FAIL_WRITE_FILE : 0;
}

int64_t qvr_cut_audio_spo(const uint8_t* header, uint64_t size, uint64_t spo_position,
                          uint64_t spo_size, uint8_t* out) {
    if (size < QVR_HEADER_FIXED_SIZE + QVR_DATA_OBJECT_FIXED_SIZE) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    if (spo_size == 0) {
        std::memcpy(out, header, size);
        return static_cast<int64_t>(size);
    }
    const uint64_t object_size = size - QVR_DATA_OBJECT_FIXED_SIZE;
    if (spo_position < QVR_HEADER_FIXED_SIZE || spo_position > object_size ||
        spo_size > object_size - spo_position) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    std::memcpy(out, header, spo_position);
    std::memcpy(out + spo_position, header + spo_position + spo_size,
                size - spo_position - spo_size);
    qvr_put_u64(out + 16, qvr_get_u64(header + 16) - spo_size);
    const uint32_t count = qvr_get_u32(header + 24);
    qvr_put_u32(out + 24, count > 0 ? count - 1 : 0);
    return static_cast<int64_t>(size - spo_size);
}

int32_t qvr_writer_begin_video(QvrWriter* writer, const uint8_t* header_bytes, uint64_t size,
                               uint64_t spo_position, uint64_t spo_size) {
    if (writer == nullptr || header_bytes == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    try {
        writer->header.resize(size);
    } catch (const std::bad_alloc&) {
        return QVR_ERROR_OUTOFMEM;
    }
    const int64_t written = qvr_cut_audio_spo(
        header_bytes, size, spo_position, writer->keep_audio ? 0 : spo_size, writer->header.data());
    if (written < 0) {
        writer->header.clear();
        return static_cast<int32_t>(written);
    }
    writer->header.resize(static_cast<uint64_t>(written));
    if (int32_t result = write_bytes(writer, writer->header.data(), writer->header.size());
        result < 0) {
        return result;
    }
    writer->file->file_size = writer->header.size();
    return 0;
}

int32_t qvr_writer_place(QvrWriter* writer, const QvrOutPayload& payload) {
    const uint32_t packet = writer->file->packet_size;
    const uint32_t fresh = packet - QVR_OUT_PACKET_HEADER - QVR_OUT_PAYLOAD_HEADER;
    const uint32_t size = payload.media_object_size;
    uint64_t spanned = 0;
    for (uint32_t i = 0; i < payload.span_count; ++i) {
        spanned += payload.spans[i].size;
    }
    if (spanned != size) {
        return QVR_ERROR_INTERNAL;
    }
    SpanCursor cursor{payload.spans, 0};
    const uint32_t room = packet - QVR_OUT_PACKET_HEADER - writer->out_used;
    if (QVR_OUT_PAYLOAD_HEADER + static_cast<uint64_t>(size) <= room) {
        if (int32_t result = append(writer, payload, cursor, 0, size); result < 0) {
            return result;
        }
        if (QVR_OUT_PAYLOAD_HEADER + size == room ||
            writer->out->payload_count == QVR_OUT_MAX_PAYLOADS) {
            return std::min(qvr_flush_packet(writer), 0);
        }
        return 0;
    }
    uint32_t offset = 0;
    if (room > QVR_OUT_PAYLOAD_HEADER) {
        offset = room - QVR_OUT_PAYLOAD_HEADER;
        if (int32_t result = append(writer, payload, cursor, 0, offset); result < 0) {
            return result;
        }
    }
    if (int32_t result = qvr_flush_packet(writer); result < 0) {
        return result;
    }
    while (size - offset > fresh) {
        if (int32_t result = append(writer, payload, cursor, offset, fresh); result < 0) {
            return result;
        }
        offset += fresh;
        if (int32_t result = qvr_flush_packet(writer); result < 0) {
            return result;
        }
    }
    if (offset < size) {
        return std::min(append(writer, payload, cursor, offset, size - offset), 0);
    }
    return 0;
}

namespace {

// The WAV file's "packet": its first payload's data, appended to the file's data.
int32_t flush_wav_data(QvrWriter* writer) {
    QvrPacket* out = writer->out.get();
    const QvrPayload& payload = out->payloads[0];
    out->payload_count = 0;
    if (writer->pending.size() >= kBatchEntries ||
        writer->arena.size() - writer->arena_used < payload.datalen) {
        if (int32_t result = hand_over(writer); result < 0) {
            return result;
        }
    }
    if (writer->arena.size() < payload.datalen) {
        if (int32_t result = write_bytes(writer, payload.data, payload.datalen); result < 0) {
            return result;
        }
    } else {
        uint8_t* copy = take(writer, payload.datalen);
        std::memcpy(copy, payload.data, payload.datalen);
        if (!push(writer, copy, payload.datalen)) {
            return QVR_ERROR_OUTOFMEM;
        }
    }
    writer->file->file_size += payload.datalen;
    return 1;
}

// The packet's send time: that of its first payload; with synchronisation on, of its
// first video payload. The first packet of a file of its own time base starts the file's
// times at kFirstPacketSendTime at the latest.
uint32_t packet_send_time(QvrWriter* writer, const QvrPayload* payloads, uint32_t count,
                          bool sync) {
    const QvrPayload* timed = &payloads[0];
    if (sync) {
        for (uint32_t i = 0; i < count; ++i) {
            if (payloads[i].stream_number != kAudioStream) {
                timed = &payloads[i];
                break;
            }
        }
    }
    if (writer->packets_written != 1 || writer->shared_time_base) {
        return shifted(writer, timed->pts);
    }
    if (timed->pts < kFirstPacketSendTime) {
        return timed->pts;
    }
    writer->rebased = 1;
    writer->rebase_offset = timed->pts - kFirstPacketSendTime;
    return kFirstPacketSendTime;
}

// Each payload's presentation time in its header, and with synchronisation on where each
// audio payload stands in the file, for the recorder's own table (32-bit offsets only).
void stamp_payloads(QvrWriter* writer, const QvrPayload* payloads, uint32_t count, bool sync) {
    const QvrFile* file = writer->file;
    uint64_t offset = file->file_size + QVR_OUT_PACKET_HEADER;
    for (uint32_t i = 0; i < count; ++i) {
        const QvrPayload& payload = payloads[i];
        qvr_put_u32(payload.header + 11,
                    clamp_u32(static_cast<uint64_t>(shifted(writer, payload.pts)) + file->preroll));
        if (sync && !writer->audio_offsets.empty() && i > 0 &&
            payload.stream_number == kAudioStream &&
            writer->audio_offset_count < QVR_AUDIO_OFFSETS_CAPACITY &&
            offset <= std::numeric_limits<uint32_t>::max()) {
            put_be32(writer->audio_offsets.data() + 4 * writer->audio_offset_count++,
                     static_cast<uint32_t>(offset));
        }
        offset += QVR_OUT_PAYLOAD_HEADER + payload.datalen;
    }
}

// A channel file's packet: its header and payload times completed, padded to the packet
// size and queued for writing.
int32_t flush_video_packet(QvrWriter* writer) {
    QvrPacket* out = writer->out.get();
    const uint32_t count = out->payload_count;
    const bool sync = writer->sync != 0;
    QvrFile* file = writer->file;
    const uint32_t packet = file->packet_size;
    uint8_t* p = static_cast<uint8_t*>(writer->pending[writer->packet_first].iov_base);
    const QvrPayload* payloads = out->payloads;
    const bool single = count == 1;
    uint32_t padding = packet - QVR_OUT_PACKET_HEADER - writer->out_used;
    if (single) {
        padding += kSingleCut;
    }
    p[0] = single ? kSinglePayload : kMultiplePayloads;
    p[1] = kPropertyFlags;
    qvr_put_u16(p + 2, padding);
    ++writer->packets_written;

    const uint32_t send_time = packet_send_time(writer, payloads, count, sync);
    qvr_put_u32(p + 4, send_time);

    const QvrPayload* last = &payloads[count - 1];
    for (uint32_t i = count; i-- > 0;) {
        if (payloads[i].stream_number != kAudioStream) {
            last = &payloads[i];
            break;
        }
    }
    const int64_t span = static_cast<int64_t>(last->pts) - payloads[0].pts;
    const auto duration = static_cast<uint32_t>(std::clamp<int64_t>(span, 0, 0xFFFF));
    qvr_put_u16(p + 8, duration);
    writer->last_end_time = send_time + duration;
    if (!single) {
        p[10] = static_cast<uint8_t>(kPayloadFlags16 | count);
    }

    stamp_payloads(writer, payloads, count, sync);

    if (!note_times(writer, send_time / 1000.0, duration / 1000.0)) {
        writer->pending.resize(writer->packet_first); // the packet is not written
        return QVR_ERROR_OUTOFMEM;
    }

    if (single) {
        // The single-payload form: no Payload Flags byte, no payload length field. The
        // payload header follows the packet header's first 10 bytes.
        struct iovec& first = writer->pending[writer->packet_first];
        if (first.iov_len >= QVR_OUT_PACKET_HEADER + QVR_OUT_PAYLOAD_HEADER) {
            // Both headers in the one entry: their 10 and 15 bytes moved up against what
            // follows them, and the entry begins 3 bytes later.
            std::memmove(p + QVR_OUT_PACKET_HEADER + 2, p + QVR_OUT_PACKET_HEADER, 15);
            std::memmove(p + kSingleCut, p, 10);
            first.iov_base = p + kSingleCut;
            first.iov_len -= kSingleCut;
        } else {
            first.iov_len = 10;
            writer->pending[writer->packet_first + 1].iov_len = 15;
        }
        writer->pending_bytes -= kSingleCut;
    }
    for (uint32_t zeros = padding; zeros > 0;) {
        const uint32_t n = std::min(zeros, kZeroBlock);
        if (!push(writer, kZeros, n)) {
            return QVR_ERROR_OUTOFMEM;
        }
        zeros -= n;
    }
    out->payload_count = 0;
    writer->out_used = 0;
    file->file_size += packet;
    return static_cast<int32_t>(count);
}

} // namespace

int32_t qvr_flush_packet(QvrWriter* writer) {
    if (writer == nullptr || writer->out == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    if (writer->out->payload_count == 0) {
        return 0;
    }
    return writer->slot == QVR_WAV_SLOT ? flush_wav_data(writer) : flush_video_packet(writer);
}

int32_t qvr_finish_header(int32_t slot, QvrWriter* writer, uint64_t spo_position,
                          uint64_t spo_size) {
    if (writer == nullptr || writer->header.empty()) {
        return QVR_ERROR_INTERNAL;
    }
    if (slot == QVR_WAV_SLOT) {
        return finish_wav(writer);
    }
    QvrFile* file = writer->file;
    uint8_t* h = writer->header.data();
    const bool cut = !writer->keep_audio && spo_size != 0;
    const uint64_t object_size = writer->header.size() - QVR_DATA_OBJECT_FIXED_SIZE;
    auto at = [&](uint64_t offset) { return map_offset(offset, spo_position, spo_size, cut); };
    bool fits = true;

    if (writer->sync) {
        // The recorder's settings: picture size code, synchronisation on, no channel count.
        const uint8_t one = 1, zero = 0;
        fits &= patch(writer, at(QVR_SETTINGS_OFFSET), &writer->resolution_code, 1);
        fits &= patch(writer, at(QVR_SETTINGS_OFFSET + 1), &one, 1);
        fits &= patch(writer, at(QVR_SETTINGS_OFFSET + 3), &zero, 1);
        if (!writer->audio_offsets.empty()) {
            const int64_t table = at(QVR_AUDIO_OFFSETS_OFFSET);
            uint64_t end = 0;
            if (table >= 0 &&
                containing_object(h, object_size, static_cast<uint64_t>(table), &end)) {
                const uint64_t room = (end - static_cast<uint64_t>(table)) / 4;
                const uint64_t entries = std::min<uint64_t>(writer->audio_offset_count, room);
                fits &= patch(writer, table, writer->audio_offsets.data(), entries * 4);
            }
        } else {
            fits &= patch(writer, at(QVR_SETTINGS_OFFSET + 9), &zero, 1);
        }
    }

    // File properties, the header's first object.
    const uint64_t play = (file->preroll + writer->last_end_time) * 10000;
    qvr_put_u64(h + 70, file->file_size);
    qvr_put_u64(h + 86, writer->packets_written);
    qvr_put_u64(h + 94, play);
    qvr_put_u64(h + 102, static_cast<uint64_t>(writer->last_end_time) * 10000);
    file->play_duration = play;
    file->send_duration = static_cast<uint64_t>(writer->last_end_time) * 10000;
    file->data_packets_count = writer->packets_written;

    uint8_t stream[4];
    qvr_put_u32(stream, static_cast<uint32_t>(writer->slot + 1));
    fits &= patch(writer, at(QVR_STREAM_NUMBER_OFFSET), stream, 4);
    fits &= patch(writer, at(QVR_FOURCC_OFFSET), "MP4S", 4);
    if (cut) {
        fits &= patch(writer, at(QVR_CODEC_FOURCC_OFFSET), "MP4S", 4);
    }
    if (!fits) {
        // The caller checks the layout first; this keeps a broken header from being written.
        return QVR_ERROR_INVALID_OBJECT_SIZE;
    }

    uint8_t* data = h + object_size;
    qvr_put_u64(data + 16,
                QVR_DATA_OBJECT_FIXED_SIZE + writer->packets_written * file->packet_size);
    qvr_put_u64(data + 40, writer->packets_written);
    if (int32_t result = seek_to(writer, 0); result < 0) {
        return result;
    }
    return write_bytes(writer, h, writer->header.size());
}

int32_t qvr_build_index(const QvrWriter* writer, std::vector<uint8_t>* bytes) {
    if (writer == nullptr || bytes == nullptr || writer->send_times.empty()) {
        return QVR_ERROR_INTERNAL;
    }
    const QvrFile* file = writer->file;
    // The seconds of preroll that the data's presentation times really hold: a preroll
    // beyond every one of them would only add entries that all point at the first packet
    // (millions of them for a preroll near 2^32 ms).
    const uint64_t preroll = std::min(file->preroll, writer->index_preroll);
    const uint64_t play = (preroll + writer->last_end_time) * 10000;
    const uint64_t n = (play + kIndexInterval - 1) / kIndexInterval;
    const double t = static_cast<double>(preroll) / 1000.0;
    const double* s = writer->send_times.data();
    const double* d = writer->durations.data();
    const uint64_t packets = writer->send_times.size();
    const uint64_t total = kIndexFixedSize + kIndexEntrySize * n;
    std::vector<uint8_t> index;
    try {
        index.resize(total);
    } catch (const std::bad_alloc&) {
        return QVR_ERROR_OUTOFMEM;
    } catch (const std::length_error&) {
        return QVR_ERROR_OUTOFMEM;
    }
    uint8_t* out = index.data();
    qvr_put_guid(out, QVR_PUT_INDEX, writer->sync);
    qvr_put_u64(out + 16, total);
    qvr_put_guid(out + 24, QVR_PUT_FILE_ID, 0);
    qvr_put_u64(out + 40, kIndexInterval);
    qvr_put_u32(out + 48, 2);
    qvr_put_u32(out + 52, clamp_u32(n));
    uint8_t* entries = out + kIndexFixedSize;
    auto set = [&](uint64_t entry, uint64_t packet_number) {
        qvr_put_u32(entries + entry * kIndexEntrySize, clamp_u32(packet_number));
        qvr_put_u16(entries + entry * kIndexEntrySize + 4, 1);
    };

    // The seconds up to the end of the first packet all point at it.
    const double first_end = std::floor(d[0] + t + s[0]);
    uint64_t j = first_end > 0 ? static_cast<uint64_t>(first_end) : 0;
    for (uint64_t e = 0; e <= j && e < n; ++e) {
        set(e, 0);
    }
    // Send times only grow in the recorder's files; then a search can stop at the first
    // packet sent at or after the second it looks for.
    bool ordered = true;
    for (uint64_t m = 1; m < packets && ordered; ++m) {
        ordered = s[m] >= s[m - 1];
    }
    uint64_t k = 0;
    for (uint64_t l = j + 1; l < n; ++l) {
        const auto second = static_cast<double>(l);
        for (uint64_t m = k; m < packets; ++m) {
            if (t + s[m] < second && second <= t + s[m] + d[m]) {
                set(l, m);
                k = m;
                ++j;
                break;
            }
            if (ordered && t + s[m] >= second) {
                break;
            }
        }
    }
    if (j < n) {
        const auto end = static_cast<double>(n);
        for (uint64_t m = k; m < packets; ++m) {
            if (t + s[m] < end && t + s[m] + d[m] < end) {
                set(j, m);
                break;
            }
        }
    }
    *bytes = std::move(index);
    return 0;
}

int32_t qvr_write_index(QvrWriter* writer, const uint8_t* bytes, uint64_t size) {
    if (writer == nullptr || bytes == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    // The end of the data object: the header as written and every packet.
    const uint64_t end =
        writer->header.size() + writer->packets_written * writer->file->packet_size;
    if (int32_t result = seek_to(writer, end); result < 0) {
        return result;
    }
    if (int32_t result = write_bytes(writer, bytes, size); result < 0) {
        return result;
    }
    writer->file->file_size = end + size;
    return 0;
}

uint32_t qvr_adpcm_byte_rate(uint32_t samples_per_second, uint32_t block_align,
                             uint32_t samples_per_block) {
    if (samples_per_block == 0) {
        return 0;
    }
    return clamp_u32(static_cast<uint64_t>(samples_per_second) * block_align / samples_per_block);
}

int32_t qvr_writer_begin_wav(QvrWriter* writer, const QvrAudioFormat* format) {
    if (writer == nullptr || writer->header.size() != QVR_WAV_HEADER_SIZE || format == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    uint8_t* h = writer->header.data();
    std::memset(h, 0, QVR_WAV_HEADER_SIZE);
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    qvr_put_u32(h + 16, 50);
    qvr_put_u16(h + 20, 2); // Microsoft ADPCM
    qvr_put_u16(h + 22, format->channels);
    qvr_put_u32(h + 24, format->samples_per_second);
    qvr_put_u32(h + 28, format->bytes_per_second);
    qvr_put_u16(h + 32, format->block_align);
    qvr_put_u16(h + 34, 4);
    qvr_put_u16(h + 36, format->extra_size);
    const uint32_t extra = std::min<uint32_t>(format->extra_size, 32);
    if (format->extra != nullptr && extra > 0) {
        std::memcpy(h + 38, format->extra, extra);
    }
    std::memcpy(h + 70, "fact", 4);
    qvr_put_u32(h + 74, 4);
    std::memcpy(h + 82, "data", 4);
    writer->wav_block_align = format->block_align;
    writer->wav_samples_per_block = qvr_get_u16(h + 38);
    writer->wav_samples_per_second = format->samples_per_second;
    if (int32_t result = write_bytes(writer, h, QVR_WAV_HEADER_SIZE); result < 0) {
        return result;
    }
    writer->file->file_size = QVR_WAV_HEADER_SIZE;
    return 0;
}

int32_t qvr_writer_append_wav(QvrWriter* writer, const uint8_t* data, uint64_t size) {
    if (writer == nullptr || writer->out == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    if (size == 0) {
        return 0;
    }
    // One WAV "packet": the whole audio object.
    QvrPayload& payload = writer->out->payloads[0];
    payload = QvrPayload{};
    payload.data = const_cast<uint8_t*>(data);
    payload.datalen = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    writer->out->payload_count = 1;
    const int32_t result = qvr_flush_packet(writer);
    return result < 0 ? result : 0;
}
