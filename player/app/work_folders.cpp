/*
 * Lists, creates and deletes directories one level deep, with lstat wherever a link must not be
 * followed. The sweep filters a root's entries by name, type and owner and hands each match to the
 * remover. Since the remover reports nothing, the sweep then looks at the disk again to learn
 * which folders survived.
 */
#include "player/app/work_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// lstat describes the link itself, so a link to a directory gives false, as does a missing path.
bool IsRealFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::vector<std::string> ListFolderSorted(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code error;
    // An error ends the loop without throwing: an unreadable folder gives an empty list, a failure
    // midway a partial one.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path().string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

void RemoveWorkFolder(const std::string& folder) {
    if (folder.empty() || !IsRealFolder(folder)) {
        return;
    }
    for (const std::string& entry : ListFolderSorted(folder)) {
        if (!IsRealFolder(entry)) {
            unlink(entry.c_str());
        }
    }
    // rmdir refuses a folder that still holds anything, so a sub-folder or an undeletable file
    // keeps it in place.
    rmdir(folder.c_str());
}

bool IsWorkFolderName(const std::string& name) {
    constexpr std::string_view kPrefix = "tempFile";
    constexpr size_t kStampDigits = 14;
    if (name.size() < kPrefix.size() + kStampDigits || !name.starts_with(kPrefix)) {
        return false;
    }
    auto digits = [&](size_t from, size_t to) {
        // An empty range counts as no digits, which rejects a name that ends right after the "-".
        return from < to && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from),
                                        name.begin() + static_cast<std::ptrdiff_t>(to),
                                        [](char c) { return c >= '0' && c <= '9'; });
    };
    const size_t stamp_end = kPrefix.size() + kStampDigits;
    if (!digits(kPrefix.size(), stamp_end)) {
        return false;
    }
    // The length check above guarantees 22 characters (8 + 14), so name[22] is read only when a
    // longer name has it.
    return name.size() == stamp_end ||
           (name[stamp_end] == '-' && digits(stamp_end + 1, name.size()));
}

std::vector<std::string> RemoveStaleWorkFolders(const std::string& root) {
    std::vector<std::string> stayed;
    for (const std::string& entry : ListFolderSorted(root)) {
        const std::string name = fs::path(entry).filename().string();
        struct stat info {};
        if (!IsWorkFolderName(name) || lstat(entry.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid()) {
            continue;
        }
        RemoveWorkFolder(entry);
        if (lstat(entry.c_str(), &info) == 0) {
            stayed.push_back(entry);
        }
    }
    return stayed;
}

bool MakeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    struct stat info {};
    // errno is tested first, before stat can overwrite it.
    return errno == EEXIST && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
