/*
 * Creates a uniquely named folder and ties its removal to the object's lifetime.
 */
#include "scratch_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace test_support {

ScratchFolder::ScratchFolder(const std::string& prefix, const fs::path& parent) {
    const fs::path under = parent.empty() ? fs::temp_directory_path() : parent;
    fs::create_directories(under);
    std::string pattern = (under / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no scratch folder in " + under.string());
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    if (moved_)
        return;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

bool ScratchFolder::MoveTo(const fs::path& destination) {
    std::error_code error;
    fs::rename(path_, destination, error);
    moved_ = !error;
    return moved_;
}

} // namespace test_support
