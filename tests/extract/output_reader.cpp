/*
 * Parses a written channel file back from its bytes, so that tests can compare packets, media
 * objects and index with what they put in. The reader loads the whole file, checks the sizes of
 * the header and data objects, then walks the packets at a fixed stride. Each packet is first cut
 * into payloads and then its payloads are joined to objects that may stay open across packets, one
 * per stream. The first inconsistency there ends the reading with a text in error, and what was
 * gathered before it stays in the result. The remaining helpers run commands and make folders
 * named after the running test.
 */
#include "output_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace extracttest {

namespace fs = std::filesystem;

constexpr size_t kPacket = 32768;

namespace {

// Named by the test that makes it, so that a folder left behind tells whose it was.
std::string FolderPrefix(const std::string& name) {
    // There is no current test outside a running one, for instance while a suite is set up; the
    // name then falls back to "fixture".
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string("fixture");
    for (char& c : test) {
        // Names of parameterised tests contain slashes, which would be taken as folder separators.
        if (c == '/') {
            c = '_';
        }
    }
    return "extract-" + test + "-" + name;
}

} // namespace

// A file that cannot be opened reads as empty, which read_channel_file then reports as "no
// header".
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Low byte first: 34 12 gives 0x1234. The at() calls throw past the end instead of reading on.
uint16_t le16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t le32(const Bytes& b, size_t at) {
    // Widened before the shift, because a 16-bit value is promoted to a signed int, which a high
    // half of 0x8000 or more would overflow.
    return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}
uint64_t le64(const Bytes& b, size_t at) {
    return le32(b, at) | (static_cast<uint64_t>(le32(b, at + 4)) << 32);
}

ChannelFile read_channel_file(const std::string& path) {
    ChannelFile file;
    file.bytes = read_file(path);
    const Bytes& b = file.bytes;
    if (b.size() < 30) {
        file.error = "no header";
        return file;
    }
    file.header_size = le64(b, 16);
    const uint64_t data = file.header_size;
    if (data + 50 > b.size()) {
        file.error = "no data object header";
        return file;
    }
    file.data_size = le64(b, data + 16);
    file.packet_count = le64(b, data + 40);
    // The data object's size counts its own 50-byte header: two packets make 50 + 65536 = 65586.
    if (file.data_size != 50 + file.packet_count * kPacket || data + file.data_size > b.size()) {
        file.error = "the data object does not match its packets";
        return file;
    }
    // Kept outside the packet loop because an object's pieces may be spread over several packets.
    std::map<int, MediaObject> open;
    std::map<int, uint32_t> open_size;
    for (uint64_t n = 0; n < file.packet_count; ++n) {
        const size_t at = data + 50 + n * kPacket;
        OutPacket packet;
        const uint8_t flags = b[at];
        // These flag values fix the width of every field that follows, which is what allows the
        // constant offsets below.
        if ((flags != 0x11 && flags != 0x10) || b[at + 1] != 0x5D) {
            file.error = "packet " + std::to_string(n) + ": unexpected flags";
            return file;
        }
        packet.multiple = flags == 0x11;
        packet.padding = le16(b, at + 2);
        packet.send_time = le32(b, at + 4);
        packet.duration = le16(b, at + 8);
        // The multiple form has one more header byte, holding the payload count in its low six
        // bits and the kind of length field in the top two: 0x82 means two payloads with 16-bit
        // lengths.
        size_t p = at + (packet.multiple ? 11 : 10);
        const size_t count = packet.multiple ? (b[at + 10] & 0x3F) : 1;
        if (packet.multiple && (b[at + 10] & 0xC0) != 0x80) {
            file.error = "packet " + std::to_string(n) + ": payload length type";
            return file;
        }
        for (size_t i = 0; i < count; ++i) {
            OutPayload payload;
            payload.stream = b[p] & 0x7F;
            payload.key = (b[p] & 0x80) != 0;
            payload.number = b[p + 1];
            payload.offset = le32(b, p + 2);
            // The eight bytes are the object size and the time read next; another length would
            // shift the data.
            if (b[p + 6] != 8) {
                file.error = "replicated data length";
                return file;
            }
            payload.object_size = le32(b, p + 7);
            payload.time = le32(b, p + 11);
            uint32_t length;
            if (packet.multiple) {
                length = le16(b, p + 15);
                p += 17;
            } else {
                p += 15;
                // A lone payload stores no length, so it is what the padding leaves: with padding
                // 32643 it is 32768 - 25 - 32643 = 100 bytes.
                length = static_cast<uint32_t>(at + kPacket - packet.padding - p);
            }
            // Must come before the copy. Padding larger than the room left wraps the length to
            // nearly 2^32 and is caught here too.
            if (p + length > at + kPacket) {
                file.error = "packet " + std::to_string(n) + ": payload past the packet";
                return file;
            }
            payload.data.assign(b.begin() + p, b.begin() + p + length);
            p += length;
            packet.payloads.push_back(payload);
        }
        if (p + packet.padding != at + kPacket) {
            file.error = "packet " + std::to_string(n) + ": bytes do not add up to 32768";
            return file;
        }
        for (const OutPayload& payload : packet.payloads) {
            MediaObject& object = open[payload.stream];
            // The offset must equal the bytes gathered so far, so a lost, repeated or swapped
            // piece is noticed.
            if (payload.offset != object.data.size()) {
                file.error = "stream " + std::to_string(payload.stream) + ": piece out of order";
                return file;
            }
            // Key flag and time are taken from the first piece; later pieces are compared by size
            // alone.
            if (payload.offset == 0) {
                object.key = payload.key;
                object.time = payload.time;
                open_size[payload.stream] = payload.object_size;
            } else if (open_size[payload.stream] != payload.object_size) {
                file.error = "stream " + std::to_string(payload.stream) + ": size changes";
                return file;
            }
            object.data.insert(object.data.end(), payload.data.begin(), payload.data.end());
            if (object.data.size() == payload.object_size) {
                file.objects[payload.stream].push_back(object);
                // The reference empties the map's entry, so the stream's next piece has to start
                // at offset 0.
                object = MediaObject{};
            } else if (object.data.size() > payload.object_size) {
                file.error = "stream " + std::to_string(payload.stream) + ": object too long";
                return file;
            }
        }
        file.packets.push_back(std::move(packet));
    }
    for (const auto& [stream, object] : open) {
        if (!object.data.empty()) {
            file.error = "stream " + std::to_string(stream) + ": unfinished object";
        }
    }
    const size_t end = data + file.data_size;
    // Whatever follows the data object is taken as the index; its contents are left to the tests.
    if (end < b.size()) {
        file.index = true;
        file.index_bytes.assign(b.begin() + end, b.end());
    }
    return file;
}

Command run(const std::string& command) {
    return test_support::RunCommand(command + " 2>&1");
}

TempFolder::TempFolder(const std::string& name) : folder_(FolderPrefix(name)) {
    // Assigned in the body because path is declared before folder_ and so is initialised before
    // the folder exists.
    path = folder_.path().string();
}

} // namespace extracttest
