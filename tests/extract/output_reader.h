// Reads back what the extraction wrote, by the file formats alone: the packets and payloads
// of a channel file, its media objects reassembled, its index, and the fields of a WAV file.
#pragma once

#include "command.h"
#include "scratch_folder.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace extracttest {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path);
uint16_t le16(const Bytes& b, size_t at);
uint32_t le32(const Bytes& b, size_t at);
uint64_t le64(const Bytes& b, size_t at);

struct OutPayload {
    uint8_t stream;
    bool key;
    uint8_t number;
    uint32_t offset;
    uint32_t object_size;
    uint32_t time; // presentation time as stored (preroll included)
    Bytes data;
};

struct OutPacket {
    bool multiple;
    uint32_t padding;
    uint32_t send_time;
    uint16_t duration;
    std::vector<OutPayload> payloads;
};

struct MediaObject {
    bool key;
    uint32_t time;
    Bytes data;
};

struct ChannelFile {
    Bytes bytes;
    uint64_t header_size = 0; // header object size: the data object's offset
    uint64_t data_size = 0;   // data object size
    uint64_t packet_count = 0;
    std::vector<OutPacket> packets;
    std::map<int, std::vector<MediaObject>> objects; // by stream, reassembled
    bool index = false;                              // an index object follows the data
    Bytes index_bytes;
    std::string error; // empty when the file reads cleanly
};

// Reads every packet of a file written with 32768-byte packets in the recorder's layout;
// any inconsistency (a packet that does not add up, a piece out of order) lands in `error`.
ChannelFile read_channel_file(const std::string& path);

// Runs a shell command; its standard output and error together.
using Command = test_support::CommandResult;
Command run(const std::string& command);

// A fresh folder, removed with everything in it when the object dies.
class TempFolder {
public:
    explicit TempFolder(const std::string& name);
    std::string path;

private:
    test_support::ScratchFolder folder_;
};

} // namespace extracttest
