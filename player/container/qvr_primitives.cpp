/*
 * Decodes the fixed 24-byte header that starts an object and turns a read function that may return
 * short counts into an all-or-nothing read.
 */
#include "player/container/qvr_primitives.h"

#include "player/container/qvr_errors.h"

void qvr_parse_object_header(uint8_t* bytes, QvrObject* object) {
    qvr_get_guid(bytes, &object->guid);
    object->type = qvr_guid_type(&object->guid);
    object->size = qvr_get_u64(bytes + 16);
    object->full = bytes;
    object->data = nullptr;
    object->datalen = 0;
    object->next = nullptr;
}

int32_t qvr_read_exact(const QvrIoStream* stream, uint8_t* buffer, int32_t size) {
    if (stream == nullptr || stream->read == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    if (size < 0) {
        return QVR_ERROR_INTERNAL;
    }
    int32_t total = 0;
    while (total < size) {
        const int32_t got = stream->read(stream->opaque, buffer + total, size - total);
        if (got == 0) {
            return QVR_ERROR_EOF;
        }
        // A count above what was asked for would push total past size, so it is refused like a
        // negative one.
        if (got < 0 || got > size - total) {
            return QVR_ERROR_READ_FAILED;
        }
        total += got;
    }
    return size;
}
