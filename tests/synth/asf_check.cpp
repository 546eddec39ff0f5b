/*
 * Reads a recording back from raw bytes and checks its structure, with helpers to run commands and
 * write fixtures. A test loads the file, takes the header size from header_objects and passes it
 * to walk_packets as the place where the data object starts. The walk has two passes: the first
 * checks each packet's layout and lists its payloads, the second joins those payloads into media
 * objects by stream. The first layout fault ends the walk with the objects still empty.
 */
#include "asf_check.h"
#include "command.h"

#include "recording.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>

namespace synth_test {

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint16_t u16(const Bytes& b, size_t at) {
    // Low byte first: 34 12 reads as 0x1234. at() throws when the offset lies past the end, and
    // the wider readers inherit that.
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t u32(const Bytes& b, size_t at) {
    return u16(b, at) | (static_cast<uint32_t>(u16(b, at + 2)) << 16);
}
uint64_t u64(const Bytes& b, size_t at) {
    return u32(b, at) | (static_cast<uint64_t>(u32(b, at + 4)) << 32);
}

std::string guid_text(const Bytes& b, size_t at) {
    char text[40];
    // The first three fields are stored as little-endian numbers, the last eight bytes in reading
    // order. The text takes 36 characters and a terminator.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", u32(b, at),
                  u16(b, at + 4), u16(b, at + 6), b.at(at + 8), b.at(at + 9), b.at(at + 10),
                  b.at(at + 11), b.at(at + 12), b.at(at + 13), b.at(at + 14), b.at(at + 15));
    return text;
}

int run(const std::string& command, std::string* output) {
    const test_support::CommandResult result = test_support::RunCommand(command + " 2>&1");
    if (output)
        *output = result.output;
    return result.status;
}

std::string fixture_dir(const std::string& name) {
    const std::string dir = std::string(SYNTH_FIXTURES) + "/" + name;
    // Clears what an earlier run left, so two tests must not share a name.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string write(const qvr_synth::Options& options) {
    qvr_synth::RecordingSummary summary;
    std::string error;
    EXPECT_TRUE(qvr_synth::write_recording(options, summary, error)) << error;
    return options.output;
}

std::vector<HeaderObject> header_objects(const Bytes& file, uint64_t& header_size) {
    std::vector<HeaderObject> out;
    header_size = u64(file, 16);
    // Sub-objects start at byte 30, and each opens with a 16-byte GUID and an 8-byte size, hence
    // the 24.
    for (uint64_t at = 30; at + 24 <= header_size;) {
        HeaderObject o{guid_text(file, at), at, u64(file, at + 16)};
        out.push_back(o);
        // A size below 24 cannot be a whole object, and 0 would loop forever. The bad entry stays
        // in the list for the caller to see.
        if (o.size < 24)
            break;
        at += o.size;
    }
    return out;
}

Walk walk_packets(const Bytes& file, uint64_t data_at) {
    Walk w;
    const uint64_t count = u64(file, data_at + 40);
    const uint64_t first = data_at + 50;
    // Keeps the first fault, since later ones often follow from it.
    auto fail = [&w](size_t packet, const std::string& what) {
        if (w.fault.empty())
            w.fault = "packet " + std::to_string(packet) + ": " + what;
    };
    // An exact size match also ensures that each packet's fixed fields can be read without passing
    // the end of the file.
    if (file.size() != first + count * 32768) {
        w.fault = "the file is not the data object header plus whole packets";
        return w;
    }
    struct Pending {
        MediaObject object;
        uint32_t size = 0;
        bool open = false;
    };
    std::map<int, Pending> pending;
    for (uint64_t k = 0; k < count; ++k) {
        const size_t p = first + k * 32768;
        const uint8_t flags = file[p];
        if (flags != 0x10 && flags != 0x11)
            fail(k, "length type flags " + std::to_string(flags));
        if (file[p + 1] != 0x5D)
            fail(k, "property flags");
        const bool multi = flags == 0x11;
        const uint32_t padding = u16(file, p + 2);
        w.send_times.push_back(u32(file, p + 4));
        w.durations.push_back(u16(file, p + 8));
        // The multiple-payload layout has one more byte, whose low six bits count the payloads:
        // 0x82 means two.
        size_t at = p + (multi ? 11 : 10);
        const int payloads = multi ? (file[p + 10] & 0x3F) : 1;
        if (multi && ((file[p + 10] & 0xC0) != 0x80 || payloads < 2))
            fail(k, "payload flags");
        // Payload data must stop here: with 100 bytes of padding, that is 32668 bytes into the
        // packet.
        const size_t end = p + 32768 - padding;
        for (int i = 0; i < payloads; ++i) {
            Payload y;
            y.packet = k;
            y.index = static_cast<size_t>(i);
            y.multi = multi;
            y.header_at = at;
            // One byte carries both facts: 0x85 is stream 5 with the key flag set.
            y.stream = file[at] & 0x7F;
            y.key = (file[at] & 0x80) != 0;
            y.number = file[at + 1];
            y.offset = u32(file, at + 2);
            if (file[at + 6] != 8)
                fail(k, "replicated data length");
            y.object_size = u32(file, at + 7);
            y.pts = u32(file, at + 11);
            if (multi) {
                y.length = u16(file, at + 15);
                y.data_at = at + 17;
            } else {
                // A single payload stores no length, so its header is two bytes shorter and its
                // data runs up to the padding. The comparison keeps the unsigned subtraction from
                // wrapping.
                y.data_at = at + 15;
                y.length = end > y.data_at ? static_cast<uint32_t>(end - y.data_at) : 0;
            }
            at = y.data_at + y.length;
            if (at > end || y.length == 0)
                fail(k, "payload runs past the packet's padding");
            w.payloads.push_back(y);
        }
        if (at != end)
            fail(k, "payloads and padding do not add up to 32768 bytes");
        for (size_t q = end; q < p + 32768 && w.fault.empty(); ++q)
            if (file[q] != 0)
                fail(k, "padding is not zero");
        if (!w.fault.empty())
            return w;
    }
    for (const Payload& y : w.payloads) {
        // State is kept per stream, so objects of different streams may interleave, while the
        // pieces of one stream must come in order.
        Pending& pe = pending[y.stream];
        // Offset 0 opens an object. Each later piece must start where the data so far ends: after
        // a first piece of 32000 bytes, the next needs offset 32000.
        if (y.offset == 0) {
            if (pe.open)
                fail(y.packet, "an object begins before the last one of its stream ended");
            pe = {};
            pe.open = true;
            pe.size = y.object_size;
            pe.object = {y.stream, y.key, y.number, y.pts, {}};
        } else if (!pe.open || y.offset != pe.object.data.size() || y.object_size != pe.size ||
                   y.pts != pe.object.pts || y.number != pe.object.number) {
            fail(y.packet, "a piece does not continue its object");
            return w;
        }
        pe.object.data.insert(pe.object.data.end(), file.begin() + y.data_at,
                              file.begin() + y.data_at + y.length);
        if (pe.object.data.size() > pe.size)
            fail(y.packet, "an object is longer than its size");
        if (pe.object.data.size() == pe.size) {
            w.objects[y.stream].push_back(std::move(pe.object));
            // Marks the stream as idle, so its next piece has to begin a new object.
            pe = {};
        }
    }
    for (const auto& [stream, pe] : pending)
        if (pe.open)
            w.fault = "stream " + std::to_string(stream) + " ends in the middle of an object";
    return w;
}

} // namespace synth_test
