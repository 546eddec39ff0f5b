#include "app/work_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool IsRealFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::vector<std::string> ListFolderSorted(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code error;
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
    rmdir(folder.c_str());
}

void RemoveTreeBelow(const std::string& folder) {
    if (folder.empty() || !IsRealFolder(folder)) {
        return;
    }
    for (const std::string& entry : ListFolderSorted(folder)) {
        if (IsRealFolder(entry)) {
            RemoveTreeBelow(entry);
        } else {
            unlink(entry.c_str());
        }
    }
    rmdir(folder.c_str());
}

bool MakeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    return errno == EEXIST && IsRealFolder(folder);
}
