// Fuzzes the recording reader and the channel extraction: every input is opened as a
// recording, its packets are walked, it is split into a scratch folder (synchronised or
// not by its last byte, which lies in a packet the reader takes whole), and every channel
// file the split wrote is read back by the same reader: a file of ours that our reader
// refuses is a finding. The channel reader then reads the recording straight, as the
// player does, from the start and after a seek: where the split went through, the reader
// must reach the end without an error too.
#include "fuzz_scratch.h"
#include "player/container/qvr_channel_reader.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <memory>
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

// Every object from where the reader stands; the reader's result at the end.
int32_t read_objects(QvrChannelReader& reader) {
    QvrChannelObject object;
    int32_t result = 0;
    while ((result = reader.next(&object)) == 1) {
    }
    return result;
}

// The recording read by a channel reader from the start, then from a place the input's
// second last byte chooses. False when the reader meets an error.
bool read_straight(const std::string& input, int32_t sync, uint8_t place) {
    std::unique_ptr<QvrChannelReader> reader;
    if (QvrChannelReader::open(input.c_str(), sync, &reader) != 1) {
        return false;
    }
    if (read_objects(*reader) != 0) {
        return false;
    }
    reader->want(place & 1 ? 0x1F : 0x02);
    return reader->seek(static_cast<uint32_t>(place) * 100) == 0 && read_objects(*reader) == 0;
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
            if (!read_straight(input, options.sync, size > 1 ? data[size - 2] : 0)) {
                std::abort(); // the split went through a recording the reader fails on
            }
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
