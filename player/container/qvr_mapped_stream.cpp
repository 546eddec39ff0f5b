#include "player/container/qvr_mapped_stream.h"

#include "player/container/qvr_errors.h"
#include "player/container/qvr_map_guard.h"
#include "player/container/qvr_read_ahead_thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

// read() takes this much at a time when reading ahead: eight 32 KiB packets, which stay in
// the processor's cache while they are parsed. With one read per packet the walk of a
// 1 GiB recording took about a tenth longer, with 64 KiB or 1 MiB reads 5-8 % longer,
// and 128 or 512 KiB the same as 256. Reading ahead on a thread of its own (the split's
// choice, qvr_read_ahead_thread.h) pays only with the next packet fetched into the parsing
// core's cache.
constexpr uint32_t kReadAhead = 256 * 1024;
// The system copies out of its cache a page at a time. The read-ahead buffer puts each byte
// at the offset within a page that it has in the file, so that every whole page is copied
// between aligned addresses (packets start at odd offsets: after a header of any size).
constexpr uint64_t kPage = 4096;

struct MappedFile {
    FILE* handle;
    const uint8_t* bytes;
    uint64_t size;
    uint64_t position; // the stream's position, through the map or through read()
    bool use_map;
    QvrMapGuard* guard;
    bool read_ahead = false;
    // While reading with read(): the file's bytes [ahead_start, ahead_start + ahead_size),
    // read ahead of the position.
    std::vector<uint8_t> ahead{};
    uint8_t* ahead_page = nullptr; // the first page boundary inside `ahead`
    uint64_t ahead_start = 0;
    uint32_t ahead_size = 0;
    QvrReadCount count{};
    // Reading ahead on a thread of its own, when asked for: started at the first read that
    // needs it, stopped whenever reading ahead with read() stops.
    bool on_thread = false;
    bool thread_failed = false; // it could not be started: read ahead here instead
    std::unique_ptr<QvrReadAheadThread> thread{};
};

// pread() of `size` bytes at `offset`: the count read (0 at the end of the file), -1 on
// an error.
int64_t read_at(MappedFile* file, uint8_t* buffer, uint32_t size, uint64_t offset) {
    return qvr_pread_counted(fileno(file->handle), buffer, size, offset, &file->count);
}

// The read-ahead thread, when the stream reads ahead on one; started here.
QvrReadAheadThread* ahead_thread(MappedFile* file) {
    if (!file->on_thread || !file->read_ahead || file->use_map || file->thread_failed) {
        return nullptr;
    }
    if (file->thread == nullptr) {
        file->ahead_size = 0; // from now on the thread's chunks hold what is read ahead
        file->thread = QvrReadAheadThread::start(fileno(file->handle), &file->count);
        file->thread_failed = file->thread == nullptr;
    }
    return file->thread.get();
}

// The thread's chunks are written on another processor: the packet after the one just
// borrowed is fetched into this one's cache while this one is parsed, so that its parse
// and the copies of its payloads do not wait for each line in turn (without it the split
// was no faster than reading on its own thread). Only within the chunk: `ready` bytes
// from `bytes` on.
void prefetch_next(const uint8_t* bytes, uint64_t size, uint64_t ready) {
    constexpr uint64_t kLine = 64;
    const uint64_t end = std::min(ready, 2 * size);
    for (uint64_t at = size; at < end; at += kLine) {
        __builtin_prefetch(bytes + at, 0, 3);
    }
}

void stop_thread(MappedFile* file) {
    file->thread.reset();
    file->thread_failed = false;
}

// Where the byte at the position lies in the read-ahead buffer, for a position inside it.
uint8_t* ahead_at_position(const MappedFile* file) {
    return file->ahead_page + file->ahead_start % kPage + (file->position - file->ahead_start);
}

// Bytes read ahead at the position.
uint32_t ahead_left(const MappedFile* file) {
    if (file->position < file->ahead_start ||
        file->position >= file->ahead_start + file->ahead_size) {
        return 0;
    }
    return static_cast<uint32_t>(file->ahead_start + file->ahead_size - file->position);
}

// Makes at least `size` (<= kReadAhead) bytes from the position read ahead, keeping those
// already there. Returns the bytes read ahead at the position (fewer at the end of the
// file), or -1 when a read failed.
int64_t fill_ahead(MappedFile* file, uint32_t size) {
    uint32_t kept = ahead_left(file);
    if (kept >= size) {
        return kept;
    }
    if (file->ahead.empty()) {
        try {
            file->ahead.resize(kReadAhead + 2 * kPage);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        const auto address = reinterpret_cast<uintptr_t>(file->ahead.data());
        file->ahead_page = file->ahead.data() + ((kPage - address % kPage) % kPage);
    }
    uint8_t* const bytes = file->ahead_page + file->position % kPage;
    if (kept > 0) {
        std::memmove(bytes, ahead_at_position(file), kept);
    }
    file->ahead_start = file->position;
    file->ahead_size = kept;
    while (kept < size) {
        const int64_t got = read_at(file, bytes + kept, kReadAhead - kept, file->position + kept);
        if (got < 0) {
            file->ahead_size = 0;
            return -1;
        }
        if (got == 0) {
            break;
        }
        kept += static_cast<uint32_t>(got);
        file->ahead_size = kept;
    }
    return kept;
}

int32_t buffered_read(MappedFile* file, uint8_t* buffer, int32_t size) {
    if (size <= 0) {
        return 0;
    }
    const auto wanted = static_cast<uint32_t>(size);
    if (QvrReadAheadThread* thread = ahead_thread(file)) {
        const uint8_t* bytes = nullptr;
        const int64_t ready = thread->at(file->position, 1, &bytes);
        if (ready <= 0) {
            return static_cast<int32_t>(ready);
        }
        const uint32_t count = std::min(wanted, static_cast<uint32_t>(ready));
        std::memcpy(buffer, bytes, count);
        file->position += count;
        return static_cast<int32_t>(count);
    }
    if (ahead_left(file) == 0 && (!file->read_ahead || wanted >= kReadAhead)) {
        const int64_t got = read_at(file, buffer, wanted, file->position);
        if (got > 0) {
            file->position += static_cast<uint64_t>(got);
        }
        return static_cast<int32_t>(got);
    }
    const int64_t ready = fill_ahead(file, 1);
    if (ready <= 0) {
        return static_cast<int32_t>(ready);
    }
    const uint32_t count = std::min(wanted, static_cast<uint32_t>(ready));
    std::memcpy(buffer, ahead_at_position(file), count);
    file->position += count;
    return static_cast<int32_t>(count);
}

int32_t mapped_read(void* opaque, uint8_t* buffer, int32_t size) {
    auto* file = static_cast<MappedFile*>(opaque);
    if (!file->use_map) {
        return buffered_read(file, buffer, size);
    }
    if (size <= 0 || file->position >= file->size) {
        return 0;
    }
    const uint64_t count =
        std::min<uint64_t>(static_cast<uint64_t>(size), file->size - file->position);
    std::memcpy(buffer, file->bytes + file->position, count);
    if (qvr_map_guard_faulted(file->guard)) {
        return -1; // the file no longer holds what the map showed
    }
    file->position += count;
    return static_cast<int32_t>(count);
}

// A recording is never written.
int32_t mapped_write(void*, const uint8_t*, int32_t) {
    return 0;
}

// Like fseeko: any position from 0 on, the end of the file included and beyond it.
int64_t mapped_seek(void* opaque, int64_t offset) {
    auto* file = static_cast<MappedFile*>(opaque);
    if (offset < 0) {
        return -1;
    }
    file->position = static_cast<uint64_t>(offset);
    return 0;
}

MappedFile* mapped(const QvrIoStream* stream) {
    return qvr_is_mapped_stream(stream) ? static_cast<MappedFile*>(stream->opaque) : nullptr;
}

} // namespace

bool qvr_mapped_stream_open(FILE* handle, QvrIoStream* stream) {
    struct stat info {};
    if (handle == nullptr || fstat(fileno(handle), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > std::numeric_limits<size_t>::max()) {
        return false;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(handle), 0);
    if (bytes == MAP_FAILED) {
        return false;
    }
    // Without a guard a file that shrinks under the map would end the process.
    QvrMapGuard* guard = qvr_map_guard_add(bytes, size);
    auto* file =
        guard == nullptr
            ? nullptr
            : new (std::nothrow)
                  MappedFile{handle, static_cast<const uint8_t*>(bytes), size, 0, true, guard};
    if (file == nullptr) {
        qvr_map_guard_remove(guard);
        munmap(bytes, size);
        return false;
    }
    *stream = QvrIoStream{mapped_read, mapped_write, mapped_seek, file};
    return true;
}

FILE* qvr_mapped_stream_handle(const QvrIoStream* stream) {
    const MappedFile* file = mapped(stream);
    return file != nullptr ? file->handle : nullptr;
}

bool qvr_is_mapped_stream(const QvrIoStream* stream) {
    return stream != nullptr && stream->read == mapped_read && stream->opaque != nullptr;
}

void qvr_mapped_stream_close(QvrIoStream* stream) {
    MappedFile* file = mapped(stream);
    if (file == nullptr) {
        return;
    }
    stop_thread(file);
    qvr_map_guard_remove(file->guard);
    munmap(const_cast<uint8_t*>(file->bytes), file->size);
    std::fclose(file->handle);
    delete file;
    *stream = QvrIoStream{};
}

bool qvr_mapped_stream_use_map(QvrIoStream* stream, bool use) {
    MappedFile* file = mapped(stream);
    if (file == nullptr) {
        return false;
    }
    if (use == file->use_map) {
        return true;
    }
    // Both ways of reading go on from the same position; what was read ahead is read again
    // when the file is next read with read(), since it may have changed meanwhile.
    file->ahead_size = 0;
    stop_thread(file);
    file->use_map = use;
    return true;
}

bool qvr_mapped_stream_read_ahead(QvrIoStream* stream, bool on) {
    MappedFile* file = mapped(stream);
    if (file == nullptr) {
        return false;
    }
    file->read_ahead = on;
    if (!on) {
        stop_thread(file);
        file->ahead_size = 0;
        std::vector<uint8_t>().swap(file->ahead);
        file->ahead_page = nullptr;
    }
    return true;
}

bool qvr_mapped_stream_read_on_thread(QvrIoStream* stream, bool on) {
    MappedFile* file = mapped(stream);
    if (file == nullptr) {
        return false;
    }
    file->on_thread = on;
    if (!on) {
        stop_thread(file);
    }
    return true;
}

bool qvr_mapped_stream_reads_on_thread(const QvrIoStream* stream) {
    const MappedFile* file = mapped(stream);
    return file != nullptr && file->on_thread;
}

bool qvr_mapped_stream_reads_ahead(const QvrIoStream* stream) {
    const MappedFile* file = mapped(stream);
    return file != nullptr && file->read_ahead;
}

int32_t qvr_stream_view(const QvrIoStream* stream, int32_t size, const uint8_t** bytes) {
    MappedFile* file = mapped(stream);
    if (file == nullptr || !file->use_map || size <= 0) {
        return 0;
    }
    if (file->position >= file->size || static_cast<uint64_t>(size) > file->size - file->position) {
        file->position = std::max(file->position, file->size);
        return QVR_ERROR_EOF;
    }
    *bytes = file->bytes + file->position;
    file->position += static_cast<uint64_t>(size);
    return size;
}

int32_t qvr_stream_borrow(const QvrIoStream* stream, int32_t size, const uint8_t** bytes) {
    MappedFile* file = mapped(stream);
    if (file == nullptr || file->use_map || !file->read_ahead || size <= 0 ||
        static_cast<uint32_t>(size) > kReadAhead) {
        return 0;
    }
    if (QvrReadAheadThread* thread = ahead_thread(file)) {
        if (static_cast<uint32_t>(size) > QvrReadAheadThread::kLargestRequest) {
            return 0;
        }
        const int64_t ready = thread->at(file->position, static_cast<uint32_t>(size), bytes);
        if (ready < 0) {
            return QVR_ERROR_READ_FAILED;
        }
        if (ready < size) {
            file->position += static_cast<uint64_t>(ready);
            return QVR_ERROR_EOF;
        }
        prefetch_next(*bytes, static_cast<uint64_t>(size), static_cast<uint64_t>(ready));
        file->position += static_cast<uint64_t>(size);
        return size;
    }
    const int64_t ready = fill_ahead(file, static_cast<uint32_t>(size));
    if (ready < 0) {
        return QVR_ERROR_READ_FAILED;
    }
    if (ready < size) {
        file->position += static_cast<uint64_t>(ready);
        return QVR_ERROR_EOF;
    }
    *bytes = ahead_at_position(file);
    file->position += static_cast<uint64_t>(size);
    return size;
}

QvrReadCount qvr_stream_read_count(const QvrIoStream* stream) {
    const MappedFile* file = mapped(stream);
    if (file != nullptr && file->thread != nullptr) {
        return file->thread->count();
    }
    return file != nullptr ? file->count : QvrReadCount{};
}

int32_t qvr_stream_status(const QvrIoStream* stream, bool check_size) {
    MappedFile* file = mapped(stream);
    if (file == nullptr) {
        return 0;
    }
    const bool faulted = qvr_map_guard_faulted(file->guard);
    if (!faulted && !check_size) {
        return 0;
    }
    struct stat info {};
    if (fstat(fileno(file->handle), &info) != 0) {
        return QVR_ERROR_READ_FAILED;
    }
    if (static_cast<uint64_t>(info.st_size) < file->size) {
        return QVR_ERROR_EOF;
    }
    return faulted ? QVR_ERROR_READ_FAILED : 0;
}
