// A folder of a test's own: made empty under a fresh name, removed with all it holds when
// the object goes, unless it was moved into place first.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

class ScratchFolder {
public:
    // `prefix`-XXXXXX in `parent`, the system's temporary folder when none is given; throws
    // std::runtime_error when no folder can be made.
    explicit ScratchFolder(const std::string& prefix, const std::filesystem::path& parent = {});
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Renames the folder, whole, to `destination`: a fixture made aside appears at once to
    // tests running side by side. False when that fails (another got there first); the
    // folder is then removed as usual.
    bool MoveTo(const std::filesystem::path& destination);

private:
    std::filesystem::path path_;
    bool moved_ = false;
};

} // namespace test_support
