// Fuzzes the recording reader and the channel extraction: every input is opened as a
// recording, its packets are walked, it is split into a scratch folder (synchronised or
// not by its last byte, which lies in a packet the reader takes whole), and every channel
// file the split wrote is read back by the same reader: a file of ours that our reader
// refuses is a finding.
#include "fuzz_scratch.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

// Every packet; the reader's result at the end (0 for a clean end).
int32_t walk_packets(QvrFile* file) {
    QvrPacket* packet = qvr_packet_create(file, 1);
    int32_t result = packet == nullptr ? -1 : 0;
    while (packet != nullptr && (result = qvr_get_packet(file, packet, nullptr)) > 0) {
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
    QvrFile* recording = nullptr;
    if (qvr_open_recording(input.c_str(), &recording) == 1) {
        walk_packets(recording);
        QvrExtractOptions options;
        options.sync = size > 0 && (data[size - 1] & 1) != 0 ? QVR_SYNC_ON : QVR_SYNC_OFF;
        const int32_t split =
            qvr_extract_channels(recording, fuzz::OutputFolder().c_str(), &options);
        qvr_file_close(recording);
        recording = nullptr;
        if (split == 1) {
            for (const std::string& file : channel_files()) {
                QvrFile* channel = nullptr;
                const int32_t opened = qvr_open_recording(file.c_str(), &channel);
                const int32_t walked = opened == 1 ? walk_packets(channel) : opened;
                qvr_file_close(channel);
                if (opened != 1 || walked < 0) {
                    std::abort(); // the split wrote a file that its own reader refuses
                }
            }
        }
    }
    qvr_file_close(recording);
    fuzz::EmptyOutput();
    return 0;
}
