/*
 * Reads the header object at the start of a recording and then the fixed part of the data object
 * behind it, and fills the QvrFile from them. The header's bytes are first loaded into one buffer
 * and cut into linked lists of object records; the lists are then checked against rule tables
 * whose parsers fill the file properties and the stream table. qvr_read_header_object has to
 * succeed before qvr_read_data_object_header, which uses its buffer, file ID and packet count.
 * Records point into that buffer, so it must not move once the lists exist. Each record is hung on
 * the file as soon as it can be, so after an error qvr_file_close still finds it.
 */
#include "player/container/qvr_header.h"

#include "player/container/qvr_errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// Reading a large header in steps keeps the allocation near the bytes the file really
// holds when its size field lies.
constexpr uint64_t kHeaderReadChunk = 1u << 20;

// The object sizes here count the 24-byte object header too: 46 is 24 + a 16-byte GUID + a 2-byte
// field + the 4-byte data size.
constexpr uint32_t kHeaderExtensionFixedSize = 46;
// The last field read ends at byte 80 of the data, and 24 + 80 = 104.
constexpr uint32_t kFilePropertiesSize = 104;
constexpr uint32_t kStreamPropertiesFixedSize = 78;
constexpr uint32_t kExtendedStreamPropertiesFixedSize = 88;
constexpr uint32_t kContentDescriptionFixedSize = 34;
constexpr uint32_t kCodecListFixedSize = 44;
constexpr uint32_t kSmallObjectFixedSize = 26;
constexpr uint32_t kMutualExclusionFixedSize = 42;
// Bytes of a binary media stream's type-specific data that come before the wrapped format; the
// first 16 are the GUID of the wrapped type.
constexpr uint32_t kBinaryMediaPrefix = 64;
// Counted from the start of the type-specific data, not of the object.
constexpr uint32_t kWaveFormatSize = 18;
constexpr uint32_t kVideoFormatFixedSize = 51; // 11-byte prefix + BITMAPINFOHEADER
constexpr uint8_t kVideoReservedFlags = 2;

// calloc leaves pointers null and counts zero, which the list and flag code relies on. The type
// must be trivial because the record is released with free, which runs no destructor.
template <class T> T* alloc_record() {
    static_assert(std::is_trivial_v<T>);
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Adds at the tail, so a list keeps file order. The object's `next` must already be null, or the
// list would not end there.
void append(QvrObject** first, QvrObject** last, QvrObject* object) {
    if (*last == nullptr) {
        *first = object;
    } else {
        (*last)->next = object;
    }
    *last = object;
}

// Copies `header` into a list record with its data range set.
int32_t append_object(const QvrObject& header, QvrObject** first, QvrObject** last) {
    // The caller's object is a local that is overwritten on the next round, so the list needs its
    // own copy.
    QvrObject* record = alloc_record<QvrObject>();
    if (record == nullptr) {
        return QVR_ERROR_OUTOFMEM;
    }
    *record = header;
    record->data = header.full + QVR_OBJECT_HEADER_SIZE;
    // Cannot wrap: both walks stop at a size below the object header before they call this.
    record->datalen = header.size - QVR_OBJECT_HEADER_SIZE;
    record->next = nullptr;
    append(first, last, record);
    return 0;
}

// Sub-objects of an extension: walked like the header's, all appended.
int32_t parse_header_extension(QvrHeader* header, const QvrObject& object) {
    // Must come before the reads up to byte 46, since the walk has only ensured that the object
    // holds its 24-byte header.
    if (object.size < kHeaderExtensionFixedSize) {
        return QVR_ERROR_INVALID_OBJECT_SIZE;
    }
    QvrHeaderExtension* extension = alloc_record<QvrHeaderExtension>();
    if (extension == nullptr) {
        return QVR_ERROR_OUTOFMEM;
    }
    // Attached before the remaining checks, so that an error below leaves the extension to the
    // file's cleanup instead of leaking it.
    header->extension = extension;
    extension->object = object;
    extension->object.data = object.full + QVR_OBJECT_HEADER_SIZE;
    extension->object.datalen = object.size - QVR_OBJECT_HEADER_SIZE;
    const uint8_t* full = object.full;
    qvr_get_guid(full + 24, &extension->reserved_guid);
    extension->reserved_u16 = qvr_get_u16(full + 40);
    extension->data_size = qvr_get_u32(full + 42);
    // The stored size has to match exactly: an extension object of 146 bytes must announce 100
    // bytes of data.
    if (extension->data_size != object.size - kHeaderExtensionFixedSize) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    extension->data = object.full + kHeaderExtensionFixedSize;
    uint64_t remaining = extension->data_size;
    uint8_t* at = extension->data;
    // At least a whole object header must be left before the next one is parsed.
    while (remaining > QVR_OBJECT_HEADER_SIZE - 1) {
        QvrObject sub;
        qvr_parse_object_header(at, &sub);
        // A size below 24 would not move past its own header, and a size of 0 would loop forever.
        // Stopping here leaves `remaining` above zero, which the return below turns into an error.
        if (sub.size > remaining || sub.size < QVR_OBJECT_HEADER_SIZE) {
            break;
        }
        if (int32_t result = append_object(sub, &extension->first, &extension->last); result < 0) {
            return result;
        }
        at += sub.size;
        remaining -= sub.size;
    }
    // The sub-objects must fill the data to the last byte. An extension with no data passes with
    // an empty list.
    return remaining != 0 ? QVR_ERROR_INVALID_LENGTH : 0;
}

// A stream properties object of `size` bytes at `full`, into `entry`.
int32_t parse_stream_properties(uint8_t* full, uint64_t size, QvrStreamInfo& entry) {
    // Checked here as well as in the rule table, because an embedded object arrives from
    // parse_extended_stream_properties without passing a rule.
    if (size < kStreamPropertiesFixedSize) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    const uint8_t* data = full + QVR_OBJECT_HEADER_SIZE;
    uint64_t length = qvr_get_u32(data + 40);
    // Only an upper bound: error correction data may follow the type-specific data, so the two
    // need not be equal.
    if (length > size - kStreamPropertiesFixedSize) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    QvrGuid guid;
    qvr_get_guid(data, &guid);
    int32_t code = qvr_guid_stream_type(&guid);
    uint8_t* specific = full + kStreamPropertiesFixedSize;
    // Binary media wraps another format. The GUID at its start replaces the type code, and both
    // the pointer and the length move past the prefix: a length of 82 leaves 18, just enough for a
    // WAVEFORMATEX without extra bytes. A wrapped GUID that is not audio or video gets no format
    // record.
    if (code == QVR_GUID_STREAM_TYPE_BINARY) {
        if (length < kBinaryMediaPrefix) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        qvr_get_guid(specific, &guid);
        code = qvr_guid_stream_type(&guid);
        specific += kBinaryMediaPrefix;
        length -= kBinaryMediaPrefix;
    }
    switch (code) {
    case QVR_GUID_STREAM_TYPE_AUDIO:
    case QVR_GUID_STREAM_TYPE_BINARY_AUDIO: {
        entry.type = QVR_STREAM_AUDIO;
        // The length test comes first so that `length - 16` cannot wrap.
        if (length < kWaveFormatSize || qvr_get_u16(specific + 16) > length - 16) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        QvrAudioFormat* format = alloc_record<QvrAudioFormat>();
        if (format == nullptr) {
            return QVR_ERROR_OUTOFMEM;
        }
        format->format_tag = qvr_get_u16(specific);
        format->channels = qvr_get_u16(specific + 2);
        format->samples_per_second = qvr_get_u32(specific + 4);
        format->bytes_per_second = qvr_get_u32(specific + 8);
        format->block_align = qvr_get_u16(specific + 12);
        format->bits_per_sample = qvr_get_u16(specific + 14);
        // The check above allows two bytes more than really follow the 18-byte structure, so the
        // count is cut here: with length 28 an announced 12 passes, and 10 is kept.
        format->extra_size = static_cast<uint16_t>(
            std::min<uint64_t>(qvr_get_u16(specific + 16), length - kWaveFormatSize));
        format->extra = specific + kWaveFormatSize;
        entry.format = format;
        entry.flags |= QVR_STREAM_FLAG_FORMAT;
        break;
    }
    case QVR_GUID_STREAM_TYPE_VIDEO: {
        entry.type = QVR_STREAM_VIDEO;
        if (length < kVideoFormatFixedSize) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        // The BITMAPINFOHEADER starts after a prefix of width, height, one flag byte and a 2-byte
        // size.
        const uint8_t* bmi = specific + 11;
        // The structure's own size must account for all the type-specific data: 40 + 11 = 51 when
        // nothing follows it. The sum is made in 64 bits so that a size near the 32-bit limit
        // cannot wrap to a small value that matches.
        if (static_cast<uint64_t>(qvr_get_u32(bmi)) + 11 != length) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        // Width and height are stored both in the prefix and in the BITMAPINFOHEADER; a stream
        // where they disagree is refused.
        if (qvr_get_u32(specific) != qvr_get_u32(bmi + 4) ||
            qvr_get_u32(specific + 4) != qvr_get_u32(bmi + 8) ||
            specific[8] != kVideoReservedFlags) {
            return QVR_ERROR_INVALID_VALUE;
        }
        QvrVideoFormat* format = alloc_record<QvrVideoFormat>();
        if (format == nullptr) {
            return QVR_ERROR_OUTOFMEM;
        }
        format->bmi_size = qvr_get_u32(bmi);
        format->bmi_width = qvr_get_u32(bmi + 4);
        format->bmi_height = qvr_get_u32(bmi + 8);
        format->bmi_planes = qvr_get_u16(bmi + 12);
        format->bmi_bit_count = qvr_get_u16(bmi + 14);
        format->bmi_compression = qvr_get_u32(bmi + 16);
        format->bmi_image_size = qvr_get_u32(bmi + 20);
        format->bmi_x_pels_per_meter = qvr_get_u32(bmi + 24);
        format->bmi_y_pels_per_meter = qvr_get_u32(bmi + 28);
        format->bmi_colors_used = qvr_get_u32(bmi + 32);
        format->bmi_colors_important = qvr_get_u32(bmi + 36);
        // The number of bytes here is bmi_size - 40, which is zero for a plain 40-byte structure.
        format->extra = specific + kVideoFormatFixedSize;
        entry.format = format;
        entry.flags |= QVR_STREAM_FLAG_FORMAT;
        break;
    }
    // A command stream has no format record, so its FORMAT flag stays clear.
    case QVR_GUID_STREAM_TYPE_COMMAND:
        entry.type = QVR_STREAM_COMMAND;
        break;
    // An unknown type is accepted, not refused. The non-zero type still marks the entry as taken,
    // so a second object for the same stream number is detected.
    default:
        entry.type = QVR_STREAM_OTHER;
        break;
    }
    return 0;
}

// Reads the 64 fixed bytes into a local, then steps over the stream names and payload extension
// systems to find an optional embedded stream properties object. The heap record is made only at
// the end, so the error returns before it have nothing to release. The rule's minimum of 88 bytes
// covers the fixed reads.
int32_t parse_extended_stream_properties(QvrFile* file, const QvrObject& object) {
    const uint8_t* data = object.data;
    QvrExtendedStreamProperties properties{};
    properties.start_time = qvr_get_u64(data);
    properties.end_time = qvr_get_u64(data + 8);
    properties.data_bitrate = qvr_get_u32(data + 16);
    properties.buffer_size = qvr_get_u32(data + 20);
    properties.initial_buffer_fullness = qvr_get_u32(data + 24);
    properties.alt_data_bitrate = qvr_get_u32(data + 28);
    properties.alt_buffer_size = qvr_get_u32(data + 32);
    properties.alt_initial_buffer_fullness = qvr_get_u32(data + 36);
    properties.max_object_size = qvr_get_u32(data + 40);
    properties.flags = qvr_get_u32(data + 44);
    properties.stream_number = qvr_get_u16(data + 48);
    properties.language_index = qvr_get_u16(data + 50);
    properties.avg_time_per_frame = qvr_get_u64(data + 52);
    properties.stream_name_count = qvr_get_u16(data + 60);
    properties.payload_extension_system_count = qvr_get_u16(data + 62);
    // Stream numbers index the 128-entry table.
    if (properties.stream_number >= QVR_MAX_STREAMS) {
        return QVR_ERROR_INVALID_VALUE;
    }
    QvrStreamInfo& entry = file->streams[properties.stream_number];

    uint8_t* at = object.full + kExtendedStreamPropertiesFixedSize;
    uint64_t remaining = object.size - kExtendedStreamPropertiesFixedSize;
    // A name is a 2-byte language index, a 2-byte byte length and the text, so a length of 10
    // gives a step of 14. The names are stepped over, not kept.
    for (uint32_t i = 0; i < properties.stream_name_count; ++i) {
        if (remaining < 4) {
            return QVR_ERROR_INVALID_VALUE;
        }
        const uint64_t step = 4 + static_cast<uint64_t>(qvr_get_u16(at + 2));
        if (step > remaining) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        at += step;
        remaining -= step;
    }
    // An entry is a 16-byte GUID, a 2-byte size and a 4-byte info length at offset 18, followed by
    // the info itself.
    for (uint32_t i = 0; i < properties.payload_extension_system_count; ++i) {
        if (remaining < 22) {
            return QVR_ERROR_INVALID_VALUE;
        }
        // Widened before the addition, as a 32-bit sum could wrap and pass the check below.
        const uint64_t step = 22 + static_cast<uint64_t>(qvr_get_u32(at + 18));
        if (step > remaining) {
            return QVR_ERROR_INVALID_LENGTH;
        }
        at += step;
        remaining -= step;
    }
    // What is left must be exactly one stream properties object. Nothing left is fine too: the
    // stream can be described in the header's own list.
    if (remaining > 0) {
        if (remaining < kStreamPropertiesFixedSize) {
            return QVR_ERROR_INVALID_OBJECT_SIZE;
        }
        QvrObject embedded;
        qvr_parse_object_header(at, &embedded);
        if (embedded.type != QVR_GUID_STREAM_PROPERTIES) {
            return QVR_ERROR_INVALID_OBJECT;
        }
        if (embedded.size != remaining) {
            return QVR_ERROR_INVALID_OBJECT_SIZE;
        }
        // The embedded object must name the same stream in its low 7 bits, and that stream must
        // not be described yet. The header's own list is applied before the extension's, so a
        // stream from there is already filled in by now.
        if ((qvr_get_u16(at + QVR_OBJECT_HEADER_SIZE + 48) & 0x7F) != properties.stream_number ||
            entry.type != QVR_STREAM_NONE) {
            return QVR_ERROR_INVALID_OBJECT;
        }
        entry.flags |= QVR_STREAM_FLAG_EMBEDDED;
        if (int32_t result = parse_stream_properties(at, remaining, entry); result < 0) {
            return result;
        }
    }
    QvrExtendedStreamProperties* record = alloc_record<QvrExtendedStreamProperties>();
    if (record == nullptr) {
        return QVR_ERROR_OUTOFMEM;
    }
    *record = properties;
    std::free(entry.extended); // a second record for the same stream replaces the first
    entry.extended = record;
    entry.flags |= QVR_STREAM_FLAG_EXTENDED;
    return 0;
}

// Reads up to byte 80 of the object data, which the rule's minimum size guarantees. The value at
// 72 is not stored; take_file_properties compares it with the packet size from 68.
void read_file_properties(QvrFile* file, const uint8_t* data) {
    qvr_get_guid(data, &file->file_id);
    file->file_size = qvr_get_u64(data + 16);
    file->creation_date = qvr_get_u64(data + 24);
    file->data_packets_count = qvr_get_u64(data + 32);
    file->play_duration = qvr_get_u64(data + 40);
    file->send_duration = qvr_get_u64(data + 48);
    file->preroll = qvr_get_u64(data + 56);
    file->flags = qvr_get_u32(data + 64);
    file->packet_size = qvr_get_u32(data + 68);
    file->max_bitrate = qvr_get_u32(data + 76);
}

// What the header's objects have told so far.
struct HeaderSeen {
    bool file_properties = false;
    bool stream_properties = false;
};

// Takes an object's contents once its size is checked; a negative result refuses it.
using ObjectParser = int32_t (*)(QvrFile* file, const QvrObject& object, HeaderSeen& seen);

// Accepts one file properties object per header. The minimum and maximum packet sizes must be
// equal, and equal to QVR_PACKET_SIZE. The fields are already stored in `file` when a packet size
// is refused.
int32_t take_file_properties(QvrFile* file, const QvrObject& object, HeaderSeen& seen) {
    if (seen.file_properties) {
        return QVR_ERROR_INVALID_OBJECT;
    }
    seen.file_properties = true;
    read_file_properties(file, object.data);
    if (qvr_get_u32(object.data + 72) != file->packet_size) {
        return QVR_ERROR_INVALID_VALUE;
    }
    return file->packet_size == QVR_PACKET_SIZE ? 0 : QVR_ERROR_INVALID_PACKET_SIZE;
}

int32_t take_stream_properties(QvrFile* file, const QvrObject& object, HeaderSeen& seen) {
    // The stream number is the low 7 bits, so the index stays within 0-127 and needs no range
    // check: 0x8001 selects stream 1.
    QvrStreamInfo& entry = file->streams[qvr_get_u16(object.data + 48) & 0x7F];
    if (entry.type != QVR_STREAM_NONE) {
        return QVR_ERROR_INVALID_OBJECT;
    }
    // Set only for objects in the header's own list. An embedded one does not count towards the
    // stream that validate_and_extract requires.
    seen.stream_properties = true;
    return parse_stream_properties(object.full, object.size, entry);
}

// The five string lengths must fit the object.
int32_t check_content_description(QvrFile*, const QvrObject& object, HeaderSeen&) {
    // The fixed size already includes the five 2-byte lengths (24 + 10 = 34), so lengths of 20,
    // 10, 0, 0 and 0 need an object of at least 64 bytes.
    uint64_t total = kContentDescriptionFixedSize;
    for (int i = 0; i < 5; ++i) {
        total += qvr_get_u16(object.data + 2 * i);
    }
    return total > object.size ? QVR_ERROR_INVALID_LENGTH : 0;
}

// Adapts the parser to the ObjectParser signature.
int32_t take_extended_stream_properties(QvrFile* file, const QvrObject& object, HeaderSeen&) {
    return parse_extended_stream_properties(file, object);
}

// One row per object the header may hold: the size below which it is refused and what
// takes its contents (none: it is only checked for size).
struct ObjectRule {
    int32_t type;
    uint32_t min_size;
    ObjectParser parse;
};

// The header's own list. An object of another known type is refused there.
constexpr ObjectRule kHeaderObjects[] = {
    {QVR_GUID_UNKNOWN, 0, nullptr},
    {QVR_GUID_MARKER, 0, nullptr},
    {QVR_GUID_PADDING, 0, nullptr},
    {QVR_GUID_FILE_PROPERTIES, kFilePropertiesSize, take_file_properties},
    {QVR_GUID_STREAM_PROPERTIES, kStreamPropertiesFixedSize, take_stream_properties},
    {QVR_GUID_CONTENT_DESCRIPTION, kContentDescriptionFixedSize, check_content_description},
    {QVR_GUID_CODEC_LIST, kCodecListFixedSize, nullptr},
    {QVR_GUID_STREAM_BITRATE_PROPERTIES, kSmallObjectFixedSize, nullptr},
    {QVR_GUID_EXTENDED_CONTENT_DESCRIPTION, kSmallObjectFixedSize, nullptr},
};

// The header extension's list. Objects of other types are passed over there.
constexpr ObjectRule kExtensionObjects[] = {
    {QVR_GUID_EXTENDED_STREAM_PROPERTIES, kExtendedStreamPropertiesFixedSize,
     take_extended_stream_properties},
    {QVR_GUID_ADVANCED_MUTUAL_EXCLUSION, kMutualExclusionFixedSize, nullptr},
    {QVR_GUID_METADATA, kSmallObjectFixedSize, nullptr},
    {QVR_GUID_LANGUAGE_LIST, kSmallObjectFixedSize, nullptr},
    {QVR_GUID_STREAM_PRIORITIZATION, kSmallObjectFixedSize, nullptr},
};

// Null means the type has no row, which differs from a row whose parser is null: that object is
// allowed and only its size is checked.
template <size_t N> const ObjectRule* find_rule(const ObjectRule (&rules)[N], int32_t type) {
    for (const ObjectRule& rule : rules) {
        if (rule.type == type) {
            return &rule;
        }
    }
    return nullptr;
}

// Checks and takes every object of a list by its rule; `refuse_unlisted` refuses an
// object of a type without one.
template <size_t N>
int32_t apply_rules(QvrFile* file, const QvrObject* first, const ObjectRule (&rules)[N],
                    bool refuse_unlisted, HeaderSeen& seen) {
    for (const QvrObject* object = first; object != nullptr; object = object->next) {
        const ObjectRule* rule = find_rule(rules, object->type);
        if (rule == nullptr) {
            if (refuse_unlisted) {
                return QVR_ERROR_INVALID_OBJECT;
            }
            continue;
        }
        // The parsers read at fixed offsets and rely on this check having passed first.
        if (object->size < rule->min_size) {
            return QVR_ERROR_INVALID_OBJECT_SIZE;
        }
        if (rule->parse != nullptr) {
            if (int32_t result = rule->parse(file, *object, seen); result < 0) {
                return result;
            }
        }
    }
    return 0;
}

// The header's own list has to go first: the extension's parser refuses an embedded description of
// a stream that is already filled in.
int32_t validate_and_extract(QvrFile* file) {
    const QvrHeader* header = file->header;
    HeaderSeen seen;
    if (int32_t result = apply_rules(file, header->first, kHeaderObjects, true, seen); result < 0) {
        return result;
    }
    if (header->extension != nullptr) {
        if (int32_t result =
                apply_rules(file, header->extension->first, kExtensionObjects, false, seen);
            result < 0) {
            return result;
        }
    }
    // A recording needs file properties, at least one stream properties object in the header's own
    // list and a header extension, even an empty one.
    if (!seen.file_properties || !seen.stream_properties || header->extension == nullptr) {
        return QVR_ERROR_INVALID_OBJECT;
    }
    return 1;
}

// Reads the header object's bytes after its fixed part into `header->bytes`, leaving
// room for the data object header behind them.
int32_t read_header_bytes(QvrFile* file, QvrHeader* header, const uint8_t* fixed, uint64_t size) {
    // Counts the valid bytes in the buffer, beginning with the 30 that the caller has already
    // read.
    uint64_t filled = QVR_HEADER_FIXED_SIZE;
    while (true) {
        // A header of 2,500,000 bytes is read up to 1,048,606, then 2,097,182, then 2,500,000.
        const uint64_t target = std::min(size, filled + kHeaderReadChunk);
        // Only the last step adds the 50 bytes. Growing the buffer later could move it and break
        // the pointers that the object records hold into it.
        const uint64_t capacity = target == size ? size + QVR_DATA_OBJECT_FIXED_SIZE : target;
        // The first round passes null, which makes realloc act as malloc. On failure the old block
        // stays valid and still belongs to `header->bytes`.
        uint8_t* bytes = static_cast<uint8_t*>(std::realloc(header->bytes, capacity));
        if (bytes == nullptr) {
            return QVR_ERROR_OUTOFMEM;
        }
        // True only in the first round, when the fixed part has yet to be put in front.
        if (header->bytes == nullptr) {
            std::memcpy(bytes, fixed, QVR_HEADER_FIXED_SIZE);
        }
        // Stored before the read, because the old pointer is no longer valid and a failed read
        // must leave the new block to the header.
        header->bytes = bytes;
        const int32_t result =
            qvr_read_exact(&file->stream, bytes + filled, static_cast<int32_t>(target - filled));
        if (result < 0) {
            return result;
        }
        filled = target;
        if (filled == size) {
            return 0;
        }
    }
}

} // namespace

// Returns the header's size in bytes, or a negative error. Loads the bytes, splits them into the
// object lists, then has validate_and_extract fill the file from them.
int32_t qvr_read_header_object(QvrFile* file) {
    if (file == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    // The size is known only once these bytes are parsed, so they are read to the stack and copied
    // into the buffer later.
    uint8_t fixed[QVR_HEADER_FIXED_SIZE];
    if (int32_t result = qvr_read_exact(&file->stream, fixed, sizeof fixed); result < 0) {
        return result;
    }
    QvrObject object;
    qvr_parse_object_header(fixed, &object);
    const uint64_t size = object.size;
    if (size < QVR_HEADER_FIXED_SIZE) {
        return QVR_ERROR_INVALID_OBJECT_SIZE;
    }
    if (size > QVR_MAX_HEADER_SIZE) {
        return QVR_ERROR_INVALID_LENGTH;
    }
    // A file takes one header; overwriting the pointer would leak the first one.
    if (file->header != nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    QvrHeader* header = alloc_record<QvrHeader>();
    if (header == nullptr) {
        return QVR_ERROR_OUTOFMEM;
    }
    file->header = header;
    if (int32_t result = read_header_bytes(file, header, fixed, size); result < 0) {
        return result;
    }
    uint8_t* bytes = header->bytes;
    // Parsed a second time so that the object's pointers refer to the lasting buffer and not to
    // `fixed`.
    qvr_parse_object_header(bytes, &header->object);
    header->object.data = bytes + QVR_OBJECT_HEADER_SIZE;
    header->object.datalen = size - QVR_OBJECT_HEADER_SIZE;
    header->object_count = static_cast<uint16_t>(qvr_get_u32(bytes + 24));
    header->reserved1 = bytes[28];
    header->reserved2 = bytes[29];
    header->buffer = bytes + QVR_HEADER_FIXED_SIZE;
    header->buffer_size = size - QVR_HEADER_FIXED_SIZE;
    header->bytes_size = size;

    uint64_t offset = 0;
    uint64_t remaining = header->buffer_size;
    uint32_t walked = 0;
    // With a count of zero nothing is walked; such a header is refused below, either for leftover
    // bytes or for lacking the required objects.
    if (header->object_count != 0) {
        while (remaining > QVR_OBJECT_HEADER_SIZE - 1) {
            QvrObject sub;
            qvr_parse_object_header(header->buffer + offset, &sub);
            if (sub.size > remaining || sub.size < QVR_OBJECT_HEADER_SIZE) {
                break;
            }
            // Only the first extension is taken apart. A second one goes into the ordinary list,
            // where its type has no rule, so apply_rules refuses the header.
            if (sub.type == QVR_GUID_HEADER_EXTENSION && header->extension == nullptr) {
                if (int32_t result = parse_header_extension(header, sub); result < 0) {
                    return result;
                }
            } else if (int32_t result = append_object(sub, &header->first, &header->last);
                       result < 0) {
                return result;
            }
            // Runs before the rules have checked the object's size, so it makes sure by itself
            // that the type GUID is there.
            if (sub.type == QVR_GUID_STREAM_PROPERTIES && sub.size >= QVR_OBJECT_HEADER_SIZE + 16) {
                QvrGuid stream_type;
                qvr_get_guid(sub.full + QVR_OBJECT_HEADER_SIZE, &stream_type);
                if (qvr_guid_stream_type(&stream_type) == QVR_GUID_STREAM_TYPE_AUDIO) {
                    // `offset` counts from the end of the 30 fixed bytes: an object at offset 104
                    // lies at 134 in the file. With several audio streams the last one stays
                    // recorded.
                    file->audio_spo_position = QVR_HEADER_FIXED_SIZE + offset;
                    file->audio_spo_size = sub.size;
                }
            }
            offset += sub.size;
            remaining -= sub.size;
            if (++walked == header->object_count) {
                break;
            }
        }
    }
    // The announced count and the bytes must run out together; too few objects, or bytes left
    // after the last one, are both refused.
    if (walked != header->object_count || remaining != 0) {
        return QVR_ERROR_INVALID_VALUE;
    }
    if (int32_t result = validate_and_extract(file); result < 0) {
        return result;
    }
    // The narrowing depends on QVR_MAX_HEADER_SIZE fitting in an int32_t, so keep that in mind
    // when raising the limit.
    return static_cast<int32_t>(size);
}

// Returns the 50 bytes consumed, or a negative error. Needs the header to be read and
// `data_position` to be set beforehand, and refuses a second call once the data object exists.
int32_t qvr_read_data_object_header(QvrFile* file) {
    if (file == nullptr || file->header == nullptr || file->header->bytes == nullptr ||
        file->data != nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    QvrHeader* header = file->header;
    const uint64_t header_size = header->object.size;
    // Lands in the room that read_header_bytes left behind the header, so the buffer stays where
    // it is.
    uint8_t* bytes = header->bytes + header_size;
    if (int32_t result = qvr_read_exact(&file->stream, bytes, QVR_DATA_OBJECT_FIXED_SIZE);
        result < 0) {
        return result;
    }
    // Grows only after the whole read succeeded, so `bytes_size` does not cover bytes that were
    // never filled.
    header->bytes_size = header_size + QVR_DATA_OBJECT_FIXED_SIZE;
    QvrDataObject* data = alloc_record<QvrDataObject>();
    if (data == nullptr) {
        return QVR_ERROR_OUTOFMEM;
    }
    file->data = data;
    qvr_parse_object_header(bytes, &data->object);
    // Also keeps the subtraction for `datalen` below from wrapping.
    if (data->object.size < QVR_DATA_OBJECT_FIXED_SIZE) {
        return QVR_ERROR_INVALID_OBJECT_SIZE;
    }
    data->object.data = bytes + QVR_OBJECT_HEADER_SIZE;
    data->object.datalen = data->object.size - QVR_OBJECT_HEADER_SIZE;
    qvr_get_guid(bytes + 24, &data->file_id);
    data->total_packets = qvr_get_u64(bytes + 40);
    data->reserved = qvr_get_u16(bytes + 48);
    data->packets_position = file->data_position + QVR_DATA_OBJECT_FIXED_SIZE;
    // The data object repeats the ID from the file properties; a difference means the two do not
    // belong to the same recording.
    if (!qvr_guid_equal(&data->file_id, &file->file_id)) {
        return QVR_ERROR_INVALID_VALUE;
    }
    // A total of 0 is accepted as not given. Otherwise it must agree with the file properties: 500
    // here against 480 there is refused.
    if (data->total_packets != 0 && data->total_packets != file->data_packets_count) {
        return QVR_ERROR_INVALID_VALUE;
    }
    return QVR_DATA_OBJECT_FIXED_SIZE;
}
