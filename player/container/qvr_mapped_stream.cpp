#include "player/container/qvr_mapped_stream.h"

#include "player/container/qvr_errors.h"
#include "player/container/qvr_map_guard.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

struct MappedFile {
    FILE* handle;
    const uint8_t* bytes;
    uint64_t size;
    uint64_t position; // while reading through the map
    bool use_map;
    QvrMapGuard* guard;
};

int32_t handle_read(FILE* handle, uint8_t* buffer, int32_t size) {
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), handle);
    if (got == 0 && !std::feof(handle)) {
        return -1;
    }
    return static_cast<int32_t>(got);
}

int32_t mapped_read(void* opaque, uint8_t* buffer, int32_t size) {
    auto* file = static_cast<MappedFile*>(opaque);
    if (!file->use_map) {
        return handle_read(file->handle, buffer, size);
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
    if (!file->use_map) {
        return fseeko(file->handle, static_cast<off_t>(offset), SEEK_SET);
    }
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
    if (use) {
        const off_t at = ftello(file->handle);
        if (at < 0) {
            return false;
        }
        file->position = static_cast<uint64_t>(at);
    } else if (file->position > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
               fseeko(file->handle, static_cast<off_t>(file->position), SEEK_SET) != 0) {
        return false;
    }
    file->use_map = use;
    return true;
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
