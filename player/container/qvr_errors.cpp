/*
 * Turns the container's numeric error codes into short text through a single switch. Most codes
 * give their constant's own spelling, while failed reads and seeks give plain words.
 */
#include "player/container/qvr_errors.h"

// Each result is a string literal: it stays valid for the whole run and the caller must not free
// it.
const char* qvr_error_name(int32_t code) {
    // Two constants sharing one value would not compile here, so every code listed has to stay
    // distinct.
    switch (code) {
    case QVR_ERROR_INTERNAL:
        return "QVR_ERROR_INTERNAL";
    case QVR_ERROR_OUTOFMEM:
        return "QVR_ERROR_OUTOFMEM";
    case QVR_ERROR_NEEDS_BYTES:
        return "QVR_ERROR_NEEDS_BYTES";
    case QVR_ERROR_EOF:
        return "QVR_ERROR_EOF";
    case QVR_ERROR_READ_FAILED:
        return "read error";
    case QVR_ERROR_INVALID_LENGTH:
        return "QVR_ERROR_INVALID_LENGTH";
    case QVR_ERROR_INVALID_VALUE:
        return "QVR_ERROR_INVALID_VALUE";
    case QVR_ERROR_INVALID_OBJECT:
        return "QVR_ERROR_INVALID_OBJECT";
    case QVR_ERROR_INVALID_OBJECT_SIZE:
        return "QVR_ERROR_INVALID_OBJECT_SIZE";
    case QVR_ERROR_SEEK_FAILED:
        return "seek error";
    case QVR_ERROR_FAIL_OPEN_FILE:
        return "QVR_ERROR_FAIL_OPEN_FILE";
    case QVR_ERROR_INVALID_PACKET_SIZE:
        return "QVR_ERROR_INVALID_PACKET_SIZE";
    case QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE:
        return "QVR_ERROR_INVALID_MULTIPAYLOAD_SIZE";
    case QVR_ERROR_INVALID_STREAM_NUMBER:
        return "QVR_ERROR_INVALID_STREAM_NUMBER";
    case QVR_ERROR_INVALID_PAYLOAD_COUNT:
        return "QVR_ERROR_INVALID_PAYLOAD_COUNT";
    case QVR_ERROR_INVALID_PAYLOAD_HEADER:
        return "QVR_ERROR_INVALID_PAYLOAD_HEADER";
    case QVR_ERROR_FAIL_WRITE_FILE:
        return "QVR_ERROR_FAIL_WRITE_FILE";
    case QVR_ERROR_OUTPUT_EXISTS:
        return "QVR_ERROR_OUTPUT_EXISTS";
    case QVR_ERROR_OUTPUT_IS_INPUT:
        return "QVR_ERROR_OUTPUT_IS_INPUT";
    case QVR_ERROR_CANCELLED:
        return "QVR_ERROR_CANCELLED";
    // Catches every value without a case, so the result is never null; a newly added code reads as
    // unknown until it gets its own case.
    default:
        return "unknown error";
    }
}
