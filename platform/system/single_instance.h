// The single-instance rule: a program holds a per-user lock file while it runs; a
// second copy finds it taken and ends. The lock is an flock on
// "$XDG_RUNTIME_DIR/<name>.lock" (or "/tmp/<name>-<uid>.lock" when there is no usable
// runtime folder), so it goes away with the process however that ends.
#pragma once

#include <string>

namespace sys {

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    // Releases the lock.
    ~SingleInstanceLock();

    // Takes the lock `name` without waiting; true when this object now holds it (or
    // already did). False when another holder has it (HeldElsewhere()), and when the
    // lock could not be taken at all: a name that is empty or not a plain file name,
    // a lock file that cannot be opened or is not the user's own regular file.
    bool TryAcquire(const std::string& name);
    void Release();

    bool Held() const { return m_fd >= 0; }
    // The last TryAcquire failed because another process (or object) holds the lock.
    bool HeldElsewhere() const { return m_heldElsewhere; }
    // The lock file of the last TryAcquire.
    const std::string& Path() const { return m_path; }

    // Where the lock `name` lives for this user.
    static std::string LockPath(const std::string& name);

private:
    int m_fd = -1;
    bool m_heldElsewhere = false;
    std::string m_path;
};

} // namespace sys
