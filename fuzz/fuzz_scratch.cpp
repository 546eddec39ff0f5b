/*
 * Keeps one scratch folder per process. Initialize sets its paths, which the other functions
 * share, so it must run first. Each input overwrites the same file.
 */
#include "fuzz_scratch.h"

#include "platform/ui/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {
namespace {

std::string g_folder;
std::string g_input;
std::string g_output;

} // namespace

void Initialize() {
    // The reader's diagnostics and warnings would only flood the fuzzer's output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    ui::SetMessageBoxHandler(
        [](HWND, const std::string&, const std::string&, unsigned) { return IDOK; });
    // mkdtemp replaces the six X's in place, so this has to be a writable array.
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
    // Runs before the path strings are destroyed, as they were constructed before this
    // registration. Contents go first because rmdir only removes empty folders.
    std::atexit([] {
        EmptyOutput();
        rmdir(g_output.c_str());
        unlink(g_input.c_str());
        rmdir(g_folder.c_str());
    });
}

// Opening with "wb" truncates, so 2 bytes written after a 10-byte input leave a 2-byte file; size
// 0 leaves an empty one.
const std::string& WriteInput(const uint8_t* data, size_t size) {
    FILE* input = std::fopen(g_input.c_str(), "wb");
    if (input == nullptr || std::fwrite(data, 1, size, input) != size || std::fclose(input) != 0) {
        std::abort();
    }
    return g_input;
}

const std::string& OutputFolder() {
    return g_output;
}

void EmptyOutput() {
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

} // namespace fuzz
