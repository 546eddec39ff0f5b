// The current recording: the system keeps one recording open at a time, with the
// values the writers need beside it.
#pragma once

#include "container/qvr_file.h"

#include <cstdint>

// Opens `path` for reading, makes it the current recording and reads the header and the
// data object header. Returns 1 with the file positioned at the first data packet, or a
// QVR_ERROR_* code; the file stays current after a failure past the open (close it with
// qvr_close_recording). Prints "Error opening file %s\n" when it cannot be opened.
int32_t qvr_open_recording(const char* path);

// The current recording, or none.
QvrFile* qvr_current_recording();

// Closes the current recording, if any.
void qvr_close_recording();

// False without a current recording; else `*count` = stream entries of type audio or video.
bool qvr_count_media_streams(int32_t* count);

// File offset and size of the audio stream properties object; 0 when there is none.
uint64_t qvr_audio_spo_position();
uint64_t qvr_audio_spo_size();

// Low 4 bits of the byte at offset 649 of the last recording opened, 0-4.
int32_t qvr_audio_channel_definition();

// The header object followed by the 50-byte data object header, as read from `file`
// (header size + 50 bytes); none before the data object header was read.
const uint8_t* qvr_header_bytes(const QvrFile* file, uint64_t* size);

// Kept up to date by the file and header readers.
void qvr_set_audio_channel_definition(int32_t definition);
void qvr_set_audio_spo(uint64_t position, uint64_t size);
// Drops the current-recording reference when `file` is it (called when it is closed).
void qvr_forget_recording(const QvrFile* file);
