// Writes a fuzz seed from a simulator recording: the same recording with extended stream
// properties objects in its header extension (which the recorder leaves empty), so that
// the fuzzers start from headers whose extension has sub-objects to parse: one for
// stream 2 with a stream name and a payload extension system, one for stream 4 holding
// an embedded stream properties object (a copy of the video one, numbered 4). Behind the
// extension the recorder's fixed offsets move by what was added.
// Usage: make_esp_seed RECORDING SEED
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kExtension = 134; // the recorder's header extension, 46 bytes
constexpr size_t kVideoSpo = 180;
constexpr uint8_t kEspGuid[16] = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                  0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};

void put(Bytes& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}
uint64_t get(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
    }
    return v;
}
void set(Bytes& b, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

Bytes esp(uint16_t stream, bool named, const Bytes& embedded) {
    Bytes b(kEspGuid, kEspGuid + 16);
    put(b, 0, 8); // size, below
    put(b, 0, 8); // start time
    put(b, 0, 8); // end time
    for (int i = 0; i < 7; ++i) {
        put(b, 512000, 4); // bitrates, buffer sizes and fullness, max object size
    }
    put(b, 0, 4); // flags
    put(b, stream, 2);
    put(b, 0, 2);      // language
    put(b, 400000, 8); // 40 ms per frame
    put(b, named ? 1 : 0, 2);
    put(b, named ? 1 : 0, 2);
    if (named) {
        put(b, 0, 2);
        put(b, 4, 2);
        b.insert(b.end(), {'c', 'a', 'm', '1'});
        for (int i = 0; i < 16; ++i) {
            b.push_back(static_cast<uint8_t>(0x40 + i)); // extension system id
        }
        put(b, 0xFFFF, 2); // data size: variable
        put(b, 2, 4);
        b.insert(b.end(), {0x01, 0x02});
    }
    b.insert(b.end(), embedded.begin(), embedded.end());
    set(b, 16, b.size(), 8);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_esp_seed RECORDING SEED\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    Bytes r((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (r.size() < kVideoSpo + 24 || get(r, kExtension + 16, 8) != 46) {
        std::fprintf(stderr, "make_esp_seed: %s is not the recorder's layout\n", argv[1]);
        return 1;
    }
    const uint64_t spo_size = get(r, kVideoSpo + 16, 8);
    Bytes spo(r.begin() + kVideoSpo, r.begin() + static_cast<std::ptrdiff_t>(kVideoSpo + spo_size));
    set(spo, 24 + 48, 4, 2); // stream number 4
    Bytes added = esp(2, true, {});
    const Bytes second = esp(4, false, spo);
    added.insert(added.end(), second.begin(), second.end());
    r.insert(r.begin() + kExtension + 46, added.begin(), added.end());
    set(r, kExtension + 16, 46 + added.size(), 8);
    set(r, kExtension + 42, added.size(), 4);
    set(r, 16, get(r, 16, 8) + added.size(), 8);
    // Everything behind the extension moved; the byte the audio channel definition is read
    // from must still name a channel for the file to be opened at all.
    r[649] &= 0xF0;
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    return out ? 0 : 1;
}
