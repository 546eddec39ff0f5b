// Data packets and their payloads: one packet record is reused for every packet read,
// and its payload records point into the packet's buffer.
#pragma once

#include "player/container/qvr_file.h"

#include <cstdint>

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
    uint8_t ec_length; // error correction data length (0 or 2)
    uint8_t* ec_data;  // inside `data`, or none
    uint32_t length;   // always the file's packet size once read
    uint32_t sequence;
    uint32_t padding_length; // includes the shortfall of an explicit packet length
    uint32_t send_time;      // milliseconds
    uint16_t duration;       // milliseconds
    uint16_t payload_count;
    QvrPayload* payloads;
    uint16_t payloads_capacity; // usable entries of `payloads`
    uint32_t payload_data_len;  // bytes from the first payload to the end of the packet
    uint8_t* payload_data;
    uint8_t* data;
    uint32_t data_size;          // allocated size of `data`; the packet's size while mapped
    uint8_t length_type_flags;   // bit 0: multiple payloads
    uint32_t payloads_allocated; // records allocated in `payloads`
    // 1 while `data` points at the packet inside a mapped recording, where its bytes stay
    // until the recording is closed (read-only: never write through the payloads). The
    // packet's own buffer waits in `own_data` meanwhile.
    uint8_t mapped;
    uint8_t* own_data;
    uint32_t own_data_size;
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

// Reads the next data packet into `packet`. Returns its length (> 0), 0 once
// `data_packets_count` packets were read, or a QVR_ERROR_* code. Given a `continuation`,
// the first payload of a multiple-payload packet takes its identity from it and its
// length from what the object still lacks; without one every payload stands alone.
int32_t qvr_get_packet(QvrFile* file, QvrPacket* packet, const QvrContinuation* continuation);

// Reads the header of the data packet at the file's position and gives its send time, for
// finding a place by time without parsing payloads. Leaves the position inside the packet.
// Returns 0 or a QVR_ERROR_* code.
int32_t qvr_read_send_time(QvrFile* file, uint32_t* send_time);
