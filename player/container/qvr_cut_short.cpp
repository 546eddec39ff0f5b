/*
 * Compares the packets a recording's header announces with the whole packets its size on disk has
 * room for, and lowers the count when fewer fit. The announced count is kept aside and doubles as
 * the mark of a shortened recording, which the later queries test before they report times or
 * build the message.
 */
#include "player/container/qvr_cut_short.h"

#include "player/container/qvr_header.h"
#include "player/container/qvr_packet.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// The latest presentation time in the packet at `index` (milliseconds, preroll taken off);
// 0 when it cannot be read.
uint64_t packet_time_ms(QvrFile* file, uint64_t index) {
    const QvrIoStream& stream = file->stream;
    const uint64_t at = file->data->packets_position + index * file->packet_size;
    const QvrPacketPtr packet(qvr_packet_create(file, 1));
    uint64_t end = 0;
    if (packet != nullptr && stream.seek(stream.opaque, static_cast<int64_t>(at)) == 0) {
        const uint64_t count = file->data_packets_count;
        // Makes this packet the recording's last for the parser. The true count is put back below;
        // the read position is not, so the caller resets it.
        file->packets_read = index;
        file->data_packets_count = index + 1;
        if (qvr_get_packet(file, packet.get(), nullptr) > 0) {
            for (uint16_t i = 0; i < packet->payload_count; ++i) {
                // Keeps the largest time, so the order of the payloads does not matter.
                end = std::max<uint64_t>(end, packet->payloads[i].pts);
            }
        }
        file->data_packets_count = count;
    }
    return end;
}

// "12:34", or "1:02:03" from an hour on.
std::string clock_text(uint64_t ms) {
    // Part seconds are dropped: 754900 ms gives 754 s, shown as 12:34.
    const uint64_t seconds = ms / 1000;
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof(text), "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof(text), "%" PRIu64 ":%02" PRIu64, seconds / 60, seconds % 60);
    }
    return text;
}

} // namespace

void qvr_read_up_to_the_last_whole_packet(QvrFile* file) {
    if (file == nullptr || file->data == nullptr || file->packet_size == 0 ||
        file->stream.seek == nullptr) {
        return;
    }
    const int64_t size = qvr_file_size_on_disk(file);
    const uint64_t first = file->data->packets_position;
    if (size < 0) {
        return;
    }
    // Comparing before subtracting keeps the unsigned difference from wrapping. With packets
    // starting at 1000, a packet size of 500 and 2300 bytes on disk, 1300 / 500 gives 2 whole
    // packets; the 300 bytes left over are ignored.
    const uint64_t whole = static_cast<uint64_t>(size) > first
                               ? (static_cast<uint64_t>(size) - first) / file->packet_size
                               : 0;
    if (whole >= file->data_packets_count) {
        return;
    }
    // Never zero here, because the count exceeds `whole`; qvr_cut_short relies on that, taking
    // zero to mean nothing was lost.
    file->packets_announced = file->data_packets_count;
    file->readable_ms = whole > 0 ? packet_time_ms(file, whole - 1) : 0;
    file->data_packets_count = whole;
    // Reading the last packet's time moved the stream and the read position, so both return to the
    // first packet.
    file->packets_read = 0;
    file->position = first;
    file->stream.seek(file->stream.opaque, static_cast<int64_t>(first));
}

bool qvr_cut_short(const QvrFile* file, uint64_t* readable_ms, uint64_t* declared_ms) {
    if (file == nullptr || file->packets_announced == 0) {
        return false;
    }
    if (readable_ms != nullptr) {
        *readable_ms = file->readable_ms;
    }
    if (declared_ms != nullptr) {
        // The play time, preroll taken off; without it the send times' span.
        uint64_t declared = file->send_duration / 10000;
        // A play time no longer than the preroll would wrap below zero, so it is passed over. A
        // play_duration of 9030000000 gives 903000 ms; less a preroll of 3000 that is 900000 ms,
        // or 15:00.
        if (file->play_duration / 10000 > file->preroll) {
            declared = file->play_duration / 10000 - file->preroll;
        }
        *declared_ms = declared;
    }
    return true;
}

bool qvr_cut_short_text(const QvrFile* file, char* out, size_t size) {
    uint64_t readable = 0;
    uint64_t declared = 0;
    if (out == nullptr || size == 0 || !qvr_cut_short(file, &readable, &declared)) {
        return false;
    }
    // A message longer than `size` is truncated but still terminated, and the answer is still
    // true.
    std::snprintf(out, size, "The recording ends early; %s of %s could be read.",
                  clock_text(readable).c_str(), clock_text(declared).c_str());
    return true;
}
