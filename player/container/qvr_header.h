// Reading everything in front of the first data packet of a container file.
#pragma once

#include "player/container/qvr_file.h"

#include <cstdint>

// Headers larger than this are refused with QVR_ERROR_INVALID_LENGTH: a recorder header
// is about 33 KB, and a size field must never make the reader allocate gigabytes.
inline constexpr uint64_t QVR_MAX_HEADER_SIZE = 16u << 20;

inline constexpr uint32_t QVR_HEADER_FIXED_SIZE = 30;
inline constexpr uint32_t QVR_DATA_OBJECT_FIXED_SIZE = 50;
inline constexpr uint32_t QVR_PACKET_SIZE = 32768;

// Reads, walks and validates the header object at the stream's position; fills
// `file->header`, the file properties and the stream table. Returns the header size.
int32_t qvr_read_header_object(QvrFile* file);

// Reads the data object's fixed part right after the header; fills `file->data`.
// Returns 50.
int32_t qvr_read_data_object_header(QvrFile* file);
