/*
 * Opens a recording in file order: the header object first, then the fixed part of the data
 * object, with file->position advanced after each so that it ends at the first packet. The two
 * accessors below work on the file object this leaves behind and read nothing from the stream.
 */
#include "player/container/qvr_recording.h"

#include "player/container/qvr_cut_short.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_header.h"

#include <cstdio>

int32_t qvr_open_recording(const char* path, QvrFile** recording) {
    if (recording == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    QvrFile* file = qvr_file_open(path, QVR_FOR_READING);
    *recording = file;
    if (file == nullptr) {
        std::printf("Error opening file %s\n", path != nullptr ? path : "");
        return QVR_ERROR_FAIL_OPEN_FILE;
    }

    int32_t result = qvr_read_header_object(file);
    if (result < 0) {
        return result;
    }
    // The result is the number of bytes the header took, so both positions now name the start of
    // the data object.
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
    // Zero marks the index as not read. The probe moved the stream, so it has to return to the
    // first packet before packets are read.
    file->index_position = 0;
    if (stream.seek(stream.opaque, static_cast<int64_t>(file->data->packets_position)) != 0) {
        return QVR_ERROR_SEEK_FAILED;
    }
    return 1;
}

bool qvr_count_media_streams(const QvrFile* recording, int32_t* count) {
    if (recording == nullptr) {
        return false;
    }
    int32_t found = 0;
    for (const QvrStreamInfo& entry : recording->streams) {
        if (entry.type == QVR_STREAM_AUDIO || entry.type == QVR_STREAM_VIDEO) {
            ++found;
        }
    }
    if (count != nullptr) {
        *count = found;
    }
    return true;
}

const uint8_t* qvr_header_bytes(const QvrFile* file, uint64_t* size) {
    // The size test shows that the 50 bytes were appended behind the header object: an object of
    // 5000 bytes needs bytes_size 5050.
    if (file == nullptr || file->header == nullptr || file->data == nullptr ||
        file->header->bytes_size != file->header->object.size + QVR_DATA_OBJECT_FIXED_SIZE) {
        return nullptr;
    }
    if (size != nullptr) {
        *size = file->header->bytes_size;
    }
    return file->header->bytes;
}
