#include "platform/system/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// The runtime folder only counts when it is an absolute path to a folder.
std::string RuntimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') {
        return {};
    }
    struct stat info {};
    if (stat(dir, &info) != 0 || !S_ISDIR(info.st_mode)) {
        return {};
    }
    return dir;
}

} // namespace

SingleInstanceLock::~SingleInstanceLock() {
    Release();
}

std::string SingleInstanceLock::LockPath(const std::string& name) {
    const std::string runtime = RuntimeFolder();
    if (!runtime.empty()) {
        return runtime + "/" + name + ".lock";
    }
    return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

bool SingleInstanceLock::TryAcquire(const std::string& name) {
    if (Held()) {
        return true;
    }
    m_heldElsewhere = false;
    m_path.clear();
    if (!IsPlainFileName(name)) {
        return false;
    }
    m_path = LockPath(name);
    // The fallback lies in a folder everybody writes to: never follow a link there, and
    // use only a regular file of our own, so nobody else can hold our lock.
    const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        close(fd);
        return false;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        m_heldElsewhere = errno == EWOULDBLOCK;
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void SingleInstanceLock::Release() {
    if (m_fd >= 0) {
        // The file stays: removing it would let a third process lock a new file while a
        // second one still waits on the old.
        close(m_fd);
        m_fd = -1;
    }
}

} // namespace sys
