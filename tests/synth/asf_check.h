// A small, independent reading of what qvr-synth writes: the header objects and the
// data packets in the recorder's two layouts, and the media objects they carry.
#pragma once

#include "options.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace synth_test {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path);
uint16_t u16(const Bytes& b, size_t at);
uint32_t u32(const Bytes& b, size_t at);
uint64_t u64(const Bytes& b, size_t at);
std::string guid_text(const Bytes& b, size_t at); // "75B22630-668E-11CF-A6D9-00AA0062CE6C"

// Runs a shell command; returns its exit status and puts stdout and stderr in `output`.
int run(const std::string& command, std::string* output = nullptr);

// A fresh folder for one test, inside the build tree.
std::string fixture_dir(const std::string& name);

// Writes a recording with the simulator's library; fails the test on an error.
std::string write(const qvr_synth::Options& options);

struct HeaderObject {
    std::string guid;
    uint64_t offset = 0, size = 0;
};
// The sub-objects of the header object, in order; `header_size` gets its size.
std::vector<HeaderObject> header_objects(const Bytes& file, uint64_t& header_size);

struct Payload {
    size_t packet = 0;    // packet index
    size_t index = 0;     // payload index in its packet
    bool multi = false;   // the packet has the multiple-payload layout
    size_t header_at = 0; // file offset of its payload header
    size_t data_at = 0;   // file offset of its data
    int stream = 0;
    bool key = false;
    int number = 0;
    uint32_t offset = 0, object_size = 0, pts = 0, length = 0;
};

struct MediaObject {
    int stream = 0;
    bool key = false;
    int number = 0;
    uint32_t pts = 0;
    Bytes data;
};

struct Walk {
    std::vector<Payload> payloads;
    std::vector<uint32_t> send_times, durations;
    std::map<int, std::vector<MediaObject>> objects; // by stream, in order
    std::string fault;                               // empty when every check held
};

// Reads every data packet after the data object at `data_at`, checks the packet and
// payload layouts, and joins the pieces of each media object (faithful headers only).
Walk walk_packets(const Bytes& file, uint64_t data_at);

} // namespace synth_test
