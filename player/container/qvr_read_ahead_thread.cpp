#include "player/container/qvr_read_ahead_thread.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <system_error>
#include <unistd.h>

namespace {

// Four chunks of 256 KiB (1 MiB in all): the thread keeps up to three of them ahead of the
// reader, which reads the fourth.
constexpr uint32_t kChunk = 256 * 1024;
constexpr uint32_t kChunks = 4;
constexpr uint32_t kOverlap = QvrReadAheadThread::kLargestRequest;
constexpr uint32_t kStep = kChunk - kOverlap;
// The thread that found the ring full sleeps until this many chunks are free: half the
// wake-ups of refilling one chunk at a time.
constexpr uint32_t kRefill = 2;
constexpr uint64_t kPage = 4096;

void note_read(QvrReadCount* count, uint64_t offset, uint64_t calls, uint64_t got) {
    count->reads += calls;
    count->bytes += got;
    if (offset <= count->from_start) {
        count->from_start = std::max(count->from_start, offset + got);
    }
}

} // namespace

int64_t qvr_pread_counted(int fd, uint8_t* buffer, uint32_t size, uint64_t offset,
                          QvrReadCount* count) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        return 0;
    }
    for (;;) {
        const ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0) {
            if (count != nullptr) {
                note_read(count, offset, 1, static_cast<uint64_t>(got));
            }
            return got;
        }
        if (errno != EINTR) {
            return got;
        }
    }
}

std::unique_ptr<QvrReadAheadThread> QvrReadAheadThread::start(int fd, QvrReadCount* count) {
    std::unique_ptr<QvrReadAheadThread> ahead(new (std::nothrow) QvrReadAheadThread(fd, count));
    if (ahead == nullptr) {
        return nullptr;
    }
    try {
        // Each chunk puts a byte at the offset within a page it has in the file, so that
        // the system copies whole pages between aligned addresses.
        constexpr uint64_t kRoom = kChunk + kPage;
        ahead->storage_.resize(kChunks * kRoom + kPage);
        const auto address = reinterpret_cast<uintptr_t>(ahead->storage_.data());
        uint8_t* page = ahead->storage_.data() + ((kPage - address % kPage) % kPage);
        ahead->chunks_.resize(kChunks);
        for (Chunk& chunk : ahead->chunks_) {
            chunk.page = page;
            page += kRoom;
        }
        ahead->thread_ = std::thread(&QvrReadAheadThread::run, ahead.get());
    } catch (const std::exception&) { // no memory, or no thread to be had
        return nullptr;
    }
    return ahead;
}

QvrReadAheadThread::~QvrReadAheadThread() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    freed_.notify_all();
    thread_.join();
}

QvrReadCount QvrReadAheadThread::count() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return *count_;
}

bool QvrReadAheadThread::fill_wanted() const {
    return started_ && !ended_ && ready_ + kRefill <= kChunks;
}

void QvrReadAheadThread::restart(uint64_t position) {
    ++generation_;
    first_ = 0;
    ready_ = 0;
    next_ = position;
    started_ = true;
    ended_ = false;
    if (thread_waits_) {
        freed_.notify_one();
    }
}

void QvrReadAheadThread::release_first() {
    first_ = (first_ + 1) % kChunks;
    --ready_;
    if (thread_waits_ && fill_wanted()) {
        freed_.notify_one();
    }
}

int64_t QvrReadAheadThread::at(uint64_t position, uint32_t size, const uint8_t** bytes) {
    if (size == 0 || size > kLargestRequest) {
        return -1;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    bool fresh = false; // read afresh for this request: what it gives is the answer
    if (!started_) {
        restart(position);
        fresh = true;
    }
    for (;;) {
        // The chunks the reader has gone past go back to the thread.
        while (ready_ >= 2 && ready_chunk(1).start <= position) {
            release_first();
        }
        if (ready_ >= 1 && ready_chunk(0).start <= position) {
            const Chunk& chunk = ready_chunk(0);
            const uint64_t end = chunk.start + chunk.size;
            const bool last = chunk.size < kChunk || chunk.failed;
            if (position + size <= end || (last && fresh)) {
                if (position + size > end && chunk.failed) {
                    return -1;
                }
                *bytes = chunk.page + chunk.start % kPage + (position - chunk.start);
                return position < end ? static_cast<int64_t>(end - position) : 0;
            }
            if (last) {
                // The file may have grown since, or the read failed: asked again, as an
                // unbuffered read would be.
                restart(position);
                fresh = true;
                continue;
            }
        } else if (ready_ >= 1) {
            restart(position); // backwards
            fresh = true;
            continue;
        }
        // Not ready yet: wait for the chunk the thread reads next when it holds the
        // request, else start afresh there.
        if (ended_ || position < next_ || position + size > next_ + kChunk) {
            restart(position);
            fresh = true;
            continue;
        }
        reader_waits_ = true;
        if (thread_waits_ && fill_wanted()) {
            freed_.notify_one();
        }
        filled_.wait(lock);
        reader_waits_ = false;
    }
}

void QvrReadAheadThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!stopping_ && !(started_ && !ended_ && ready_ < kChunks)) {
            thread_waits_ = true;
            freed_.wait(lock, [this] { return stopping_ || fill_wanted(); });
            thread_waits_ = false;
        }
        if (stopping_) {
            return;
        }
        // The chunk after the ready ones; the reader only ever hands back chunks in front
        // of it, so it stays the same until the thread marks it ready.
        Chunk& chunk = chunks_[(first_ + ready_) % kChunks];
        const uint64_t generation = generation_;
        const uint64_t offset = next_;
        uint8_t* const into = chunk.page + offset % kPage;
        lock.unlock();
        uint32_t got = 0;
        uint64_t calls = 0;
        bool failed = false;
        while (got < kChunk) {
            const int64_t n =
                qvr_pread_counted(fd_, into + got, kChunk - got, offset + got, nullptr);
            ++calls;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0) {
                break;
            }
            got += static_cast<uint32_t>(n);
        }
        lock.lock();
        note_read(count_, offset, calls, got);
        if (generation != generation_) {
            continue; // a fresh start elsewhere voided it
        }
        chunk.start = offset;
        chunk.size = got;
        chunk.failed = failed;
        ++ready_;
        next_ = offset + kStep;
        ended_ = failed || got < kChunk;
        if (reader_waits_) {
            filled_.notify_one();
        }
    }
}
