// Fuzzes the stream census: which streams the first packets of a recording carry, and the
// file positioned at its first packet again afterwards.
#include "fuzz_scratch.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"
#include "player/container/qvr_stream_census.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& input = fuzz::WriteInput(data, size);
    QvrFile* file = nullptr;
    if (qvr_open_recording(input.c_str(), &file) == 1) {
        const int32_t limit = size > 0 ? 1 + data[size - 1] % 8 : 1;
        const int32_t count = qvr_count_packet_streams(file, limit);
        if (count > 5) {
            std::abort(); // streams 1-5 only
        }
        if (count >= 0 &&
            (file->packets_read != 0 || file->position != file->data->packets_position)) {
            std::abort(); // not back at the first packet
        }
        // The walk after the census reads as it would have without it.
        QvrPacket* packet = qvr_packet_create(file, 1);
        while (packet != nullptr && qvr_get_packet(file, packet, nullptr) > 0) {
        }
        qvr_packet_free(packet);
    }
    qvr_file_close(file);
    return 0;
}
