// Reading a file ahead of its reader on a thread of its own: the thread pread()s a few
// chunks in order into a small ring of page-aligned buffers, so that the system's copy out
// of its cache runs beside the parsing instead of in front of it. Each chunk starts where
// the one before ends less an overlap, so that a request no larger than the overlap lies
// whole inside one chunk: a packet that straddles two chunks' joint is read whole from the
// later one, nothing copied. A request the coming chunks do not hold (backwards, far
// ahead, past a short read) starts the reading afresh where it is asked for.
//
// Threads: `at` and `count` are called by the reader's thread only; the read-ahead thread
// only writes the chunk it holds. A chunk changes hands under the lock, never its bytes
// while the other side holds it: the thread fills only chunks that are not ready, the
// reader reads only ready ones, and a chunk that the reader was given is handed back only
// by its next call.
#pragma once

#include "player/container/qvr_mapped_stream.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// pread() of `size` bytes at `offset` of `fd`, again after an interruption, counted into
// `count`: the bytes read (0 at the end of the file), -1 on an error.
int64_t qvr_pread_counted(int fd, uint8_t* buffer, uint32_t size, uint64_t offset,
                          QvrReadCount* count);

class QvrReadAheadThread {
public:
    // The largest request `at` serves.
    static constexpr uint32_t kLargestRequest = 64 * 1024;

    // Starts the thread for `fd`, its reads counted into `count` (read through `count()`
    // while the thread runs); none when its buffers or the thread cannot be had.
    static std::unique_ptr<QvrReadAheadThread> start(int fd, QvrReadCount* count);
    // Stops and joins the thread.
    ~QvrReadAheadThread();
    QvrReadAheadThread(const QvrReadAheadThread&) = delete;
    QvrReadAheadThread& operator=(const QvrReadAheadThread&) = delete;

    // Points `*bytes` at the file's bytes from `position` on and returns how many of them
    // are there without a gap: at least `size` (1 to kLargestRequest), or fewer where the
    // file ends; -1 when a read there failed. The bytes stay valid until the next call.
    int64_t at(uint64_t position, uint32_t size, const uint8_t** bytes);
    // What the thread's reads brought in so far.
    QvrReadCount count();

private:
    struct Chunk {
        uint8_t* page = nullptr; // a page boundary inside `storage`
        uint64_t start = 0;
        uint32_t size = 0;
        bool failed = false;
    };

    QvrReadAheadThread(int fd, QvrReadCount* count) : fd_(fd), count_(count) {}
    void run();
    Chunk& ready_chunk(uint32_t n) { return chunks_[(first_ + n) % chunks_.size()]; }
    void restart(uint64_t position);
    void release_first();
    bool fill_wanted() const;

    const int fd_;
    QvrReadCount* const count_; // under the lock while the thread runs
    std::vector<uint8_t> storage_;
    std::vector<Chunk> chunks_;
    std::mutex mutex_;
    std::condition_variable filled_; // a chunk is ready, or the reading came to an end
    std::condition_variable freed_;  // room for chunks, a fresh start, or the stop
    // The chunks [first_, first_ + ready_) of the ring are ready, in the file's order; the
    // thread fills the one after them, from `next_`.
    uint32_t first_ = 0;
    uint32_t ready_ = 0;
    uint64_t next_ = 0;
    uint64_t generation_ = 0; // a fresh start voids what the thread was reading
    bool started_ = false;    // the thread reads only once told where
    bool ended_ = false;      // a short or failed read: nothing after it until a fresh start
    bool thread_waits_ = false;
    bool reader_waits_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
