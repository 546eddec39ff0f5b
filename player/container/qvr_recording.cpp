#include "container/qvr_recording.h"

#include "container/qvr_cut_short.h"
#include "container/qvr_errors.h"
#include "container/qvr_header.h"

#include <cstdio>

namespace {

QvrFile* g_current = nullptr;
int32_t g_audio_channel_definition = 0;
uint64_t g_audio_spo_position = 0;
uint64_t g_audio_spo_size = 0;

} // namespace

int32_t qvr_open_recording(const char* path) {
    qvr_set_audio_spo(0, 0);
    g_current = nullptr;
    QvrFile* file = qvr_file_open(path, QVR_FOR_READING);
    if (file == nullptr) {
        std::printf("Error opening file %s\n", path != nullptr ? path : "");
        return QVR_ERROR_FAIL_OPEN_FILE;
    }
    g_current = file;

    int32_t result = qvr_read_header_object(file);
    if (result < 0) {
        return result;
    }
    file->position += static_cast<uint64_t>(result);
    file->data_position = file->position;

    result = qvr_read_data_object_header(file);
    if (result < 0) {
        return result;
    }
    file->position += QVR_DATA_OBJECT_FIXED_SIZE;
    // A file cut short is read up to its last whole packet.
    qvr_read_up_to_the_last_whole_packet(file);

    const QvrIoStream& stream = file->stream;
    if ((file->flags & QVR_FILE_FLAG_SEEKABLE) == 0 || stream.seek == nullptr) {
        return 1;
    }
    // Seeking to the end of the data object proves the file reaches it; the index behind
    // it is not read here.
    file->index_position = file->data_position + file->data->object.size;
    if (stream.seek(stream.opaque, static_cast<int64_t>(file->index_position)) != 0) {
        return 1;
    }
    file->index_position = 0;
    if (stream.seek(stream.opaque, static_cast<int64_t>(file->data->packets_position)) != 0) {
        return QVR_ERROR_SEEK_FAILED;
    }
    return 1;
}

QvrFile* qvr_current_recording() {
    return g_current;
}

void qvr_close_recording() {
    qvr_file_close(g_current);
}

bool qvr_count_media_streams(int32_t* count) {
    if (g_current == nullptr) {
        return false;
    }
    int32_t found = 0;
    for (const QvrStreamInfo& entry : g_current->streams) {
        if (entry.type == QVR_STREAM_AUDIO || entry.type == QVR_STREAM_VIDEO) {
            ++found;
        }
    }
    if (count != nullptr) {
        *count = found;
    }
    return true;
}

uint64_t qvr_audio_spo_position() {
    return g_audio_spo_position;
}

uint64_t qvr_audio_spo_size() {
    return g_audio_spo_size;
}

int32_t qvr_audio_channel_definition() {
    return g_audio_channel_definition;
}

const uint8_t* qvr_header_bytes(const QvrFile* file, uint64_t* size) {
    if (file == nullptr || file->header == nullptr || file->data == nullptr ||
        file->header->bytes_size != file->header->object.size + QVR_DATA_OBJECT_FIXED_SIZE) {
        return nullptr;
    }
    if (size != nullptr) {
        *size = file->header->bytes_size;
    }
    return file->header->bytes;
}

void qvr_set_audio_channel_definition(int32_t definition) {
    g_audio_channel_definition = definition;
}

void qvr_set_audio_spo(uint64_t position, uint64_t size) {
    g_audio_spo_position = position;
    g_audio_spo_size = size;
}

void qvr_forget_recording(const QvrFile* file) {
    if (file == g_current) {
        g_current = nullptr;
    }
}
