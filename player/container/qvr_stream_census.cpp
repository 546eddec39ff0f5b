/*
 * Samples packets from the file's current position, gathers their stream numbers as bits of a
 * mask, then rewinds and counts the bits.
 */
#include "player/container/qvr_stream_census.h"

#include "player/container/qvr_errors.h"
#include "player/container/qvr_packet.h"

int32_t qvr_count_packet_streams(QvrFile* file, int32_t max_packets) {
    if (file == nullptr || file->data == nullptr || file->stream.seek == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    const QvrPacketPtr packet(qvr_packet_create(file, 1));
    if (packet == nullptr) {
        return QVR_ERROR_OUTOFMEM;
    }
    uint32_t seen = 0;
    int32_t result = 0;
    for (int32_t read = 0; read < max_packets; ++read) {
        result = qvr_get_packet(file, packet.get(), nullptr);
        if (result <= 0) {
            break;
        }
        for (uint16_t i = 0; i < packet->payload_count; ++i) {
            const uint8_t stream = packet->payloads[i].stream_number;
            // Repeats set the same bit again: streams 1, 2, 2 and 5 give 2 + 4 + 32 = 38.
            if (stream >= 1 && stream <= 5) {
                seen |= 1u << stream;
            }
        }
    }
    if (result < 0) {
        return result;
    }
    if (file->stream.seek(file->stream.opaque,
                          static_cast<int64_t>(file->data->packets_position)) != 0) {
        return QVR_ERROR_SEEK_FAILED;
    }
    // The bookkeeping has to follow the seek, or later packet reads would start from stale
    // counters.
    file->position = file->data->packets_position;
    file->packets_read = 0;
    int32_t count = 0;
    // Each round clears the lowest set bit: 38, 36, 32, 0 makes three.
    for (uint32_t bits = seen; bits != 0; bits &= bits - 1) {
        ++count;
    }
    return count;
}
