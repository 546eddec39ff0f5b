// Fuzzes the recording reader and the channel extraction: every input is opened as a
// recording, its packets are walked, it is split into a scratch folder (synchronised or
// not by its last byte, which lies in a packet the reader takes whole), and every channel
// file the split wrote is read back by the same reader: a file of ours that our reader
// refuses is a finding.
#include "container/qvr_extract.h"
#include "container/qvr_packet.h"
#include "container/qvr_recording.h"
#include "fuzz_scratch.h"

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// Every packet; the reader's result at the end (0 for a clean end).
int32_t walk_packets() {
    QvrFile* file = qvr_current_recording();
    QvrPacket* packet = qvr_packet_create(file, 1);
    uint8_t saved[QVR_SAVED_HEADER_SIZE] = {};
    int32_t result = packet == nullptr ? -1 : 0;
    while (packet != nullptr && (result = qvr_get_packet(file, packet, 0, saved)) > 0) {
    }
    qvr_packet_free(packet);
    return result;
}

std::vector<std::string> channel_files() {
    std::vector<std::string> files;
    DIR* dir = opendir(fuzz::OutputFolder().c_str());
    if (dir == nullptr) {
        return files;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.ends_with(".qvr") || name.ends_with(".asf")) {
            files.push_back(fuzz::OutputFolder() + "/" + name);
        }
    }
    closedir(dir);
    return files;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& input = fuzz::WriteInput(data, size);
    if (qvr_open_recording(input.c_str()) == 1) {
        walk_packets();
        QvrExtractOptions options;
        options.sync = size > 0 && (data[size - 1] & 1) != 0 ? QVR_SYNC_ON : QVR_SYNC_OFF;
        const int32_t split =
            qvr_extract_channels(qvr_current_recording(), fuzz::OutputFolder().c_str(), &options);
        qvr_close_recording();
        if (split == 1) {
            for (const std::string& file : channel_files()) {
                const int32_t opened = qvr_open_recording(file.c_str());
                const int32_t walked = opened == 1 ? walk_packets() : opened;
                qvr_close_recording();
                if (opened != 1 || walked < 0) {
                    std::abort(); // the split wrote a file that its own reader refuses
                }
            }
        }
    }
    qvr_close_recording();
    fuzz::EmptyOutput();
    return 0;
}
