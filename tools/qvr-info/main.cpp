// qvr-info: prints what the reader sees in a recording: the header objects, the file
// properties, the stream table, the recorder's values and a summary of the data packets
// (or, with --packets, every packet and payload). It reads the whole file, every packet
// and payload header parsed, and says how many of the file's bytes it read.
#include "player/container/qvr_cut_short.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_file.h"
#include "player/container/qvr_guids.h"
#include "player/container/qvr_mapped_stream.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace {

// The last eight bytes are printed one by one in stored order, while data1 to data3 print as whole
// numbers. The text takes 32 digits, four hyphens and the closing zero, 37 characters, so it fits
// the buffer.
std::string guid_text(const QvrGuid& g) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1,
                  g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

// Takes the lowest byte first, so 0x33564D57 gives "WMV3". Bytes outside printable ASCII become
// dots, which keeps control characters out of the listing; a value of 0 prints as "....".
std::string fourcc_text(uint32_t value) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(value >> (8 * i));
        text += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return text;
}

// The offset is a pointer difference, so `base` must point into the same buffer as `object.full`.
// The empty string printed with width `depth * 2` makes the indent.
void print_object(const QvrObject& object, const uint8_t* base, int depth) {
    std::printf("  %10td %10" PRIu64 "  %*s%s  %s\n", object.full - base, object.size, depth * 2,
                "", guid_text(object.guid).c_str(),
                object.type != QVR_GUID_UNKNOWN ? qvr_guid_type_name(object.type) : "unknown");
}

// Flattens the header's list, the extension and the extension's own list into one table of
// entries, each with its indent depth, then prints them in the order they stand in the file.
void print_header(const QvrFile& file) {
    const QvrHeader& header = *file.header;
    const uint8_t* base = header.bytes;
    struct Entry {
        const QvrObject* object;
        int depth;
    };
    std::vector<Entry> entries;
    for (const QvrObject* o = header.first; o != nullptr; o = o->next) {
        entries.push_back({o, 1});
    }
    // The extension is held apart from the header's list, so it is added by hand; its children go
    // one level deeper.
    if (header.extension != nullptr) {
        entries.push_back({&header.extension->object, 1});
        for (const QvrObject* o = header.extension->first; o != nullptr; o = o->next) {
            entries.push_back({o, 2});
        }
    }
    // Sorting by address puts the extension back in its place among the other objects. Its
    // children, which start at higher addresses than it does, follow it.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.object->full < b.object->full;
    });
    std::printf("header objects (%u declared):\n", header.object_count);
    std::printf("  %10s %10s  %-36s  %s\n", "offset", "size", "GUID", "type");
    print_object(header.object, base, 0);
    for (const Entry& e : entries) {
        print_object(*e.object, base, e.depth);
    }
    // The data object is optional here. Its offset is also counted from the header's first byte,
    // so the column has one origin throughout.
    if (file.data != nullptr) {
        print_object(file.data->object, base, 0);
    }
}

// Durations are divided by 1e7 to give seconds, so they count units of 100 ns: 50000000 prints as
// 5.000 s. The preroll is in milliseconds, and the creation date is printed as the raw number.
void print_properties(const QvrFile& file) {
    std::printf("file properties:\n");
    std::printf("  file id:          %s\n", guid_text(file.file_id).c_str());
    std::printf("  file size:        %" PRIu64 "\n", file.file_size);
    std::printf("  creation date:    %" PRIu64 "\n", file.creation_date);
    std::printf("  data packets:     %" PRIu64 "\n", file.data_packets_count);
    std::printf("  play duration:    %" PRIu64 " (%.3f s)\n", file.play_duration,
                file.play_duration / 1e7);
    std::printf("  send duration:    %" PRIu64 " (%.3f s)\n", file.send_duration,
                file.send_duration / 1e7);
    std::printf("  preroll:          %" PRIu64 " ms\n", file.preroll);
    std::printf("  flags:            0x%X%s\n", file.flags,
                (file.flags & QVR_FILE_FLAG_SEEKABLE) != 0 ? " (seekable)" : "");
    std::printf("  packet size:      %u\n", file.packet_size);
    std::printf("  maximum bitrate:  %u\n", file.max_bitrate);
}

void print_streams(const QvrFile& file) {
    std::printf("streams:\n");
    // The index into the table is the stream number itself, so unused slots are skipped, not
    // closed up.
    for (int number = 0; number < QVR_MAX_STREAMS; ++number) {
        const QvrStreamInfo& entry = file.streams[number];
        if (entry.type == QVR_STREAM_NONE) {
            continue;
        }
        std::printf("  %3d  ", number);
        // `format` is untyped, and the stream type alone decides what it is cast to. The null test
        // comes first, so an audio or video stream without a format is listed as "other".
        if (entry.type == QVR_STREAM_AUDIO && entry.format != nullptr) {
            const auto& a = *static_cast<const QvrAudioFormat*>(entry.format);
            std::printf("audio  format tag %u, %u channel(s), %u Hz, %u bytes/s, block align %u, "
                        "%u bits, %u extra bytes",
                        a.format_tag, a.channels, a.samples_per_second, a.bytes_per_second,
                        a.block_align, a.bits_per_sample, a.extra_size);
        } else if (entry.type == QVR_STREAM_VIDEO && entry.format != nullptr) {
            const auto& v = *static_cast<const QvrVideoFormat*>(entry.format);
            std::printf("video  %ux%u, %u bits, compression %s, image size %u, header size %u",
                        v.bmi_width, v.bmi_height, v.bmi_bit_count,
                        fourcc_text(v.bmi_compression).c_str(), v.bmi_image_size, v.bmi_size);
        } else if (entry.type == QVR_STREAM_COMMAND) {
            std::printf("command");
        } else {
            std::printf("other");
        }
        // The embedded flag is looked at only for an extended stream; set alone, it prints
        // nothing.
        if ((entry.flags & QVR_STREAM_FLAG_EXTENDED) != 0) {
            std::printf(" [extended%s]",
                        (entry.flags & QVR_STREAM_FLAG_EMBEDDED) != 0 ? ", embedded" : "");
        }
        std::printf("\n");
    }
    std::printf("audio stream properties: position %" PRIu64 ", size %" PRIu64 "\n",
                file.audio_spo_position, file.audio_spo_size);
    std::printf("audio channel definition: %d\n", file.audio_channel_definition);
}

// Payloads and bytes are counted for each payload, but objects, key frames and times only for a
// payload that starts an object. `first_pts` means something only once `objects` is above zero,
// and `last_pts` is that of the object begun last, not the highest.
struct StreamSummary {
    uint64_t payloads = 0;
    uint64_t bytes = 0;
    uint64_t objects = 0;
    uint64_t key_frames = 0;
    uint64_t unfinished = 0; // objects whose pieces did not add up
    uint32_t first_pts = 0;
    uint32_t last_pts = 0;
};

// Follows media objects across packets as the channel extraction does: while an object
// is unfinished the next packet is read in continuation mode, so that a continuation
// whose identity fields the recorder left zeroed is counted for its own stream.
class Walker {
public:
    Walker(bool sum_data, uint64_t preroll) : sum_data_(sum_data), preroll_(preroll) {}

    // Payloads must come in file order. An object of 3000 bytes in pieces of 1400, 1400 and 200
    // opens at the first piece, stands at 2800 after the second and closes at 3000 with the third;
    // it counts as three payloads and one object.
    void payload(const QvrPayload& p) {
        // The mask limits the index to 0..127.
        StreamSummary& s = streams_[p.stream_number & 0x7F];
        ++s.payloads;
        s.bytes += p.datalen;
        if (sum_data_) {
            checksum_ += byte_sum(p.data, p.datalen);
        }
        if (collecting_) {
            // A piece continues the open object when it declares the same full size and fits into
            // what is still lacking. The return keeps it from being counted as a new object.
            if (p.media_object_size == size_ && collected_ + p.datalen <= size_) {
                collected_ += p.datalen;
                collecting_ = collected_ < size_;
                return;
            }
            // The payload does not fit the open object, so that object is given up and charged to
            // its own stream. Control then falls through, and the payload is counted as the start
            // of a new object.
            ++streams_[stream_].unfinished;
            collecting_ = false;
        }
        if (s.objects == 0) {
            s.first_pts = p.pts;
        }
        ++s.objects;
        s.key_frames += p.key_frame;
        s.last_pts = p.pts;
        // An object that is whole in its first payload never opens a collection; only a shorter
        // first piece does.
        if (p.datalen < p.media_object_size) {
            collecting_ = true;
            collected_ = p.datalen;
            size_ = p.media_object_size;
            stream_ = p.stream_number & 0x7F;
            // Taken from the first piece, since later ones may lack the identity fields.
            continuation_ = qvr_continuation_of(p, preroll_);
        }
    }
    // What the next qvr_get_packet continues, if anything.
    const QvrContinuation* continuation() {
        // The collected count is copied in only here, so ask again before each packet instead of
        // keeping the pointer. Null means that no object is open. The pointer refers to a member
        // and lives no longer than the walker.
        continuation_.collected = collected_;
        return collecting_ ? &continuation_ : nullptr;
    }
    // Call once, after the last packet: an object still open then has no more pieces to come.
    // `collecting_` stays set, so a second call would count the object twice.
    void finish() {
        if (collecting_) {
            ++streams_[stream_].unfinished;
        }
    }
    const StreamSummary& stream(int number) const { return streams_[number]; }
    uint64_t checksum() const { return checksum_; }

private:
    // The sum of the bytes, at the speed of memory: 32 bytes at a time into 64-bit lanes
    // where the processor has AVX2, else 16 at a time (SSE2, in every x86-64), with four
    // sums in flight so that the adds do not wait on each other; else eight at a time into
    // four 16-bit lanes, which cannot overflow within a run of 128 words.
    static uint64_t byte_sum(const uint8_t* data, uint32_t size) {
        // `at` runs through all the stages, each taking up where the one before stopped. With
        // AVX2, 300 bytes split into 256 by wide_sum, 32 by the 16-byte loop, 8 by the word loop
        // and 4 one at a time.
        uint64_t total = 0;
        uint32_t at = 0;
#if defined(__x86_64__)
        // Being static, the answer is worked out once and kept for later calls.
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2) {
            at = wide_sum(data, size, &total);
        }
#endif
#if defined(__SSE2__)
        __m128i lanes[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                            _mm_setzero_si128()};
        const __m128i zero = _mm_setzero_si128();
        // Written as a subtraction because `at` never passes `size`, so it cannot wrap, whereas
        // `at + 64` could for a size near the 32-bit limit.
        for (; size - at >= 64; at += 64) {
            for (int i = 0; i < 4; ++i) {
                const __m128i bytes =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * i));
                // The sum of absolute differences from zero is the sum of the bytes themselves.
                // Each 64-bit half gains at most 8 * 255 = 2040 per step, so the lanes have ample
                // room for any 32-bit size.
                lanes[i] = _mm_add_epi64(lanes[i], _mm_sad_epu8(bytes, zero));
            }
        }
        for (; size - at >= 16; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            lanes[0] = _mm_add_epi64(lanes[0], _mm_sad_epu8(bytes, zero));
        }
        const __m128i sum =
            _mm_add_epi64(_mm_add_epi64(lanes[0], lanes[1]), _mm_add_epi64(lanes[2], lanes[3]));
        // Adds the low and the high half of the folded register; the unpack moves the high half
        // down to where it can be read out.
        total += static_cast<uint64_t>(_mm_cvtsi128_si64(sum)) +
                 static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
#endif
        constexpr uint64_t kPairs = 0x00FF00FF00FF00FFull;
        while (size - at >= 8) {
            // One word adds at most 2 * 255 = 510 to a 16-bit lane, so 128 words reach 65280,
            // which still fits; a 129th could carry into the next lane. After the SSE2 loops fewer
            // than 16 bytes are left, so this then runs for one word at most.
            const uint32_t words = std::min<uint32_t>((size - at) / 8, 128);
            uint64_t pairs = 0;
            for (uint32_t i = 0; i < words; ++i, at += 8) {
                uint64_t word;
                // Copied because `data` may have any alignment. The byte order of the word does
                // not matter to a sum.
                std::memcpy(&word, data + at, sizeof word);
                // Splits the word into its even and its odd bytes, each widened to 16 bits, before
                // adding.
                pairs += (word & kPairs) + ((word >> 8) & kPairs);
            }
            // Neighbouring 16-bit lanes are added into 32-bit ones, and those two are then added
            // into the total, so no carry is lost.
            const uint64_t halves =
                (pairs & 0x0000FFFF0000FFFFull) + ((pairs >> 16) & 0x0000FFFF0000FFFFull);
            total += (halves & 0xFFFFFFFFull) + (halves >> 32);
        }
        for (; at < size; ++at) {
            total += data[at];
        }
        return total;
    }

#if defined(__x86_64__)
    // Adds the bytes of the whole 128-byte runs of `data` to `*total`; returns their count.
    __attribute__((target("avx2"))) static uint32_t wide_sum(const uint8_t* data, uint32_t size,
                                                             uint64_t* total) {
        // This function may run only after the processor check in byte_sum, since the target
        // attribute lets it use AVX2 instructions whatever the rest of the program is built for.
        __m256i lanes[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                            _mm256_setzero_si256()};
        const __m256i zero = _mm256_setzero_si256();
        uint32_t at = 0;
        for (; size - at >= 128; at += 128) {
            for (int i = 0; i < 4; ++i) {
                const __m256i bytes =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 32 * i));
                lanes[i] = _mm256_add_epi64(lanes[i], _mm256_sad_epu8(bytes, zero));
            }
        }
        const __m256i sum = _mm256_add_epi64(_mm256_add_epi64(lanes[0], lanes[1]),
                                             _mm256_add_epi64(lanes[2], lanes[3]));
        // The aligned store needs a 32-byte boundary, which an ordinary array of uint64_t need not
        // have.
        alignas(32) uint64_t parts[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(parts), sum);
        *total += parts[0] + parts[1] + parts[2] + parts[3];
        // The count is a multiple of 128; the caller must add up the remaining 0 to 127 bytes
        // itself.
        return at;
    }
#endif

    bool sum_data_;
    uint64_t checksum_ = 0;
    StreamSummary streams_[QVR_MAX_STREAMS];
    bool collecting_ = false;
    // This, `size_` and `stream_` describe the open object: the bytes so far, its full size and
    // the stream charged if it stays unfinished. They hold old values while `collecting_` is
    // false.
    uint32_t collected_ = 0;
    uint32_t size_ = 0;
    int stream_ = 0;
    uint64_t preroll_;
    QvrContinuation continuation_{};
};

// `index` counts from zero, and `offset` is the file position noted before the packet was read.
void print_packet(uint64_t index, uint64_t offset, const QvrPacket& packet) {
    std::printf("packet %" PRIu64 " at %" PRIu64 ": send %u ms, duration %u ms, %u payload(s), "
                "padding %u%s\n",
                index, offset, packet.send_time, packet.duration, packet.payload_count,
                packet.padding_length, packet.ec_length != 0 ? ", error correction" : "");
    for (uint16_t i = 0; i < packet.payload_count; ++i) {
        const QvrPayload& p = packet.payloads[i];
        std::printf("  stream %u object %u offset %u size %u length %u pts %u%s\n", p.stream_number,
                    p.media_object_number, p.media_object_offset, p.media_object_size, p.datalen,
                    p.pts, p.key_frame != 0 ? " key" : "");
    }
}

// What follows the data packets up to the end of the file: an index, or the torn end of a
// recording cut short.
struct Tail {
    uint64_t size = 0;
    int32_t type = QVR_GUID_UNKNOWN; // of the object it starts with, when known
};

// Reads the rest of the file from the stream's position, so that the walk has read every
// byte of the file. A negative code when a read failed.
int32_t read_tail(QvrFile* file, Tail* tail) {
    // Expects a fresh Tail, because `tail->size` serves both as the running total and as the place
    // where `head` is filled next.
    std::vector<uint8_t> chunk(64 * 1024);
    uint8_t head[QVR_OBJECT_HEADER_SIZE];
    for (;;) {
        const int32_t got = file->stream.read(file->stream.opaque, chunk.data(),
                                              static_cast<int32_t>(chunk.size()));
        if (got < 0) {
            return QVR_ERROR_READ_FAILED;
        }
        if (got == 0) {
            break;
        }
        // The first object header may arrive split over several reads. If the first read gives 3
        // bytes, they go to the start of `head` and the next read fills on from 3; once the header
        // is complete, `taken` is 0 and the bytes are only counted.
        const uint64_t in_head = std::min<uint64_t>(sizeof head, tail->size);
        const uint64_t taken =
            std::min<uint64_t>(sizeof head - in_head, static_cast<uint64_t>(got));
        std::memcpy(head + in_head, chunk.data(), taken);
        tail->size += static_cast<uint64_t>(got);
    }
    // A tail shorter than an object header leaves `head` partly unset, so its type stays unknown.
    if (tail->size >= sizeof head) {
        QvrGuid guid{};
        qvr_get_guid(head, &guid);
        tail->type = qvr_guid_type(&guid);
    }
    return 0;
}

void print_summary(const QvrFile& file, uint64_t packets, const Walker& walker, const Tail& tail,
                   bool sum_data) {
    std::printf("data packets: %" PRIu64 " read of %" PRIu64 " declared\n", packets,
                file.data_packets_count);
    uint64_t payloads = 0;
    for (int number = 0; number < QVR_MAX_STREAMS; ++number) {
        payloads += walker.stream(number).payloads;
    }
    std::printf("payloads: %" PRIu64 "\n", payloads);
    // A recording without a readable packet would divide by zero, so it shows 0.0.
    std::printf("payloads per packet: %.1f\n",
                packets != 0 ? static_cast<double>(payloads) / static_cast<double>(packets) : 0.0);
    // If reading the tail failed part of the way, this still shows the bytes that were read before
    // the failure.
    if (tail.size != 0) {
        std::printf("after the data packets: %" PRIu64 " bytes%s%s\n", tail.size,
                    tail.type != QVR_GUID_UNKNOWN ? ", " : "",
                    tail.type != QVR_GUID_UNKNOWN ? qvr_guid_type_name(tail.type) : "");
    }
    const QvrReadCount count = qvr_stream_read_count(&file.stream);
    // Without any counted read() calls there is nothing to compare with the file size, so the line
    // is left out.
    if (count.reads != 0) {
        std::printf("bytes read: %" PRIu64 " of %" PRId64 " from the file's start (%" PRIu64
                    " in %" PRIu64 " read() calls)\n",
                    count.from_start, qvr_file_size_on_disk(&file), count.bytes, count.reads);
    }
    if (sum_data) {
        std::printf("payload byte sum: %" PRIu64 "\n", walker.checksum());
    }
    std::printf("  %6s %10s %12s %9s %10s %10s %10s\n", "stream", "payloads", "bytes", "objects",
                "key frames", "first pts", "last pts");
    for (int number = 0; number < QVR_MAX_STREAMS; ++number) {
        const StreamSummary& s = walker.stream(number);
        if (s.payloads == 0) {
            continue;
        }
        std::printf("  %6d %10" PRIu64 " %12" PRIu64 " %9" PRIu64 " %10" PRIu64 " %10u %10u",
                    number, s.payloads, s.bytes, s.objects, s.key_frames, s.first_pts, s.last_pts);
        if (s.unfinished != 0) {
            std::printf("  (%" PRIu64 " unfinished)", s.unfinished);
        }
        std::printf("\n");
    }
}

// Returns the exit status 1, so that main can print the error and leave in one statement.
int fail(int32_t code) {
    std::fprintf(stderr, "qvr-info: error %d %s\n", code, qvr_error_name(code));
    return 1;
}

// The stream also chooses the exit status: help that was asked for goes to stdout and gives 0, a
// wrong command line goes to stderr and gives 2.
int usage(FILE* out) {
    std::fprintf(out, "usage: qvr-info [--packets] [--sum-data] [--] RECORDING\n"
                      "  --packets    list every packet and payload\n"
                      "  --sum-data   also add up every payload byte and print the sum\n"
                      "               (--read-data is its former name)\n");
    return out == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    bool list_packets = false;
    bool sum_data = false;
    const char* path = nullptr;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-", an empty argument and anything after "--" count as the recording's path, so
        // a file whose name starts with a hyphen can be given. A second path is an error.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            if (path != nullptr) {
                return usage(stderr);
            }
            // Points into argv, not into `arg`, which is gone at the end of each turn.
            path = argv[i];
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--packets") {
            list_packets = true;
        } else if (arg == "--sum-data" || arg == "--read-data") {
            sum_data = true;
        } else if (arg == "--help" || arg == "-h") {
            return usage(stdout);
        } else {
            return usage(stderr);
        }
    }
    if (path == nullptr) {
        return usage(stderr);
    }

    QvrFile* file = nullptr;
    const int32_t opened = qvr_open_recording(path, &file);
    if (opened < 0) {
        qvr_file_close(file);
        return fail(opened);
    }
    std::printf("recording: %s\n", path);
    char lost[160];
    if (qvr_cut_short_text(file, lost, sizeof(lost))) {
        std::printf("note: %s (%" PRIu64 " of %" PRIu64 " packets)\n", lost,
                    file->data_packets_count, file->packets_announced);
    }
    print_header(*file);
    print_properties(*file);
    print_streams(*file);

    QvrPacket* packet = qvr_packet_create(file, 1);
    if (packet == nullptr) {
        qvr_file_close(file);
        return fail(QVR_ERROR_OUTOFMEM);
    }
    // The walk goes through the whole recording: several packets per read(), the file's
    // size checked once it is done.
    qvr_file_read_ahead(file, true);
    Walker walker(sum_data, file->preroll);
    uint64_t packets = 0;
    int32_t result;
    while (true) {
        // Noted before the read moves the position on, for the listing.
        const uint64_t offset = file->position;
        // A positive result is a packet, zero the end of the packets and a negative one an error.
        // The continuation is asked for anew each time, since it depends on the payloads of the
        // packet before.
        result = qvr_get_packet(file, packet, walker.continuation());
        if (result <= 0) {
            break;
        }
        if (list_packets) {
            print_packet(packets, offset, *packet);
        }
        // All payloads go to the walker before the next packet is read, because they decide
        // whether that read is a continuation.
        for (uint16_t i = 0; i < packet->payload_count; ++i) {
            walker.payload(packet->payloads[i]);
        }
        ++packets;
    }
    // Also done after a read error, so the object that was cut off shows up as unfinished.
    walker.finish();
    Tail tail;
    // Only when the packets ended without an error does the stream stand at the bytes after them.
    if (result == 0) {
        result = read_tail(file, &tail);
    }
    // An error already found is kept; this one counts only if everything went well so far.
    if (const int32_t status = qvr_stream_status(&file->stream, true); status < 0 && result >= 0) {
        result = status; // the file shrank or failed under the walk
    }
    // Printed even after a failure, to show how far the walk came. It reads `file` and its stream,
    // so it must come before the close.
    print_summary(*file, packets, walker, tail, sum_data);
    qvr_packet_free(packet);
    qvr_file_close(file);
    if (result < 0) {
        std::fprintf(stderr, "qvr-info: packet %" PRIu64 " could not be read\n", packets);
        return fail(result);
    }
    return 0;
}
