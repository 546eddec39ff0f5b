/*
 * Builds one complete ASF recording from generated video channels and an ADPCM audio track, and
 * optionally writes each elementary stream to a file of its own. write_recording() checks the
 * options and hands over to write_all(), which merges frames and audio objects by presentation
 * time and feeds them one at a time to a Packetizer. The Packetizer writes fixed-size packets
 * through an Output and keeps the counts in the shared RecordingSummary. The header needs totals
 * known only at the end, so build_header() runs twice: first with zeros to reserve the space, then
 * with the real values, written over the first after a rewind.
 */
#include "recording.h"

#include "media_sources.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace qvr_synth {
namespace {

using Bytes = std::vector<uint8_t>;

// Held as numbers and turned into bytes by Writer::guid(): the first three fields go out
// little-endian, d4 in the order given here.
struct Guid {
    uint32_t d1;
    uint16_t d2, d3;
    std::array<uint8_t, 8> d4;
};

constexpr Guid kHeaderGuid{
    0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr Guid kDataGuid{
    0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr Guid kFilePropertiesGuid{
    0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kStreamPropertiesGuid{
    0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kHeaderExtensionGuid{
    0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kHeaderExtensionReserved{
    0xABD3D211, 0xA9BA, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kCodecListGuid{
    0x86D15240, 0x311D, 0x11D0, {0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};
constexpr Guid kCodecListReserved{
    0x86D15241, 0x311D, 0x11D0, {0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};
constexpr Guid kPaddingGuid{
    0x1806D474, 0xCADF, 0x4509, {0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8}};
constexpr Guid kAudioMediaGuid{
    0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr Guid kVideoMediaGuid{
    0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr Guid kNoErrorCorrectionGuid{
    0x20FB5700, 0x5B55, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
// The recorder's own settings object; ASF readers skip it as unknown.
constexpr Guid kRecorderSettingsGuid{
    0x7A1E5D42, 0x93C4, 0x4B8E, {0xA6, 0xF1, 0x2D, 0x0C, 0x51, 0xE7, 0xB9, 0xA3}};

// 2012-06-01 00:00:00 UTC in 100-ns units since 1601: every recording has this date.
constexpr uint64_t kCreationDate = 129829824000000000ULL;

// These offsets follow from the objects before them. The header object's fixed part takes 30
// bytes, the file properties 104 and the header extension 46, which gives 180. The video stream
// properties add 129 and give 309; the audio stream properties add 24 + 54 + 18 + 32 and give 437,
// which holds only for 32 bytes of extra format data. build_header() checks each offset as it gets
// there.
constexpr uint64_t kVideoSpoOffset = 180;
constexpr uint64_t kAudioSpoOffset = 309;
constexpr uint64_t kCodecListOffset = 437;
constexpr uint64_t kVideoSpoSize = 24 + 54 + 51;
constexpr uint64_t kSettingsObjectSize = 24 + 16 + 32000;
constexpr uint64_t kDataObjectHeaderSize = 50;
// The multiple-payload packet header has one byte more than the single one, for the payload flags,
// and its payload header two bytes more, for the payload length. One payload in the single form
// therefore has 25 bytes of headers instead of 28.
constexpr uint32_t kMultiHeader = 11, kMultiPayloadHeader = 17;
constexpr uint32_t kSingleHeader = 10, kSinglePayloadHeader = 15;
// The payload count shares its byte with the length type and has only the low six bits.
constexpr uint32_t kMaxPayloads = 63;

// Appends little-endian values to a byte vector it does not own, so the vector must outlive the
// writer. Positions are kept as offsets, not pointers, because the vector reallocates while it
// grows.
class Writer {
public:
    Bytes& b;
    void u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void guid(const Guid& g) {
        u32(g.d1);
        u16(g.d2);
        u16(g.d3);
        b.insert(b.end(), g.d4.begin(), g.d4.end());
    }
    void bytes(const uint8_t* p, size_t n) { b.insert(b.end(), p, p + n); }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    // Exactly four characters go out, without a terminating NUL.
    void fourcc(const char* s) { bytes(reinterpret_cast<const uint8_t*>(s), 4); }
    void wide(const char* s) { // UTF-16LE with its terminating NUL
        for (const char* p = s;; ++p) {
            u16(static_cast<unsigned char>(*p));
            if (!*p)
                break;
        }
    }
    // Starts an object; end_object() fills in its size.
    size_t begin_object(const Guid& g) {
        const size_t at = b.size();
        guid(g);
        u64(0);
        return at;
    }
    // The size field sits behind the 16-byte GUID and counts the whole object, its 24-byte head
    // included. Whatever was appended since begin_object() counts as content, so nested objects
    // must be ended before the outer one.
    void end_object(size_t at) { put_u64(at + 16, b.size() - at); }
    void put_u64(size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// `size` is the full size of the object, head included, so 24 is the smallest gap that can be
// filled.
void padding_object(Writer& w, uint64_t size) {
    if (size < 24)
        throw std::logic_error("no room for a padding object");
    const size_t at = w.begin_object(kPaddingGuid);
    w.zeros(size - 24);
    w.end_object(at);
}

// Only an exact match of both sides finds its own code. Any other size gets 2, the code of
// 320x240.
int resolution_code(int width, int height) {
    static const int kSizes[][3] = {{160, 128, 0}, {176, 144, 1},  {320, 240, 2},
                                    {320, 256, 3}, {352, 288, 4},  {640, 480, 5},
                                    {800, 600, 6}, {1024, 768, 7}, {1600, 1200, 8}};
    for (const auto& s : kSizes)
        if (s[0] == width && s[1] == height)
            return s[2];
    return 2;
}

// Always 129 bytes long: the 24-byte head, 54 bytes of common fields and 51 of type-specific data.
// build_header() relies on this, because a padding object of kVideoSpoSize takes the same place
// when there is no video.
void video_stream_properties(Writer& w, const Options& o, int stream) {
    const size_t at = w.begin_object(kStreamPropertiesGuid);
    w.guid(kVideoMediaGuid);
    w.guid(kNoErrorCorrectionGuid);
    w.u64(0);  // time offset
    // The 11 bytes are width, height, the flags byte and the 16-bit format size (4 + 4 + 1 + 2);
    // with the 40 bytes of BITMAPINFOHEADER that makes 51.
    w.u32(51); // type-specific data: 11 bytes + BITMAPINFOHEADER
    w.u32(0);  // error correction data
    w.u16(static_cast<unsigned>(stream));
    w.u32(0);
    w.u32(static_cast<uint32_t>(o.width)); // encoded image width and height
    w.u32(static_cast<uint32_t>(o.height));
    w.u8(2);   // reserved flags
    w.u16(40); // format data size
    w.u32(40); // BITMAPINFOHEADER
    w.u32(static_cast<uint32_t>(o.width));
    w.u32(static_cast<uint32_t>(o.height));
    w.u16(1);
    w.u16(24);
    w.fourcc("MP4S");
    w.u32(static_cast<uint32_t>(o.width * o.height * 3));
    w.zeros(16);
    w.end_object(at);
}

// `extra` is the codec's own data behind the 18-byte WAVEFORMATEX. Its length moves everything
// that follows, and the check at the codec list passes only when it is 32 bytes.
void audio_stream_properties(Writer& w, const Bytes& extra) {
    const size_t at = w.begin_object(kStreamPropertiesGuid);
    w.guid(kAudioMediaGuid);
    w.guid(kNoErrorCorrectionGuid);
    w.u64(0);
    w.u32(static_cast<uint32_t>(18 + extra.size()));
    w.u32(0);
    w.u16(1);
    w.u32(0);
    w.u16(2); // WAVE_FORMAT_ADPCM
    w.u16(1);
    w.u32(kAudioSampleRate);
    // Average bytes per second: whole blocks per second times the bytes of a block. The division
    // comes first and is an integer one.
    w.u32(kAudioSampleRate / kAudioSamplesPerBlock * kAudioBlockAlign);
    w.u16(kAudioBlockAlign);
    w.u16(4);
    w.u16(static_cast<unsigned>(extra.size()));
    w.bytes(extra.data(), extra.size());
    w.end_object(at);
}

// The video entry comes last so that its four-character code forms the last four bytes of the
// object, directly in front of the settings object; build_header() checks this. Changing any text
// here changes the object's size and so the header layout.
void codec_list(Writer& w, bool audio, bool video) {
    const size_t at = w.begin_object(kCodecListGuid);
    w.guid(kCodecListReserved);
    w.u32((audio ? 1 : 0) + (video ? 1 : 0));
    if (audio) {
        w.u16(2);
        // Name lengths count UTF-16 units with the terminating NUL: "Microsoft ADPCM" is 15
        // characters and gives 16.
        w.u16(16);
        w.wide("Microsoft ADPCM");
        w.u16(12);
        w.wide("8 kHz, Mono");
        w.u16(2);
        w.u16(2); // the format tag
    }
    if (video) {
        w.u16(1);
        w.u16(13);
        w.wide("MPEG-4 Video");
        w.u16(18);
        w.wide("Simple Profile L3");
        w.u16(4);
        w.fourcc("MP4S");
    }
    w.end_object(at);
}

// Measures the list by writing it to a scratch buffer, so the size stays right when the texts
// change.
size_t codec_list_size(bool audio, bool video) {
    Bytes b;
    Writer w{b};
    codec_list(w, audio, video);
    return b.size();
}

// The numbers at the fields are absolute file offsets. They hold because the object begins at 621
// and its 24-byte head ends at 645; 16 bytes of fields then lead to the offset table at 661.
void settings_object(Writer& w, const Options& o) {
    const size_t at = w.begin_object(kRecorderSettingsGuid);
    w.u32(1);                                                        // 645: settings record version
    w.u8(static_cast<unsigned>(o.audio_definition) & 0x0F);          // 649
    w.u8(static_cast<unsigned>(resolution_code(o.width, o.height))); // 650
    w.u8(0);                                                     // 651: audio/video synchronisation
    w.u8(static_cast<unsigned>(o.fps));                          // 652
    w.u8(static_cast<unsigned>(o.channels));                     // 653
    w.u16(static_cast<unsigned>(o.gop));                         // 654-655
    w.u8(o.audio ? 1 : 0);                                       // 656
    w.u8(o.stream_objects == StreamObjects::PerChannel ? 1 : 0); // 657
    w.u8(0);                                                     // 658
    w.u8(0);                                                     // 659: audio offsets present
    w.u8(0);                                                     // 660
    w.zeros(32000); // 661: audio offsets, 4-byte big-endian, 8000 entries
    w.end_object(at);
}

// Totals known only after the last packet. Left at zero they make the placeholder header, which
// has the same length as the final one because each of them has a fixed width.
struct HeaderValues {
    uint64_t file_size = 0, packets = 0, play_duration = 0, send_duration = 0;
    uint32_t max_bitrate = 0;
};

// Stops the recording as soon as an object does not begin where the fixed layout puts it, and
// names the place. Otherwise all later fields would move without notice.
void check_offset(const Bytes& b, uint64_t expected, const char* what) {
    if (b.size() != expected)
        throw std::logic_error(std::string("header layout broken at ") + what);
}

// Derives the file identifier from the seed alone with SplitMix64 steps. Both header passes and
// repeated runs with the same seed thus get the same GUID.
Guid file_id_for(uint64_t seed) {
    uint64_t x = seed + 0x51564E5251564E52ULL;
    auto next = [&x] {
        uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    };
    const uint64_t a = next(), b = next();
    Guid g{static_cast<uint32_t>(a),
           static_cast<uint16_t>(a >> 32),
           static_cast<uint16_t>(((a >> 48) & 0x0FFF) | 0x4000),
           {}};
    for (int i = 0; i < 8; ++i)
        g.d4[i] = static_cast<uint8_t>(b >> (8 * i));
    g.d4[0] = static_cast<uint8_t>((g.d4[0] & 0x3F) | 0x80);
    return g;
}

// The header object and the data object's fixed part.
Bytes build_header(const Options& o, const Bytes& audio_extra, const HeaderValues& v) {
    // The three branches below must each end at kSettingsObjectOffset, whichever streams exist;
    // padding objects fill the gaps.
    const bool video = o.channels > 0;
    Bytes b;
    Writer w{b};
    const size_t header = w.begin_object(kHeaderGuid);
    w.u32(0); // object count, below
    w.u8(1);
    w.u8(2);
    uint32_t objects = 0;

    // The same identifier goes into the file properties and the data object, which is how ASF ties
    // the two together.
    const Guid file_id = file_id_for(o.seed);
    const size_t fp = w.begin_object(kFilePropertiesGuid);
    w.guid(file_id);
    w.u64(v.file_size);
    w.u64(kCreationDate);
    w.u64(v.packets);
    w.u64(v.play_duration);
    w.u64(v.send_duration);
    w.u64(kPrerollMs);
    w.u32(2); // seekable
    // Smallest and largest packet size are equal: every packet has the same length, so the file
    // size follows from the packet count.
    w.u32(kPacketSize);
    w.u32(kPacketSize);
    w.u32(v.max_bitrate);
    w.end_object(fp);
    ++objects;

    const size_t ext = w.begin_object(kHeaderExtensionGuid);
    w.guid(kHeaderExtensionReserved);
    w.u16(6);
    w.u32(0);
    w.end_object(ext);
    ++objects;

    check_offset(b, kVideoSpoOffset, "video stream properties");
    if (video)
        video_stream_properties(w, o, 2);
    else
        padding_object(w, kVideoSpoSize);
    ++objects;

    check_offset(b, kAudioSpoOffset, "audio stream properties");
    if (o.audio) {
        audio_stream_properties(w, audio_extra);
        ++objects;
        check_offset(b, kCodecListOffset, "codec list");
        codec_list(w, true, video);
        ++objects;
        // Without the video entry the codec list is 74 bytes shorter, and padding makes up for it:
        // the list ends at 547, and 547 + 74 is 621.
        if (!video) {
            padding_object(w, kSettingsObjectOffset - b.size());
            ++objects;
        }
    } else {
        // Here the padding goes in front of the codec list, not behind it, so that the video entry
        // still ends at the settings object. With a list of 118 bytes the padding is 621 - 309 -
        // 118 = 194 bytes.
        padding_object(w, kSettingsObjectOffset - kAudioSpoOffset - codec_list_size(false, true));
        codec_list(w, false, true);
        objects += 2;
    }
    check_offset(b, kSettingsObjectOffset, "settings object");
    if (video && b[617] != 'M')
        throw std::logic_error("header layout broken at the video codec entry");
    settings_object(w, o);
    ++objects;
    check_offset(b, kSettingsObjectOffset + kSettingsObjectSize, "end of settings");

    // Channel c uses stream c + 1, since stream 1 is the audio. Channel 1 is already described at
    // its fixed place, and the others come behind the settings object, where they move none of the
    // checked offsets.
    if (o.stream_objects == StreamObjects::PerChannel)
        for (int c = 2; c <= o.channels; ++c) {
            video_stream_properties(w, o, c + 1);
            ++objects;
        }
    w.end_object(header);
    // The header object starts at byte 0, so its count field is at 24, right behind GUID and size.
    for (int i = 0; i < 4; ++i)
        b[24 + i] = static_cast<uint8_t>(objects >> (8 * i));

    const size_t data = w.begin_object(kDataGuid);
    w.guid(file_id);
    w.u64(v.packets);
    w.u16(0x0101);
    // end_object() would count only the 50 bytes present here. The packets are written separately,
    // so their total is added by calculation; in the first pass it is zero.
    w.put_u64(data + 16, kDataObjectHeaderSize + v.packets * kPacketSize);
    return b;
}

// Ignores the result of fclose(), so it serves only for cleaning up after an error. A finished
// file goes through Output::close(), which checks it.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Owns one output file and turns every failed operation into an exception that carries the path
// and the system's message.
class Output {
public:
    // Unbuffered, every write() here is one write of the system: what a recorder does
    // with each packet.
    explicit Output(const std::string& path, bool unbuffered = false)
        : path_(path), file_(std::fopen(path.c_str(), "wb")) {
        if (!file_)
            throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
        if (unbuffered) {
            std::setvbuf(file_.get(), nullptr, _IONBF, 0);
        } else {
            buffer_.resize(4 << 20);
            std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
        }
    }
    void write(const uint8_t* p, size_t n) {
        if (n && std::fwrite(p, 1, n, file_.get()) != n)
            fail();
    }
    void write(const Bytes& b) { write(b.data(), b.size()); }
    // Goes back to the start without truncating, so the next write replaces bytes in place and the
    // packets behind them stay.
    void rewind() {
        if (std::fflush(file_.get()) != 0 || fseeko(file_.get(), 0, SEEK_SET) != 0)
            fail();
    }
    // Buffered data may reach the disk only in fclose(), so a full disk can show up here first.
    // The pointer is released beforehand so that the file is not closed twice; nothing may be
    // written afterwards.
    void close() {
        FILE* f = file_.release();
        if (std::fclose(f) != 0)
            fail();
    }

private:
    [[noreturn]] void fail() {
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    }
    std::string path_;
    FilePtr file_;
    std::vector<char> buffer_;
};

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// One video frame or one group of audio blocks on its way into packets. `data` is borrowed and
// must stay valid until Packetizer::place() returns.
struct MediaObject {
    uint8_t stream = 0;
    bool key = false;
    // Counts separately in each stream and wraps from 255 to 0.
    uint8_t number = 0;
    uint32_t pts = 0; // milliseconds, preroll included
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Which media objects a reader of these recordings collects: it skips a channel's
// frames before its first key frame, and the audio until channel
// (audio channel definition + 1) has had its first key frame.
class ReaderModel {
public:
    ReaderModel(int audio_definition) : audio_channel_(audio_definition + 1) {}
    // Called for the first piece of every object, in file order.
    bool takes(const MediaObject& m) {
        if (m.stream == 1)
            return audio_channel_ <= 4 && key_seen_[audio_channel_];
        const int channel = m.stream - 1;
        if (!key_seen_[channel] && m.key)
            key_seen_[channel] = true;
        return key_seen_[channel];
    }

private:
    int audio_channel_;
    // Indexed by channel number 1 to 4; element 0 stays unused.
    std::array<bool, 5> key_seen_{};
};

// Packs media objects into the recorder's data packets: payloads follow each other in a
// multiple-payload packet (11-byte packet header, 17-byte payload headers); an object
// that does not fit is split, its first piece filling the packet; the middle pieces get
// packets of their own; the last piece opens the next multiple-payload packet. A packet
// that ends with one payload is written in the single-payload form (10-byte packet
// header, 15-byte payload header).
class Packetizer {
public:
    Packetizer(Output& out, const Options& o, RecordingSummary& summary)
        : out_(out), zeroed_(o.zeroed_continuation), reader_(o.audio_definition),
          summary_(summary) {}

    // Objects must arrive in order of presentation time, because a packet's duration is the last
    // time minus the first in unsigned arithmetic. The last packet may remain open until a final
    // flush().
    void place(const MediaObject& m) {
        const bool taken = reader_.takes(m);
        const uint32_t room = kPacketSize - kMultiHeader - used_;
        if (kMultiPayloadHeader + m.size <= room) {
            append(m, 0, m.size, false);
            // A packet that is exactly full or has reached the payload limit is written at once,
            // so append() always finds a payload number free.
            if (kMultiPayloadHeader + m.size == room || count_ == kMaxPayloads)
                flush();
            return;
        }
        uint32_t offset = 0;
        // With 17 bytes or fewer left, a piece could carry no data. The object then starts whole
        // in the next packet, with offset 0, and does not count as a continuation.
        if (room > kMultiPayloadHeader) {
            offset = room - kMultiPayloadHeader;
            append(m, 0, offset, false);
        }
        flush();
        const uint32_t fresh = kPacketSize - kMultiHeader - kMultiPayloadHeader;
        const uint32_t single = kPacketSize - kSingleHeader - kSinglePayloadHeader;
        // A single-payload packet takes 3 bytes more than an empty multiple-payload one. A rest of
        // one to three bytes above `fresh` therefore fits into one packet completely and leaves
        // nothing for the append below.
        while (m.size - offset > fresh) {
            const uint32_t n = std::min(single, m.size - offset);
            write_single(m, offset, m.data + offset, n);
            offset += n;
        }
        // The open packet is empty at this point, so a continuation is always its first payload.
        // That is why flush() looks for continuations only there.
        if (offset < m.size)
            append(m, offset, m.size - offset, offset > 0 && taken);
    }

    void flush() {
        if (count_ == 0)
            return;
        if (count_ == 1) {
            // One payload: the single-payload form, without Payload Flags and length.
            const uint8_t* h = packet_.data() + kMultiHeader;
            // The object itself may be gone by now, so its fields are read back from the payload
            // header that append() wrote. In this form a continuation keeps its true header even
            // when `zeroed_` is set.
            MediaObject m;
            m.stream = h[0] & 0x7F;
            m.key = (h[0] & 0x80) != 0;
            m.number = h[1];
            m.size = get32(h + 7);
            m.pts = get32(h + 11);
            const uint32_t offset = get32(h + 2);
            const uint32_t length = h[15] | (h[16] << 8);
            if (first_continues_)
                ++summary_.faithful_continuations;
            write_single(m, offset, h + kMultiPayloadHeader, length);
            reset();
            return;
        }
        uint8_t* p = packet_.data();
        // The bytes behind the last payload are already zero, since reset() clears the whole
        // buffer.
        const uint32_t padding = kPacketSize - kMultiHeader - used_;
        p[0] = 0x11; // multiple payloads, 16-bit padding length
        p[1] = 0x5D; // 1-byte replicated length and object number, 4-byte offset
        put16(p + 2, padding);
        // Send times do not include the preroll, presentation times do; hence each pts must be at
        // least kPrerollMs.
        put32(p + 4, first_pts_ - kPrerollMs);
        // The duration field has 16 bits, so a longer span is cut to 65535 ms.
        put16(p + 8, std::min<uint32_t>(last_pts_ - first_pts_, 0xFFFF));
        p[10] = static_cast<uint8_t>(0x80 | count_);
        if (first_continues_) {
            if (zeroed_ && first_taken_) {
                // Blanks the first payload header except for byte 6, the replicated data length,
                // and the payload length at 15 and 16. With those two left, a reader can still
                // step to the next payload. Only objects that ReaderModel takes are treated this
                // way.
                uint8_t* h = p + kMultiHeader;
                std::memset(h, 0, 6);     // stream, object number, offset
                std::memset(h + 7, 0, 8); // object size, presentation time
                ++summary_.zeroed_continuations;
            } else {
                ++summary_.faithful_continuations;
            }
        }
        note_times(first_pts_, last_pts_);
        out_.write(p, kPacketSize);
        summary_.payloads += count_;
        ++summary_.packets;
        reset();
    }

    uint64_t send_end() const { return send_end_; }

private:
    static uint32_t get32(const uint8_t* p) {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }

    // Does no check of its own: the caller makes sure that header and data fit.
    // `taken_continuation` matters only for the first payload of a packet.
    void append(const MediaObject& m, uint32_t offset, uint32_t length, bool taken_continuation) {
        uint8_t* h = packet_.data() + kMultiHeader + used_;
        h[0] = static_cast<uint8_t>(m.stream | (m.key ? 0x80 : 0));
        h[1] = m.number;
        put32(h + 2, offset);
        h[6] = 8;
        put32(h + 7, m.size);
        put32(h + 11, m.pts);
        put16(h + 15, length);
        std::memcpy(h + kMultiPayloadHeader, m.data + offset, length);
        if (count_ == 0) {
            first_pts_ = m.pts;
            first_continues_ = offset > 0;
            first_taken_ = taken_continuation;
        }
        last_pts_ = m.pts;
        used_ += kMultiPayloadHeader + length;
        ++count_;
    }

    // Writes one packet holding `length` bytes at `piece`, the part of `m` from `offset`.
    void write_single(const MediaObject& m, uint32_t offset, const uint8_t* piece,
                      uint32_t length) {
        // The whole packet in one buffer, so that it leaves in one write.
        uint8_t* h = single_.data();
        // The buffer is used again for each packet, so the tail must be cleared or it would show
        // bytes of an earlier, longer payload.
        std::memset(h + kSingleHeader + kSinglePayloadHeader + length, 0,
                    kPacketSize - kSingleHeader - kSinglePayloadHeader - length);
        h[0] = 0x10; // one payload, 16-bit padding length
        h[1] = 0x5D;
        put16(h + 2, kPacketSize - kSingleHeader - kSinglePayloadHeader - length);
        put32(h + 4, m.pts - kPrerollMs);
        put16(h + 8, 0);
        uint8_t* q = h + kSingleHeader;
        q[0] = static_cast<uint8_t>(m.stream | (m.key ? 0x80 : 0));
        q[1] = m.number;
        put32(q + 2, offset);
        q[6] = 8;
        put32(q + 7, m.size);
        put32(q + 11, m.pts);
        std::memmove(q + kSinglePayloadHeader, piece, length);
        out_.write(h, kPacketSize);
        ++summary_.payloads;
        note_times(m.pts, m.pts);
        ++summary_.packets;
    }

    // Keeps the latest end of any packet, in milliseconds without preroll, with the same 16-bit
    // limit as the duration field. It becomes the send duration in the header.
    void note_times(uint32_t first, uint32_t last) {
        send_end_ = std::max<uint64_t>(send_end_, (first - kPrerollMs) +
                                                      std::min<uint32_t>(last - first, 0xFFFF));
    }

    void reset() {
        std::memset(packet_.data(), 0, packet_.size());
        used_ = 0;
        count_ = 0;
        first_continues_ = first_taken_ = false;
    }

    Output& out_;
    bool zeroed_;
    ReaderModel reader_;
    RecordingSummary& summary_;
    std::array<uint8_t, kPacketSize> packet_{};
    std::array<uint8_t, kPacketSize> single_{};
    uint32_t used_ = 0, count_ = 0;
    uint32_t first_pts_ = 0, last_pts_ = 0;
    bool first_continues_ = false, first_taken_ = false;
    uint64_t send_end_ = 0;
};

// Returns after how many frames the encoded pictures repeat, or 0 for no repetition.
int64_t cycle_frames_for(const Options& o, double reuse_after, int64_t total_frames) {
    if (reuse_after <= 0 || o.channels == 0)
        return 0;
    // Whole GOPs, so the cycle begins with a key frame, and whole seconds, so the times
    // inside the repeated frames stay in step.
    const int64_t unit = std::lcm<int64_t>(o.gop, o.fps);
    const auto wanted = static_cast<int64_t>(std::ceil(reuse_after * o.fps));
    // Rounds up to a multiple of the unit, and to at least one. With a GOP of 12 at 5 frames per
    // second the unit is 60; 10 seconds want 50 frames and get 60, 13 seconds want 65 and get 120.
    const int64_t cycle = std::max<int64_t>(1, (wanted + unit - 1) / unit) * unit;
    int latest_start = 0;
    for (int c = 1; c <= o.channels; ++c)
        latest_start = std::max(latest_start, first_key_frame(o, c));
    // A cycle counts only if the channel with the latest first key frame still has frames left to
    // repeat after it.
    return latest_start + cycle < total_frames ? cycle : 0;
}

void write_all(const Options& o, RecordingSummary& summary) {
    // Even a very short recording gets one frame per channel.
    const int64_t frames = std::max<int64_t>(1, std::llround(o.seconds * o.fps));
    const int64_t audio_objects =
        o.audio ? static_cast<int64_t>(std::ceil(o.seconds * 1000 / 250 - 1e-9)) : 0;
    const double reuse_after = o.reuse_after ? *o.reuse_after : (o.seconds > 60 ? 10.0 : 0.0);
    const int64_t cycle_frames = cycle_frames_for(o, reuse_after, frames);
    int64_t cycle_blocks = 0;
    if (cycle_frames > 0)
        cycle_blocks = cycle_frames / o.fps * (kAudioSampleRate / kAudioSamplesPerBlock);
    else if (reuse_after > 0 && o.channels == 0)
        cycle_blocks = static_cast<int64_t>(std::ceil(reuse_after)) * 16;
    summary = {};
    summary.frames_per_channel = o.channels > 0 ? frames : 0;
    summary.audio_objects = audio_objects;
    summary.audio_blocks = audio_objects * kBlocksPerAudioObject;
    summary.reuse_cycle_frames = cycle_frames;

    std::vector<std::unique_ptr<VideoChannel>> channels;
    for (int c = 1; c <= o.channels; ++c)
        channels.push_back(std::make_unique<VideoChannel>(o, c, cycle_frames));
    AudioTrack audio(cycle_blocks);

    std::vector<std::unique_ptr<Output>> elementary;
    std::unique_ptr<Output> elementary_audio;
    const auto vol = recorder_vol(o.width, o.height);
    if (!o.elementary_dir.empty()) {
        std::filesystem::create_directories(o.elementary_dir);
        for (int c = 1; c <= o.channels; ++c) {
            elementary.push_back(std::make_unique<Output>(o.elementary_dir + "/channel" +
                                                          std::to_string(c) + ".m4v"));
            // With the VOL in the stream the first frame already carries it.
            if (!(o.vol_in_stream && first_key_frame(o, c) == 0))
                elementary.back()->write(vol.data(), vol.size());
        }
        if (o.audio)
            elementary_audio = std::make_unique<Output>(o.elementary_dir + "/audio.adpcm");
    }

    Output out(o.output, o.packet_writes);
    const HeaderValues placeholder;
    const Bytes first_header = build_header(o, audio.format_extra(), placeholder);
    out.write(first_header);
    // Length of the header object alone; the data object's fixed part is in the same buffer but
    // not counted.
    summary.header_size = first_header.size() - kDataObjectHeaderSize;

    Packetizer packets(out, o, summary);
    std::vector<int64_t> next_frame(static_cast<size_t>(o.channels), 0);
    int64_t next_audio = 0;
    // Indexed by stream number: 1 is audio, 2 to 5 are the channels.
    std::array<uint8_t, 6> numbers{};
    Bytes object;
    auto video_pts = [&](int64_t i) {
        // Calculated from the frame number each time, so rounding does not add up: at 30 frames
        // per second the times are 0, 33, 66 and 100 ms.
        return kPrerollMs + static_cast<uint32_t>(i * 1000 / o.fps);
    };
    auto audio_pts = [&](int64_t n) { return kPrerollMs + static_cast<uint32_t>(n * 250); };
    for (;;) {
        // The next object in time; at equal times the audio first, then by channel.
        int pick = -1;
        uint32_t best = 0;
        if (next_audio < audio_objects) {
            pick = 0;
            best = audio_pts(next_audio);
        }
        for (int c = 0; c < o.channels; ++c) {
            if (next_frame[c] >= frames)
                continue;
            const uint32_t t = video_pts(next_frame[c]);
            // The strict comparison settles ties: audio was picked first, then the lower channel,
            // and an equal time does not replace them.
            if (pick < 0 || t < best) {
                pick = c + 1;
                best = t;
            }
        }
        if (pick < 0)
            break;
        MediaObject m;
        m.pts = best;
        // The buffer is shared by all objects. This is possible because place() has copied or
        // written every byte of the previous one before it returned.
        object.clear();
        if (pick == 0) {
            m.stream = 1;
            // Only the very first audio object has these leading bytes. Neither they nor the two
            // marker bytes before each block go into the elementary audio file.
            if (next_audio == 0) {
                static const uint8_t kLead[kLeadingAudioBytes] = {0x00, 0x01, 0x00, 0x00};
                object.insert(object.end(), kLead, kLead + kLeadingAudioBytes);
            }
            for (int k = 0; k < kBlocksPerAudioObject; ++k) {
                const Bytes& block = audio.block(next_audio * kBlocksPerAudioObject + k);
                object.push_back(0xE1);
                object.push_back(0x1E);
                object.insert(object.end(), block.begin(), block.end());
                if (elementary_audio)
                    elementary_audio->write(block);
            }
            ++next_audio;
        } else {
            const int64_t i = next_frame[pick - 1]++;
            const EncodedFrame& f = channels[pick - 1]->frame(i);
            m.stream = static_cast<uint8_t>(pick + 1);
            m.key = f.key;
            // The VOL goes in once per channel, in front of its first key frame, and reaches the
            // elementary file too because that gets the same bytes.
            if (o.vol_in_stream && i == first_key_frame(o, pick))
                object.insert(object.end(), vol.begin(), vol.end());
            object.insert(object.end(), f.data.begin(), f.data.end());
            if (!elementary.empty())
                elementary[pick - 1]->write(object);
        }
        m.number = numbers[m.stream]++;
        m.data = object.data();
        m.size = static_cast<uint32_t>(object.size());
        packets.place(m);
    }
    // Without this the payloads still waiting in the open packet would be lost, and the totals
    // below would be too small.
    packets.flush();

    HeaderValues v;
    v.packets = summary.packets;
    v.file_size = first_header.size() + summary.packets * kPacketSize;
    const uint64_t content_ms = static_cast<uint64_t>(std::llround(o.seconds * 1000));
    // ASF counts durations in units of 100 ns, 10000 to the millisecond. The play duration
    // includes the preroll, the send duration does not.
    v.play_duration = (content_ms + kPrerollMs) * 10000;
    v.send_duration = packets.send_end() * 10000;
    v.max_bitrate = static_cast<uint32_t>(
        std::min<double>(0xFFFFFFFF, std::ceil(static_cast<double>(v.file_size) * 8 / o.seconds)));
    summary.file_size = v.file_size;
    out.rewind();
    // Same options and audio data as in the first pass, so the header has the same length and
    // covers the placeholder exactly.
    out.write(build_header(o, audio.format_extra(), v));
    out.close();
    // Closed explicitly so that a late write error is reported as an exception.
    for (auto& e : elementary)
        e->close();
    if (elementary_audio)
        elementary_audio->close();
}

} // namespace

// Turns every standard exception into a message and false. When validation fails, neither the
// output file nor the summary has been touched; after a later failure the summary may hold partial
// counts.
bool write_recording(const Options& options, RecordingSummary& summary, std::string& error) {
    if (!validate(options, error))
        return false;
    try {
        write_all(options, summary);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        // The overload with an error code does not throw, so a failed removal cannot hide the
        // first error. Only the recording is removed; elementary files stay.
        std::error_code ignored;
        std::filesystem::remove(options.output, ignored);
        return false;
    }
}

} // namespace qvr_synth
