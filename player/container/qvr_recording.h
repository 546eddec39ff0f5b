// Opening a recording: its header and data object header read into a file object of its
// own, so that any number of recordings (and readers of one) can be open at once.
#pragma once

#include "player/container/qvr_file.h"

#include <cstdint>

// Opens `path` for reading and reads the header and the data object header. Returns 1
// with the file positioned at the first data packet, or a QVR_ERROR_* code. Whenever the
// file could be opened, `*recording` receives it, also after a later step failed; the
// caller closes it with qvr_file_close. Prints "Error opening file %s\n" when it cannot
// be opened (then `*recording` is none).
int32_t qvr_open_recording(const char* path, QvrFile** recording);

// False without a recording; else `*count` = stream entries of type audio or video.
bool qvr_count_media_streams(const QvrFile* recording, int32_t* count);

// The header object followed by the 50-byte data object header, as read from `file`
// (header size + 50 bytes); none before the data object header was read.
const uint8_t* qvr_header_bytes(const QvrFile* file, uint64_t* size);
