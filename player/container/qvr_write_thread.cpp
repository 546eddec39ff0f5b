/*
 * Writes batches of scattered buffers at explicit file offsets on a second thread. hand_over swaps
 * the caller's full buffers with the idle ones and sets busy_; run writes them with the lock
 * released, then clears busy_, which lets the next hand_over or settle go on. One mutex guards the
 * flags, and one condition variable signals both directions.
 */
#include "player/container/qvr_write_thread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <new>
#include <system_error>
#include <unistd.h>

bool qvr_write_entries_at(int fd, struct iovec* entries, uint32_t count, uint64_t position) {
    uint32_t first = 0;
    while (first < count) {
        const int batch = static_cast<int>(std::min<uint32_t>(count - first, IOV_MAX));
        if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
            return false;
        }
        const ssize_t written = pwritev(fd, entries + first, batch, static_cast<off_t>(position));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure because retrying without progress could loop forever.
        if (written <= 0) {
            return false;
        }
        position += static_cast<uint64_t>(written);
        // Past the entries written whole; a part-written one keeps its rest.
        auto left = static_cast<size_t>(written);
        // With entries of 100, 50 and 200 bytes and 120 written, the first is passed, 20 remain,
        // and the second keeps its last 30 bytes.
        while (first < count && left >= entries[first].iov_len) {
            left -= entries[first].iov_len;
            ++first;
        }
        if (left > 0) {
            entries[first].iov_base = static_cast<uint8_t*>(entries[first].iov_base) + left;
            entries[first].iov_len -= left;
        }
    }
    return true;
}

std::unique_ptr<QvrWriteThread> QvrWriteThread::start(int fd, std::vector<uint8_t> spare_arena,
                                                      uint32_t entries) {
    std::unique_ptr<QvrWriteThread> writes(new (std::nothrow) QvrWriteThread(fd));
    if (writes == nullptr) {
        return nullptr;
    }
    try {
        writes->entries_.reserve(entries);
        writes->arena_ = std::move(spare_arena);
        writes->thread_ = std::thread(&QvrWriteThread::run, writes.get());
    } catch (const std::exception&) { // no memory, or no thread to be had
        return nullptr;
    }
    return writes;
}

QvrWriteThread::~QvrWriteThread() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool QvrWriteThread::hand_over(std::vector<struct iovec>* entries, std::vector<uint8_t>* arena,
                               uint64_t position) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        // Checked after the wait, since the batch in flight may be the one that fails.
        if (failed_) {
            return false;
        }
        // Swapping vectors moves no bytes, so entries that point into the arena stay valid.
        entries_.swap(*entries);
        arena_.swap(*arena);
        entries->clear();
        position_ = position;
        busy_ = true;
    }
    changed_.notify_all();
    return true;
}

bool QvrWriteThread::settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return !failed_;
}

void QvrWriteThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A batch handed over before the stop is still written.
        changed_.wait(lock, [this] { return busy_ || stopping_; });
        if (!busy_) {
            return;
        }
        // Unlocked use of the batch relies on busy_: hand_over replaces the buffers only once it
        // is false.
        lock.unlock();
        const bool written = qvr_write_entries_at(
            fd_, entries_.data(), static_cast<uint32_t>(entries_.size()), position_);
        lock.lock();
        // A failure sticks, so every later hand_over and settle reports it.
        failed_ = failed_ || !written;
        busy_ = false;
        changed_.notify_all();
    }
}
