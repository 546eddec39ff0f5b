// The writes of one output file, made by a thread of its own. The writer fills one batch
// of pending bytes while the thread writes the batch before it: the system's copy of the
// bytes into the page cache, most of a split's time, then runs beside the reading and
// beside the other outputs' writes. Batches are written one at a time, in the order they
// are handed over, each at its own file offset; a batch is taken only once the one before
// it is written, so two batches are in memory at most.
//
// Threads: every method is called by the writer's thread; the write thread only reads
// the batch it holds and writes it. A batch's buffers change hands under the lock, never
// their bytes, so each side only touches the buffers it holds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sys/uio.h>
#include <thread>
#include <vector>

// Writes the entries [0, count) at `position` of `fd`, resuming after short writes and
// interruptions; false when a write fails or writes nothing. Changes the entries.
bool qvr_write_entries_at(int fd, struct iovec* entries, uint32_t count, uint64_t position);

class QvrWriteThread {
public:
    // Starts the thread for `fd`, with `spare_arena` and room for `entries` entries as the
    // buffers it hands back for the first batch; none when no thread can be started.
    static std::unique_ptr<QvrWriteThread> start(int fd, std::vector<uint8_t> spare_arena,
                                                 uint32_t entries);
    // Writes the batch it holds, then stops and joins the thread.
    ~QvrWriteThread();
    QvrWriteThread(const QvrWriteThread&) = delete;
    QvrWriteThread& operator=(const QvrWriteThread&) = delete;

    // Waits until the batch in flight is written, then takes `entries` (pointing into
    // `arena`, or at bytes that outlive the thread) to write at `position`, and gives back
    // the written batch's buffers in their place, the entries emptied. False, taking
    // nothing, when a batch handed over before failed.
    bool hand_over(std::vector<struct iovec>* entries, std::vector<uint8_t>* arena,
                   uint64_t position);
    // Waits until the batch in flight is written; false when any batch failed.
    bool settle();

private:
    explicit QvrWriteThread(int fd) : fd_(fd) {}
    void run();

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // The batch: written by the thread while `busy_`, else the spare buffers.
    std::vector<struct iovec> entries_;
    std::vector<uint8_t> arena_;
    uint64_t position_ = 0;
    bool busy_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
