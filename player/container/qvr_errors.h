// Result codes of the container code: every operation returns a signed 32-bit value,
// >= 0 for success (often a byte count), one of these codes on failure.
#pragma once

#include <cstdint>

inline constexpr int32_t QVR_ERROR_INTERNAL = -100;       // called without the object it needs
inline constexpr int32_t QVR_ERROR_OUTOFMEM = -101;       // an allocation failed
inline constexpr int32_t QVR_ERROR_NEEDS_BYTES = -200;    // more input is needed
inline constexpr int32_t QVR_ERROR_EOF = -201;            // end of file inside an object or packet
inline constexpr int32_t QVR_ERROR_READ_FAILED = -202;    // the stream's read reported an error
inline constexpr int32_t QVR_ERROR_INVALID_LENGTH = -300; // a length does not fit its bytes
inline constexpr int32_t QVR_ERROR_INVALID_VALUE = -301;  // a field value is not allowed
inline constexpr int32_t QVR_ERROR_INVALID_OBJECT = -302; // missing, repeated or misplaced
inline constexpr int32_t QVR_ERROR_INVALID_OBJECT_SIZE = -303; // smaller than its fixed part
inline constexpr int32_t QVR_ERROR_SEEK_FAILED = -401; // could not go back to the first packet
inline constexpr int32_t QVR_ERROR_FAIL_OPEN_FILE = -9000;
inline constexpr int32_t QVR_ERROR_INVALID_PACKET_SIZE = -9003;       // packets are not 32768
inline constexpr int32_t QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE = -9004; // pieces do not add up
inline constexpr int32_t QVR_ERROR_INVALID_STREAM_NUMBER = -9005;     // stream 0 or above 5
inline constexpr int32_t QVR_ERROR_INVALID_PAYLOAD_COUNT = -9006;     // reserved
inline constexpr int32_t QVR_ERROR_INVALID_PAYLOAD_HEADER = -9007;    // reserved
// An output file could not be written, positioned or closed (disk full, folder gone).
inline constexpr int32_t QVR_ERROR_FAIL_WRITE_FILE = -9008;
// An output's name is taken and is not to be replaced (or is not a regular file).
inline constexpr int32_t QVR_ERROR_OUTPUT_EXISTS = -9009;
// An output would be the recording itself (the same file, also through a link).
inline constexpr int32_t QVR_ERROR_OUTPUT_IS_INPUT = -9010;
// The caller asked the split to stop (QvrExtractOptions::cancel).
inline constexpr int32_t QVR_ERROR_CANCELLED = -9011;

// "QVR_ERROR_EOF" for -201 and so on; codes without a name of their own get a short
// description ("read error", "seek error"), anything else "unknown error".
const char* qvr_error_name(int32_t code);
