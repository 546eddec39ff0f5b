#include "player/container/qvr_file.h"

#include "platform/ui/message_box.h"
#include "player/container/qvr_mapped_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

namespace {

int32_t file_read(void* opaque, uint8_t* buffer, int32_t size) {
    FILE* file = static_cast<FILE*>(opaque);
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), file);
    if (got == 0 && !std::feof(file)) {
        return -1;
    }
    return static_cast<int32_t>(got);
}

int32_t file_write(void* opaque, const uint8_t* buffer, int32_t size) {
    return static_cast<int32_t>(
        std::fwrite(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(opaque)));
}

// Full 64-bit offsets: recordings grow well beyond 2 GiB.
int64_t file_seek(void* opaque, int64_t offset) {
    return fseeko(static_cast<FILE*>(opaque), static_cast<off_t>(offset), SEEK_SET);
}

void free_object_list(QvrObject* object) {
    while (object != nullptr) {
        QvrObject* next = object->next;
        std::free(object);
        object = next;
    }
}

// Low 4 bits of the byte at offset 649; a file too short to hold it counts as 0 and is
// left to the header reader to refuse.
int32_t read_audio_channel_definition(const QvrIoStream& stream) {
    uint8_t byte = 0;
    if (stream.seek(stream.opaque, static_cast<int64_t>(QVR_AUDIO_DEFINITION_OFFSET)) != 0 ||
        stream.read(stream.opaque, &byte, 1) != 1) {
        return 0;
    }
    return byte & 0x0F;
}

void close_stream(QvrIoStream* stream) {
    if (qvr_is_mapped_stream(stream)) {
        qvr_mapped_stream_close(stream);
    } else if (stream->opaque != nullptr) {
        std::fclose(static_cast<FILE*>(stream->opaque));
    }
}

// A recording must be a regular file: a FIFO or a device would block the reader or never
// end. It is opened without waiting (a FIFO with no writer would block the open itself).
FILE* open_recording_file(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    FILE* handle = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
        handle = fdopen(fd, "rb");
    }
    if (handle == nullptr) {
        close(fd);
    }
    return handle;
}

// An output made afresh: never a file that exists, nor through a link.
FILE* create_output_file(const char* path) {
    const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE* handle = fdopen(fd, "w+");
    if (handle == nullptr) {
        close(fd);
    }
    return handle;
}

FILE* open_output_file(const char* path) {
    FILE* handle = std::fopen(path, "wb+");
    struct stat info {};
    if (handle != nullptr && (fstat(fileno(handle), &info) != 0 || S_ISDIR(info.st_mode))) {
        std::fclose(handle);
        return nullptr;
    }
    return handle;
}

} // namespace

QvrFile* qvr_file_open(const char* path, int32_t mode) {
    if (path == nullptr) {
        return nullptr;
    }
    const bool reading = mode == QVR_FOR_READING;
    FILE* handle = reading                          ? open_recording_file(path)
                   : mode == QVR_FOR_WRITING_CREATE ? create_output_file(path)
                                                    : open_output_file(path);
    if (handle == nullptr) {
        return nullptr;
    }
    QvrIoStream stream{file_read, file_write, file_seek, handle};
    if (reading) {
        // A recording is read in whole packets straight into the packet buffer; stdio's
        // own buffer would only add a copy and split every read in two.
        std::setvbuf(handle, nullptr, _IONBF, 0);
        // A regular file gets a map, but is read with read() until a caller asks for the
        // map (qvr_file_use_map): on a recording written packet by packet, in small pages,
        // the map's page faults, the first touch of every payload header and the unmapping
        // cost more than the one copy read() makes into a packet buffer that stays in the
        // cache.
        if (qvr_mapped_stream_open(handle, &stream)) {
            qvr_mapped_stream_use_map(&stream, false);
        }
    }
    int32_t definition = 0;
    if (reading) {
        definition = read_audio_channel_definition(stream);
        if (definition > QVR_MAX_AUDIO_DEFINITION) {
            close_stream(&stream);
            MessageBox(nullptr, "The Audio channel definition isn't correct, please check it !",
                       "Warning", MB_OK);
            return nullptr;
        }
        if (stream.seek(stream.opaque, 0) != 0) {
            close_stream(&stream);
            return nullptr;
        }
    }
    QvrFile* file = new (std::nothrow) QvrFile{};
    char* copy = strdup(path);
    if (file == nullptr || copy == nullptr) {
        delete file;
        std::free(copy);
        close_stream(&stream);
        return nullptr;
    }
    file->path = copy;
    file->stream = stream;
    file->audio_channel_definition = definition;
    return file;
}

void qvr_file_close(QvrFile* file) {
    if (file == nullptr) {
        return;
    }
    if (QvrHeader* header = file->header) {
        free_object_list(header->first);
        if (header->extension != nullptr) {
            free_object_list(header->extension->first);
            std::free(header->extension);
        }
        std::free(header->bytes);
        std::free(header);
    }
    std::free(file->data);
    std::free(file->index);
    for (QvrStreamInfo& entry : file->streams) {
        std::free(entry.format);
        std::free(entry.extended);
    }
    if (file->path != nullptr) {
        close_stream(&file->stream);
        std::free(file->path);
    }
    delete file;
}

bool qvr_file_use_map(QvrFile* file, bool use) {
    return file != nullptr && qvr_mapped_stream_use_map(&file->stream, use);
}

bool qvr_file_read_ahead(QvrFile* file, bool on) {
    return file != nullptr && qvr_mapped_stream_read_ahead(&file->stream, on);
}

bool qvr_file_reads_ahead(const QvrFile* file) {
    return file != nullptr && qvr_mapped_stream_reads_ahead(&file->stream);
}

bool qvr_file_read_on_thread(QvrFile* file, bool on) {
    return file != nullptr && qvr_mapped_stream_read_on_thread(&file->stream, on);
}

bool qvr_file_reads_on_thread(const QvrFile* file) {
    return file != nullptr && qvr_mapped_stream_reads_on_thread(&file->stream);
}

int64_t qvr_file_size_on_disk(const QvrFile* file) {
    if (file == nullptr || file->path == nullptr) {
        return -1;
    }
    FILE* handle = qvr_is_mapped_stream(&file->stream) ? qvr_mapped_stream_handle(&file->stream)
                                                       : static_cast<FILE*>(file->stream.opaque);
    struct stat info {};
    if (handle == nullptr || fstat(fileno(handle), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}
