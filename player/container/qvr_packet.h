// Data packets and their payloads: one packet record is reused for every packet read,
// and its payload records point into the packet's buffer. The packet owns its buffer and
// its payload records; `data` and `payloads` are views of them (or of a mapped packet).
#pragma once

#include "player/container/qvr_file.h"

#include <cstdint>
#include <memory>
#include <vector>

struct QvrPayload {
    uint8_t stream_number; // 1-127
    uint8_t key_frame;     // 1 when bit 7 of the stream number byte is set
    uint32_t media_object_number;
    uint32_t media_object_offset; // offset of this piece inside its media object
    uint32_t pts;                 // milliseconds, preroll removed
    uint32_t replicated_length;
    uint32_t media_object_size; // size of the whole media object
    uint32_t datalen;
    uint8_t* replicated; // replicated data, or none
    uint8_t* header;     // this payload's stream number byte inside the packet
    uint8_t* data;       // first payload data byte
};

struct QvrPacket {
    uint8_t ec_length = 0;      // error correction data length (0 or 2)
    uint8_t* ec_data = nullptr; // inside `data`, or none
    uint32_t length = 0;        // always the file's packet size once read
    uint32_t sequence = 0;
    uint32_t padding_length = 0; // includes the shortfall of an explicit packet length
    uint32_t send_time = 0;      // milliseconds
    uint16_t duration = 0;       // milliseconds
    uint16_t payload_count = 0;
    QvrPayload* payloads = nullptr; // `records`' entries, or none
    uint16_t payloads_capacity = 0; // usable entries of `payloads`
    uint32_t payload_data_len = 0;  // bytes from the first payload to the end of the packet
    uint8_t* payload_data = nullptr;
    uint8_t* data = nullptr;         // `buffer`'s bytes, or none
    uint32_t data_size = 0;          // size of `buffer`; the packet's size while mapped
    uint8_t length_type_flags = 0;   // bit 0: multiple payloads
    uint32_t payloads_allocated = 0; // records in `records`
    // 1 while `data` points at the packet inside a mapped recording, where its bytes stay
    // until the recording is closed (read-only: never write through the payloads). The
    // packet's own buffer waits meanwhile.
    uint8_t mapped = 0;
    // 1 while `data` points into the recording's read-ahead buffer, where its bytes stay
    // only until the recording is read again (as the packet's own buffer's would).
    uint8_t borrowed = 0;
    std::vector<uint8_t> buffer;
    std::vector<QvrPayload> records;
};

inline constexpr uint16_t QVR_PACKET_PAYLOADS_CAPACITY = 63;
inline constexpr uint32_t QVR_PACKET_PAYLOADS_ALLOCATED = 64;

// A media object that a packet left unfinished: the identity its first piece gave it and
// what of it is collected, from which the next packet's first payload is read as its
// continuation (the recorder may zero that payload's own identity fields).
struct QvrContinuation {
    uint8_t stream_byte; // stream number, key frame in bit 7
    uint8_t media_object_number;
    uint8_t replicated_length;
    uint32_t media_object_size;
    uint32_t presentation_time; // milliseconds, with the preroll
    uint32_t collected;         // bytes of the object collected so far
};

// The continuation of the object whose first piece is `first`, read from a file with
// `preroll`; nothing of it collected yet.
QvrContinuation qvr_continuation_of(const QvrPayload& first, uint64_t preroll);

// A packet record; with `allocate` = 1 it gets a zeroed buffer of the file's packet size
// and 64 zeroed payload records. None when an allocation fails.
QvrPacket* qvr_packet_create(const QvrFile* file, int32_t allocate);

// Clears the packet's fields; with `fresh` = 1 also releases its buffers, otherwise
// zeroes them and makes 63 payload records usable again.
void qvr_packet_reset(QvrPacket* packet, int32_t fresh);

void qvr_packet_free(QvrPacket* packet);

// Gives the packet `count` zeroed payload records, all of them usable (for a packet that
// is assembled rather than read). False when they cannot be allocated.
bool qvr_packet_set_payload_records(QvrPacket* packet, uint32_t count);

// A packet record owned by its holder.
struct QvrPacketFree {
    void operator()(QvrPacket* packet) const { qvr_packet_free(packet); }
};
using QvrPacketPtr = std::unique_ptr<QvrPacket, QvrPacketFree>;

// Reads the next data packet into `packet`. Returns its length (> 0), 0 once
// `data_packets_count` packets were read, or a QVR_ERROR_* code. Given a `continuation`,
// the first payload of a multiple-payload packet takes its identity from it and its
// length from what the object still lacks; without one every payload stands alone.
int32_t qvr_get_packet(QvrFile* file, QvrPacket* packet, const QvrContinuation* continuation);

// Reads the header of the data packet at the file's position and gives its send time, for
// finding a place by time without parsing payloads. Leaves the position inside the packet.
// Returns 0 or a QVR_ERROR_* code.
int32_t qvr_read_send_time(QvrFile* file, uint32_t* send_time);
