// GUID values as ASF files store them, and the table of GUIDs the reader knows.
#pragma once

#include <cstdint>

struct QvrGuid {
    uint32_t data1;   // little-endian on disk
    uint16_t data2;   // little-endian on disk
    uint16_t data3;   // little-endian on disk
    uint8_t data4[8]; // in file order
};

// Type codes of known GUIDs; 0 means "not known".
inline constexpr int32_t QVR_GUID_UNKNOWN = 0;
inline constexpr int32_t QVR_GUID_HEADER = 1;
inline constexpr int32_t QVR_GUID_DATA = 2;
inline constexpr int32_t QVR_GUID_INDEX = 3;
inline constexpr int32_t QVR_GUID_FILE_PROPERTIES = 4;
inline constexpr int32_t QVR_GUID_STREAM_PROPERTIES = 5;
inline constexpr int32_t QVR_GUID_CONTENT_DESCRIPTION = 6;
inline constexpr int32_t QVR_GUID_HEADER_EXTENSION = 7;
inline constexpr int32_t QVR_GUID_MARKER = 8;
inline constexpr int32_t QVR_GUID_CODEC_LIST = 9;
inline constexpr int32_t QVR_GUID_STREAM_BITRATE_PROPERTIES = 10;
inline constexpr int32_t QVR_GUID_PADDING = 11;
inline constexpr int32_t QVR_GUID_EXTENDED_CONTENT_DESCRIPTION = 12;
inline constexpr int32_t QVR_GUID_METADATA = 13;
inline constexpr int32_t QVR_GUID_LANGUAGE_LIST = 14;
inline constexpr int32_t QVR_GUID_EXTENDED_STREAM_PROPERTIES = 15;
inline constexpr int32_t QVR_GUID_ADVANCED_MUTUAL_EXCLUSION = 16;
inline constexpr int32_t QVR_GUID_STREAM_PRIORITIZATION = 17;
inline constexpr int32_t QVR_GUID_STREAM_TYPE_AUDIO = 18;
inline constexpr int32_t QVR_GUID_STREAM_TYPE_VIDEO = 19;
inline constexpr int32_t QVR_GUID_STREAM_TYPE_COMMAND = 20;
inline constexpr int32_t QVR_GUID_STREAM_TYPE_BINARY = 21;
inline constexpr int32_t QVR_GUID_STREAM_TYPE_BINARY_AUDIO = 22;

// File ID of every index object the system writes.
inline constexpr QvrGuid QVR_INDEX_FILE_ID{
    0xE6A9E968, 0xEC23, 0x4DCC, {0x85, 0x9F, 0x07, 0x1C, 0xAD, 0xD8, 0x8D, 0xF1}};

// What qvr_put_guid writes.
enum QvrPutGuid : int32_t {
    QVR_PUT_INDEX = 0,   // the index object's GUID (33000891-... with sync, else 33000890-...)
    QVR_PUT_FILE_ID = 1, // QVR_INDEX_FILE_ID
};

// Fills `out` from 16 bytes in file order.
void qvr_get_guid(const uint8_t* bytes, QvrGuid* out);

// 1 when all four parts are equal, else 0.
int32_t qvr_guid_equal(const QvrGuid* a, const QvrGuid* b);

// Type code 1-22, or 0: object GUIDs (1-17) are tried first, then stream types (18-22).
int32_t qvr_guid_type(const QvrGuid* guid);

// Stream type GUIDs only: 18-22, or 0.
int32_t qvr_guid_stream_type(const QvrGuid* guid);

// Writes 16 bytes in file order; `sync` chooses the index GUID variant.
void qvr_put_guid(uint8_t* buffer, int32_t which, int32_t sync);

// The ASF name of a type code ("ASF_Header_Object"), or "unknown".
const char* qvr_guid_type_name(int32_t type);
