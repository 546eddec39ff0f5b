// The layer every container operation stands on: the byte-stream interface of an open
// file, little-endian field readers, and the 24-byte object header.
#pragma once

#include "player/container/qvr_guids.h"

#include <cstdint>

// Byte-stream functions of one open container file.
struct QvrIoStream {
    // Reads up to `size` bytes: the count read (> 0), 0 at end of file, -1 on an error.
    int32_t (*read)(void* opaque, uint8_t* buffer, int32_t size);
    // Writes `size` bytes; returns the count written.
    int32_t (*write)(void* opaque, const uint8_t* buffer, int32_t size);
    // Absolute seek from the start of the file: 0 on success, negative on failure.
    int64_t (*seek)(void* opaque, int64_t offset);
    void* opaque;
};

// One object header, kept in singly linked lists by the header parser.
struct QvrObject {
    QvrGuid guid;
    int32_t type;     // type code of `guid`, 0 when not known
    uint64_t size;    // the whole object, its 24-byte header included
    uint8_t* full;    // first byte of the object inside the buffer that holds it
    uint8_t* data;    // first byte after the 24-byte header
    uint64_t datalen; // size - 24
    QvrObject* next;
};

inline constexpr uint32_t QVR_OBJECT_HEADER_SIZE = 24;

// Little-endian reads without bounds checks: callers check lengths first.
inline uint16_t qvr_get_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t qvr_get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t qvr_get_u64(const uint8_t* p) {
    return static_cast<uint64_t>(qvr_get_u32(p)) |
           (static_cast<uint64_t>(qvr_get_u32(p + 4)) << 32);
}

// Little-endian writes, likewise unchecked.
inline void qvr_put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void qvr_put_u32(uint8_t* p, uint32_t v) {
    qvr_put_u16(p, static_cast<uint16_t>(v));
    qvr_put_u16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void qvr_put_u64(uint8_t* p, uint64_t v) {
    qvr_put_u32(p, static_cast<uint32_t>(v));
    qvr_put_u32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Fills guid, type, size and full from the first 24 bytes at `bytes`; data, datalen
// and next are cleared until the caller has checked the size.
void qvr_parse_object_header(uint8_t* bytes, QvrObject* object);

// Reads exactly `size` bytes: returns `size`, QVR_ERROR_EOF when the file ends first,
// QVR_ERROR_READ_FAILED on a read error, QVR_ERROR_INTERNAL without a read function.
int32_t qvr_read_exact(const QvrIoStream* stream, uint8_t* buffer, int32_t size);
