// Fuzzes the recording reader and the channel extraction: every input is opened as a
// recording, its packets are walked, and it is split into a scratch folder (synchronised
// or not by its first byte, which the header reader never looks at).
#include "container/qvr_extract.h"
#include "container/qvr_packet.h"
#include "container/qvr_recording.h"
#include "ui/message_box.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_folder;
std::string g_input;
std::string g_output;

void empty_output() {
    DIR* dir = opendir(g_output.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            unlink((g_output + "/" + name).c_str());
        }
    }
    closedir(dir);
}

void walk_packets(QvrFile* file) {
    QvrPacket* packet = qvr_packet_create(file, 1);
    while (packet != nullptr && qvr_get_packet(file, packet, nullptr) > 0) {
    }
    qvr_packet_free(packet);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's diagnostics and warnings would only flood the fuzzer's output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    ui::SetMessageBoxHandler(
        [](HWND, const std::string&, const std::string&, unsigned) { return IDOK; });
    char folder[] = "/dev/shm/qvr-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::abort();
    }
    g_folder = folder;
    g_input = g_folder + "/input.qvr";
    g_output = g_folder + "/out";
    if (mkdir(g_output.c_str(), 0700) != 0) {
        std::abort();
    }
    std::atexit([] {
        empty_output();
        rmdir(g_output.c_str());
        unlink(g_input.c_str());
        rmdir(g_folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* input = std::fopen(g_input.c_str(), "wb");
    if (input == nullptr || std::fwrite(data, 1, size, input) != size || std::fclose(input) != 0) {
        std::abort();
    }
    QvrFile* file = nullptr;
    if (qvr_open_recording(g_input.c_str(), &file) == 1) {
        walk_packets(file);
        QvrExtractOptions options;
        options.sync = size > 0 && (data[0] & 1) != 0 ? QVR_SYNC_ON : QVR_SYNC_OFF;
        qvr_extract_channels(file, g_output.c_str(), &options);
    }
    qvr_file_close(file);
    empty_output();
    return 0;
}
