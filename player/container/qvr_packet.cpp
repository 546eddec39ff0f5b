/*
 * Reads fixed-size data packets from a recording and splits them into payload records that point
 * into the packet's bytes, copying no media. `qvr_get_packet` picks where the bytes lie (mapped
 * recording, read-ahead buffer or the packet's own buffer) and sets `data`; `parse_packet` then
 * decodes the header and hands the rest to `parse_payloads`, which takes its records through
 * `next_payload` and `commit_payload`. Payload pointers therefore live as long as the bytes behind
 * `data`. The file's position and packet count move on after a successful parse, and an error
 * leaves both as they were.
 */
#include "player/container/qvr_packet.h"

#include <algorithm>

#include "player/container/qvr_errors.h"
#include "player/container/qvr_mapped_stream.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

// Records are zeroed, copied whole and overwritten in place, and their pointers own nothing. A
// member with a constructor or destructor stops the build here.
static_assert(std::is_trivial_v<QvrPayload>);

namespace {

constexpr uint8_t kErrorCorrectionPresent = 0x80;
constexpr uint8_t kErrorCorrectionLengthType = 0x60;
constexpr uint8_t kErrorCorrectionOpaque = 0x10;
constexpr uint8_t kMultiplePayloads = 0x01;
// Top two bits of the payload flags, low six being the count: 0x83 means three payloads with
// 2-byte lengths.
constexpr uint8_t kPayloadLengthType16 = 0x80;

// The 2-bit length types: no field, 1, 2 or 4 bytes.
uint32_t field_width(uint32_t type) {
    // The mask lets callers shift a flags byte without trimming it. Length type flags 0x5D give a
    // 2-byte length (0x5D >> 5 = 2), a 2-byte sequence (0x2E & 3 = 2) and a 4-byte padding field
    // (0x0B & 3 = 3).
    constexpr uint32_t widths[4] = {0, 1, 2, 4};
    return widths[type & 3];
}

// Inlined, each field's width is a branch that never mispredicts within a packet; as a call
// it took about 7 % of the walk's time outside the system.
[[gnu::always_inline]] inline uint32_t read_field(const uint8_t* at, uint32_t width) {
    // Nothing is bounds-checked here: callers compare the summed widths with the bytes left before
    // the first read. Width 0 touches no memory and gives 0.
    switch (width) {
    case 1:
        return at[0];
    case 2:
        return qvr_get_u16(at);
    case 4:
        return qvr_get_u32(at);
    default:
        return 0;
    }
}

// Room for one more payload record, when the records in hand are all used.
[[gnu::noinline]] int32_t grow_payloads(QvrPacket* packet) {
    // `payload_count` and `payloads_capacity` are 16 bits wide, so 65535 records is the ceiling.
    if (packet->payloads_capacity == std::numeric_limits<uint16_t>::max()) {
        return QVR_ERROR_OUTOFMEM;
    }
    // A reset brings the capacity back to 63 but keeps the records. With 128 allocated, the
    // capacity goes from 63 straight to 127 with no new allocation.
    if (packet->payloads_allocated > static_cast<uint32_t>(packet->payloads_capacity) + 1) {
        packet->payloads_capacity = static_cast<uint16_t>(packet->payloads_allocated - 1);
        return 0;
    }
    // Doubling takes 64 records to 128 and a capacity of 63 to 127. A packet without records
    // starts from 0 and is raised to 64; the upper clamp of 65536 keeps `allocated - 1` within 16
    // bits.
    uint32_t allocated = packet->payloads_allocated * 2;
    if (allocated < QVR_PACKET_PAYLOADS_ALLOCATED) {
        allocated = QVR_PACKET_PAYLOADS_ALLOCATED;
    }
    if (allocated > std::numeric_limits<uint16_t>::max() + 1u) {
        allocated = std::numeric_limits<uint16_t>::max() + 1u;
    }
    try {
        packet->records.resize(allocated); // the new records zeroed
    } catch (const std::bad_alloc&) {
        return QVR_ERROR_OUTOFMEM;
    }
    // The resize may have moved the records, so the view is taken anew, and a `QvrPayload*`
    // obtained before growing must not be used after it.
    packet->payloads = packet->records.data();
    packet->payloads_allocated = allocated;
    packet->payloads_capacity = static_cast<uint16_t>(allocated - 1);
    return 0;
}

// The record the next payload is parsed into, in place (a record built beside and copied in
// stalls on loading its own fields just written), or none when no room can be made. The
// record counts once `commit_payload` says.
QvrPayload* next_payload(QvrPacket* packet) {
    // Without a commit in between, the same slot is handed out again, so a record abandoned on an
    // error is never counted. The slot may hold an older packet's values, which is why the parser
    // writes every field.
    if (packet->payload_count >= packet->payloads_capacity && grow_payloads(packet) < 0) {
        return nullptr;
    }
    return &packet->payloads[packet->payload_count];
}

void commit_payload(QvrPacket* packet) {
    ++packet->payload_count;
}

// Splits the payload area [at, end) into payload records.
int32_t parse_payloads(const QvrFile* file, QvrPacket* packet, uint8_t* at, uint8_t* end,
                       uint8_t property_flags, const QvrContinuation* continuation) {
    const bool multiple = (packet->length_type_flags & kMultiplePayloads) != 0;
    const uint32_t replicated_width = field_width(property_flags);
    const uint32_t offset_width = field_width(property_flags >> 2);
    const uint32_t number_width = field_width(property_flags >> 4);
    // At most 12 bytes, checked once per payload so that the three field reads below need no
    // checks of their own.
    const uint32_t fields_width = number_width + offset_width + replicated_width;
    const uint64_t preroll = file->preroll;
    // The count taken from the payload flags gives way to the number of records committed here,
    // which differs when a compressed payload splits into several. The loop is bounded by `end`,
    // not by that count.
    packet->payload_count = 0;
    bool first = true;
    while (at < end) {
        QvrPayload* const payload = next_payload(packet);
        if (payload == nullptr) {
            return QVR_ERROR_OUTOFMEM;
        }
        // Kept because `at` moves on while the size below is read from a fixed place. With a
        // 1-byte number, 4-byte offset and 1-byte replicated length, replicated data start at 1 +
        // 6 = 7, and the 4-byte size there needs 11 bytes; with fewer the size is 0.
        uint8_t* header = at;
        uint8_t stream_byte = *at++;
        // Where the recorder's payload headers keep the media object size.
        uint32_t object_size = end - header >= 11 ? qvr_get_u32(header + 7) : 0;
        if (static_cast<uint64_t>(end - at) < fields_width) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        uint32_t object_number = read_field(at, number_width);
        at += number_width;
        uint32_t offset = read_field(at, offset_width);
        at += offset_width;
        uint32_t replicated = read_field(at, replicated_width);
        at += replicated_width;

        // An object can resume only in the packet's first payload. The payload's own fields have
        // been stepped over by now, so replacing their values leaves `at` correct.
        const bool continues = continuation != nullptr && multiple && first;
        uint32_t collected = 0;
        if (continues) {
            stream_byte = continuation->stream_byte;
            object_number = continuation->media_object_number;
            object_size = continuation->media_object_size;
            replicated = continuation->replicated_length;
            collected = continuation->collected;
            offset = collected;
        }

        uint32_t presentation = packet->send_time;
        bool compressed = false;
        uint8_t delta = 0;
        uint8_t* replicated_data = nullptr;
        // The replicated length picks the time: 0 keeps the packet's send time, 1 marks a
        // compressed payload, and 8 or more carries the time in bytes 4 to 7. Lengths 2 to 7 are
        // too short to hold it and are refused.
        if (replicated >= 2) {
            if (replicated < 8 || static_cast<uint64_t>(end - at) < replicated) {
                return QVR_ERROR_INVALID_LENGTH;
            }
            replicated_data = at;
            presentation = qvr_get_u32(at + 4);
            at += replicated;
        } else if (replicated == 1) {
            if (end - at < 1) {
                return QVR_ERROR_INVALID_LENGTH;
            }
            // A compressed payload: the offset field holds the first presentation time.
            compressed = true;
            delta = *at++;
            presentation = offset;
            offset = 0;
            replicated = 0;
        }
        if (continues) {
            presentation = continuation->presentation_time;
        }

        // A lone payload has no length field and runs to the end of the area.
        uint64_t length = static_cast<uint64_t>(end - at);
        if (multiple) {
            if (end - at < 2) {
                return QVR_ERROR_INVALID_LENGTH;
            }
            length = qvr_get_u16(at);
            at += 2;
        }
        // The stored length has been skipped and what the object lacks is used instead: size 5000
        // with 3000 collected gives 2000 bytes. More collected than the size would wrap the
        // subtraction, hence the check first.
        if (continues) {
            if (collected > object_size) {
                return QVR_ERROR_INVALID_LENGTH;
            }
            length = object_size - collected;
        }
        if (length > static_cast<uint64_t>(end - at)) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        payload->stream_number = stream_byte & 0x7F;
        payload->key_frame = (stream_byte & 0x80) != 0 ? 1 : 0;
        payload->media_object_number = object_number;
        payload->media_object_offset = offset;
        // Times at or before the preroll become 0 instead of wrapping: with a preroll of 3000,
        // 3040 gives 40 and 2990 gives 0.
        payload->pts = preroll < presentation ? static_cast<uint32_t>(presentation - preroll) : 0;
        payload->replicated_length = replicated;
        payload->media_object_size = object_size;
        payload->replicated = replicated_data;
        payload->header = header;
        // For a compressed payload this bounds the sub-payloads, so none can run into the next
        // payload.
        uint8_t* payload_end = at + length;
        if (!compressed) {
            payload->datalen = static_cast<uint32_t>(length);
            payload->data = at;
            commit_payload(packet);
            at = payload_end;
            first = false;
            continue;
        }
        // Each sub-payload of a compressed payload gets a record of its own, a copy of the
        // first with its own bytes and time.
        const uint16_t model = packet->payload_count;
        const uint32_t first_pts = payload->pts;
        // Sub-payloads are a size byte followed by that many bytes: sizes 3 and 4 fill a 9-byte
        // payload (1 + 3 + 1 + 4). With a first time of 100 and a delta of 20 they get 100 and
        // 120. A payload of length 0 yields no record.
        for (uint32_t index = 0; at < payload_end; ++index) {
            const uint32_t size = *at++;
            if (size > static_cast<uint64_t>(payload_end - at)) {
                return QVR_ERROR_INVALID_LENGTH;
            }
            QvrPayload* const piece = index == 0 ? payload : next_payload(packet);
            if (piece == nullptr) {
                return QVR_ERROR_OUTOFMEM;
            }
            // The model is found by index, since `next_payload` may just have moved the records
            // and left `payload` dangling.
            if (index != 0) {
                *piece = packet->payloads[model];
            }
            piece->datalen = size;
            piece->data = at;
            piece->pts = first_pts + index * delta;
            commit_payload(packet);
            at += size;
        }
        first = false;
    }
    return 0;
}

// Gives `data` back its own buffer after a packet taken from a map.
void unmap(QvrPacket* packet) {
    if (packet->mapped == 0 && packet->borrowed == 0) {
        return;
    }
    // An empty buffer gives null and size 0, which makes the next read into the packet's own
    // memory allocate first.
    packet->data = packet->buffer.empty() ? nullptr : packet->buffer.data();
    packet->data_size = static_cast<uint32_t>(packet->buffer.size());
    packet->mapped = 0;
    packet->borrowed = 0;
}

// Storage and old record contents stay; a zero `payload_count` is what makes the records void.
void clear_fields(QvrPacket* packet) {
    packet->ec_length = 0;
    packet->ec_data = nullptr;
    packet->length = 0;
    packet->sequence = 0;
    packet->padding_length = 0;
    packet->send_time = 0;
    packet->duration = 0;
    packet->payload_count = 0;
}

// Parses the `size` bytes of the packet in `packet->data`: its length, or an error.
int32_t parse_packet(QvrFile* file, QvrPacket* packet, uint32_t size,
                     const QvrContinuation* continuation) {
    // Needs `size` of at least 1, as the first byte is read unchecked; `qvr_get_packet` refuses 0.
    // After an error `payload_count` may be nonzero, so the result alone tells whether the records
    // can be used.
    uint8_t* const data = packet->data;
    uint8_t* const end = data + size;
    uint8_t* at = data;
    // With the top bit clear this byte is already the length type flags, and `at` stays on it.
    // With it set, 0x82 is the one value accepted: two data bytes follow, putting the flags at
    // offset 3.
    if ((data[0] & kErrorCorrectionPresent) != 0) {
        packet->ec_length = data[0] & 0x0F;
        if ((data[0] & kErrorCorrectionLengthType) != 0 ||
            (data[0] & kErrorCorrectionOpaque) != 0 || packet->ec_length != 2) {
            return QVR_ERROR_INVALID_VALUE;
        }
        if (size < 3) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        packet->ec_data = data + 1;
        at = data + 3;
    }
    if (end - at < 2) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    const uint8_t length_type_flags = at[0];
    const uint8_t property_flags = at[1];
    packet->length_type_flags = length_type_flags;
    at += 2;

    const uint32_t length_width = field_width(length_type_flags >> 5);
    const uint32_t sequence_width = field_width(length_type_flags >> 1);
    const uint32_t padding_width = field_width(length_type_flags >> 3);
    // The 6 is the send time (4) and duration (2), present in every packet.
    if (static_cast<uint64_t>(end - at) < length_width + sequence_width + padding_width + 6) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    uint32_t length = read_field(at, length_width);
    at += length_width;
    packet->sequence = read_field(at, sequence_width);
    at += sequence_width;
    uint64_t padding = read_field(at, padding_width);
    at += padding_width;
    packet->send_time = qvr_get_u32(at);
    packet->duration = qvr_get_u16(at + 4);
    at += 6;

    if (length_width == 0) {
        length = size;
    }
    // A short packet still occupies its full size, so the shortfall counts as padding: size 1000,
    // length 900 and padding 10 give 110. The 64-bit sum cannot wrap. A length above the size
    // fails below.
    if (length < size) {
        padding += size - length;
        length = size;
    }
    packet->length = length;
    if (length != size) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    if ((length_type_flags & kMultiplePayloads) != 0) {
        if (at >= end) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        const uint8_t payload_flags = *at++;
        packet->payload_count = payload_flags & 0x3F;
        if (packet->payload_count == 0 || (payload_flags & 0xC0) != kPayloadLengthType16) {
            return QVR_ERROR_INVALID_VALUE;
        }
    } else {
        packet->payload_count = 1;
    }
    packet->payload_data = at;
    packet->payload_data_len = static_cast<uint32_t>(end - at);
    // Padding longer than the payload area would put the payloads' end before their start.
    if (padding > packet->payload_data_len) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    packet->padding_length = static_cast<uint32_t>(padding);

    if (int32_t result =
            parse_payloads(file, packet, at, end - padding, property_flags, continuation);
        result < 0) {
        return result;
    }
    return static_cast<int32_t>(length);
}

} // namespace

QvrPacket* qvr_packet_create(const QvrFile* file, int32_t allocate) {
    auto* packet = new (std::nothrow) QvrPacket{};
    if (packet == nullptr) {
        return nullptr;
    }
    if (allocate == 1) {
        const uint32_t size = file != nullptr ? file->packet_size : 0;
        try {
            // At least one byte, so that `data` is not null even without a file or a packet size.
            packet->buffer.resize(size != 0 ? size : 1);
            packet->records.resize(QVR_PACKET_PAYLOADS_ALLOCATED);
        } catch (const std::bad_alloc&) {
            qvr_packet_free(packet);
            return nullptr;
        }
        packet->data = packet->buffer.data();
        packet->data_size = size;
        packet->payloads = packet->records.data();
        packet->payloads_allocated = QVR_PACKET_PAYLOADS_ALLOCATED;
        packet->payloads_capacity = QVR_PACKET_PAYLOADS_CAPACITY;
    }
    return packet;
}

void qvr_packet_reset(QvrPacket* packet, int32_t fresh) {
    if (packet == nullptr) {
        return;
    }
    unmap(packet);
    clear_fields(packet);
    if (fresh == 1) {
        // Swapping with an empty vector releases the memory, which `clear` would keep.
        std::vector<uint8_t>().swap(packet->buffer);
        std::vector<QvrPayload>().swap(packet->records);
        packet->data = nullptr;
        packet->data_size = 0;
        packet->payloads = nullptr;
        packet->payloads_allocated = 0;
        packet->payloads_capacity = 0;
        return;
    }
    std::fill(packet->buffer.begin(), packet->buffer.end(), 0);
    if (packet->payloads != nullptr) {
        std::fill(packet->records.begin(), packet->records.end(), QvrPayload{});
        packet->payloads_capacity = QVR_PACKET_PAYLOADS_CAPACITY;
    }
}

void qvr_packet_free(QvrPacket* packet) {
    delete packet;
}

bool qvr_packet_set_payload_records(QvrPacket* packet, uint32_t count) {
    if (packet == nullptr || count == 0 || count > std::numeric_limits<uint16_t>::max()) {
        return false;
    }
    try {
        // Replaces the old records, so pointers to them are void. Unlike a packet set up for
        // reading, the capacity equals the allocation, with no spare record.
        packet->records.assign(count, QvrPayload{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    packet->payloads = packet->records.data();
    packet->payloads_allocated = count;
    packet->payloads_capacity = static_cast<uint16_t>(count);
    return true;
}

QvrContinuation qvr_continuation_of(const QvrPayload& first, uint64_t preroll) {
    QvrContinuation continuation{};
    // Rebuilds the byte that `parse_payloads` splits again: stream 5 with a key frame is 0x85.
    continuation.stream_byte = static_cast<uint8_t>(first.stream_number | (first.key_frame << 7));
    continuation.media_object_number = static_cast<uint8_t>(first.media_object_number);
    // The recorder's replicated data: the object's size and presentation time.
    continuation.replicated_length = 8;
    continuation.media_object_size = first.media_object_size;
    // The preroll goes back on because the parser takes it off again: 40 becomes 3040 and then 40.
    // The sum is made in 64 bits and capped, not wrapped.
    continuation.presentation_time =
        static_cast<uint32_t>(std::min<uint64_t>(first.pts + preroll, UINT32_MAX));
    return continuation;
}

int32_t qvr_get_packet(QvrFile* file, QvrPacket* packet, const QvrContinuation* continuation) {
    if (file == nullptr || packet == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    // Tested before the packet is touched, so at the end it still holds the last one read.
    if (file->packets_read >= file->data_packets_count) {
        return 0;
    }
    const uint32_t size = file->packet_size;
    // Sizes travel as `int32_t` from here on, and the result must stay positive to differ from the
    // end and from errors.
    if (size == 0 || size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    if (packet->payloads == nullptr) {
        if (!qvr_packet_set_payload_records(packet, QVR_PACKET_PAYLOADS_ALLOCATED)) {
            return QVR_ERROR_OUTOFMEM;
        }
        packet->payloads_capacity = QVR_PACKET_PAYLOADS_CAPACITY;
    }
    clear_fields(packet);

    // A mapped recording's packet is parsed where it lies, a recording read with read()
    // in its read-ahead buffer; any other is read into the packet's own buffer.
    const uint8_t* view = nullptr;
    int32_t viewed = qvr_stream_view(&file->stream, static_cast<int32_t>(size), &view);
    bool borrowed = false;
    if (viewed == 0) {
        viewed = qvr_stream_borrow(&file->stream, static_cast<int32_t>(size), &view);
        borrowed = viewed > 0;
    }
    if (viewed < 0) {
        return viewed;
    }
    if (viewed > 0) {
        packet->mapped = borrowed ? 0 : 1;
        packet->borrowed = borrowed ? 1 : 0;
        // The cast only fits the pointer's type; parsing never writes through it.
        packet->data = const_cast<uint8_t*>(view);
        packet->data_size = size;
    } else {
        // `data` may still point at the previous packet's view, with a size that passes the test
        // below, and the read would then write into the recording's memory.
        unmap(packet);
        if (packet->data == nullptr || packet->data_size < size) {
            try {
                packet->buffer.resize(size);
            } catch (const std::bad_alloc&) {
                return QVR_ERROR_OUTOFMEM;
            }
            packet->data = packet->buffer.data();
            packet->data_size = size;
        }
        if (int32_t result =
                qvr_read_exact(&file->stream, packet->data, static_cast<int32_t>(size));
            result < 0) {
            return result;
        }
    }
    const int32_t parsed = parse_packet(file, packet, size, continuation);
    // A mapped packet that the file no longer backs read as zeros: whatever the parse made
    // of them, the packet could not be read.
    if (packet->mapped != 0) {
        if (const int32_t status = qvr_stream_status(&file->stream, false); status < 0) {
            return status;
        }
    }
    if (parsed < 0) {
        return parsed;
    }
    // `parsed` equals the packet size, as padding and a short length are counted in.
    file->position += static_cast<uint32_t>(parsed);
    ++file->packets_read;
    return parsed;
}

int32_t qvr_read_send_time(QvrFile* file, uint32_t* send_time) {
    // Error correction (3), both flag bytes (2), three 4-byte fields at most, send time and
    // duration (6).
    uint8_t head[23];
    // A packet shorter than the longest header is read no further than its own end. Neither
    // `position` nor `packets_read` changes here, though the stream has moved.
    const uint32_t size = std::min<uint32_t>(sizeof(head), file->packet_size);
    if (int32_t result = qvr_read_exact(&file->stream, head, static_cast<int32_t>(size));
        result < 0) {
        return result;
    }
    uint32_t at = 0;
    if ((head[0] & kErrorCorrectionPresent) != 0) {
        if ((head[0] & 0x0F) != 2) {
            return QVR_ERROR_INVALID_VALUE;
        }
        at = 3;
    }
    if (at + 2 > size) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    const uint8_t flags = head[at];
    at += 2;
    // The same three widths as in `parse_packet`. With error correction and flags 0x5D, `at` is 3
    // + 2 + 8 = 13 and the send time is bytes 13 to 16.
    at += field_width(flags >> 5) + field_width(flags >> 1) + field_width(flags >> 3);
    if (at + 4 > size) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    *send_time = qvr_get_u32(head + at);
    return 0;
}
