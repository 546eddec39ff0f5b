// The channel reader against the split of the same recording: for simulator recordings of
// several layouts, what a reader hands out for each slot is what that slot's split output
// holds (the payloads as read back from the output, with their times; the WAV file's
// data), from the start and after seeks; four readers of one recording at once give the
// same as one at a time; broken bytes give the split's error codes.
#include "output_reader.h"
#include "player/container/qvr_channel_reader.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace extracttest;
namespace fs = std::filesystem;

namespace {

struct Object {
    bool key;
    bool sound;
    uint32_t pts;
    Bytes data;
    bool operator==(const Object&) const = default;
};
using Slots = std::array<std::vector<Object>, QVR_SLOT_COUNT>;

void PrintTo(const Object& o, std::ostream* os) {
    *os << (o.key ? "key " : "") << o.pts << " ms, " << o.data.size() << " bytes";
}

struct Case {
    const char* name;
    const char* synth; // qvr-synth options
    bool sync;
    uint64_t cut = 0; // bytes cut off the end of the recording
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case kCases[] = {
    {"four channels and sound", "--channels 4 --seconds 4 --gop 12", false},
    {"channels starting at different key frames",
     "--channels 4 --seconds 4 --gop 12 --start-frames 0,5,13,30", false},
    {"sync on, the sound with channel 2",
     "--channels 4 --seconds 4 --gop 12 --start-frames 3,0,7,0 --audio-definition 1", true},
    {"sync on, the sound in no channel", "--channels 2 --seconds 3 --audio-definition 4", true},
    {"no sound, objects spanning packets, VOL in the stream",
     "--channels 2 --seconds 3 --no-audio --width 640 --height 480 --bitrate 4000000 "
     "--vol-in-stream",
     false},
    {"zeroed continuations, one stream object per channel",
     "--channels 3 --seconds 3 --bitrate 3000000 --zeroed-continuation --stream-objects "
     "per-channel --mid-gop 4",
     false},
    {"a channel and the sound beginning past the start scan's bound",
     "--channels 4 --seconds 24 --start-frames 0,0,0,400 --audio-definition 3", false},
    {"a channel that never has a key frame, the sound waiting for it",
     "--channels 4 --seconds 6 --start-frames 0,0,0,599 --audio-definition 3", false},
    {"cut short", "--channels 4 --seconds 4 --gop 12 --bitrate 1500000", false, 50000},
};

// Every object of the wanted slots, until the end or an error (then `*result`).
Slots drain(QvrChannelReader& reader, int32_t* result = nullptr) {
    Slots slots;
    QvrChannelObject o;
    int32_t got;
    while ((got = reader.next(&o)) == 1) {
        slots[o.slot].push_back(Object{o.key, o.sound, o.pts_ms, std::move(o.data)});
    }
    if (result != nullptr) {
        *result = got;
    }
    EXPECT_TRUE(result != nullptr || got == 0) << "next gave " << got;
    return slots;
}

class ChannelReader : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Case& c = GetParam();
        recording_ = dir_.path + "/Cam.qvr";
        const Command made =
            run(std::string(QVR_SYNTH) + " --output '" + recording_ + "' " + c.synth);
        ASSERT_EQ(made.status, 0) << made.output;
        if (c.cut != 0) {
            fs::resize_file(recording_, fs::file_size(recording_) - c.cut);
        }
        QvrFile* opened = nullptr;
        ASSERT_EQ(qvr_open_recording(recording_.c_str(), &opened), 1);
        preroll_ = opened->preroll;
        QvrExtractOptions options;
        options.sync = c.sync ? QVR_SYNC_ON : QVR_SYNC_OFF;
        options.report = &report_;
        ASSERT_EQ(qvr_extract_channels(opened, out_.path.c_str(), &options), 1);
        qvr_file_close(opened);
        split_ = read_split();
        auto reader = open();
        ASSERT_TRUE(reader);
        sound_slot_ = reader->layout().sound_slot;
        reference_ = tracks(drain(*reader));
    }
    void TearDown() override { qvr_free_report(&report_); }

    std::unique_ptr<QvrChannelReader> open() {
        std::unique_ptr<QvrChannelReader> reader;
        EXPECT_EQ(QvrChannelReader::open(recording_.c_str(), sync(), &reader), 1);
        return reader;
    }
    int32_t sync() const { return GetParam().sync ? QVR_SYNC_ON : QVR_SYNC_OFF; }

    // The split's outputs as objects: a channel file's payloads reassembled (the sound
    // inside it too), the WAV file's data as one run.
    Slots read_split() const {
        Slots slots;
        for (int32_t slot = 1; slot < QVR_SLOT_COUNT; ++slot) {
            if (report_.outputs[slot].finished == 0) {
                continue; // no packets: a channel the recording lacks
            }
            ChannelFile f = read_channel_file(report_.outputs[slot].path);
            EXPECT_EQ(f.error, "") << report_.outputs[slot].path;
            // Each stream in its order: the pictures, then the sound the file carries.
            for (bool sound : {false, true}) {
                for (const auto& [stream, objects] : f.objects) {
                    if ((stream == 1) != sound) {
                        continue;
                    }
                    for (const MediaObject& m : objects) {
                        const uint32_t pts =
                            m.time > preroll_ ? m.time - static_cast<uint32_t>(preroll_) : 0;
                        slots[slot].push_back(
                            Object{stream == 1 || m.key, stream == 1, pts, m.data});
                    }
                }
            }
        }
        if (report_.outputs[0].path != nullptr) {
            const Bytes wav = read_file(report_.outputs[0].path);
            slots[0].push_back(Object{
                true, true, 0, Bytes(wav.begin() + std::min<size_t>(90, wav.size()), wav.end())});
        }
        return slots;
    }

    // A reader's objects in the split's form: per slot, pictures then the sound (as the
    // split's outputs are read back), the WAV slot's sound as one run.
    Slots as_split(const Slots& read) const {
        Slots slots;
        for (int32_t slot = 1; slot < QVR_SLOT_COUNT; ++slot) {
            for (bool sound : {false, true}) {
                for (const Object& o : read[slot]) {
                    if (o.sound == sound) {
                        slots[slot].push_back(o);
                    }
                }
            }
        }
        if (!read[0].empty() || report_.outputs[0].path != nullptr) {
            Object run{true, true, 0, {}};
            for (const Object& o : read[0]) {
                run.data.insert(run.data.end(), o.data.begin(), o.data.end());
            }
            slots[0].push_back(run);
        }
        return slots;
    }
    // A reader's objects by track: the pictures of each channel (1-4), the sound (0).
    using Tracks = std::array<std::vector<Object>, QVR_SLOT_COUNT>;
    Tracks tracks(const Slots& read) const {
        Tracks t;
        for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
            for (const Object& o : read[slot]) {
                t[o.sound ? 0 : slot].push_back(o);
            }
        }
        return t;
    }
    // What a seek to `t` must give of the objects from the start: each track from its
    // latest start at or before `t` (a key frame for the pictures, any object for the
    // sound), or from its first object when it has none; nothing past the recording's end.
    Tracks after_seek(uint32_t t, uint32_t wanted_tracks) const {
        uint32_t last = 0;
        for (const auto& track : reference_) {
            for (const Object& o : track) {
                last = std::max(last, o.pts);
            }
        }
        Tracks expected;
        for (int32_t track = 0; track < QVR_SLOT_COUNT; ++track) {
            const auto& all = reference_[track];
            if ((wanted_tracks & (1u << track)) == 0 || t > last) {
                continue;
            }
            size_t from = 0;
            for (size_t i = 0; i < all.size(); ++i) {
                if (all[i].key && all[i].pts <= t) {
                    from = i;
                }
            }
            expected[track].assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
        }
        return expected;
    }

    TempFolder dir_{"rec"};
    TempFolder out_{"out"};
    std::string recording_;
    uint64_t preroll_ = 0;
    QvrExtractReport report_{};
    Slots split_;
    Tracks reference_; // a reader's objects from the start, checked against the split
    int32_t sound_slot_ = -1;
};

TEST_P(ChannelReader, HandsOutWhatTheSplitWrites) {
    auto reader = open();
    ASSERT_TRUE(reader);
    const QvrChannelLayout& layout = reader->layout();
    EXPECT_EQ(layout.shift_ms, report_.shift_ms);
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(layout.present[slot], report_.outputs[slot].path != nullptr);
    }
    const Slots read = drain(*reader);
    const Slots got = as_split(read);
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(got[slot], split_[slot]);
        if (report_.outputs[slot].started) {
            EXPECT_DOUBLE_EQ(layout.start_seconds[slot], report_.outputs[slot].start_seconds);
        }
    }
}

// Targets: the start, inside the first seconds, between two key frames, at a key frame,
// the end, past it.
std::vector<uint32_t> targets(const std::vector<Object>& pictures) {
    std::vector<uint32_t> t = {0, 1000, 2345};
    if (pictures.size() > 30) {
        t.push_back(pictures[30].pts);
        t.push_back(pictures.back().pts);
    }
    t.push_back(100000000);
    return t;
}

TEST_P(ChannelReader, SeeksStartEachTrackAtItsLatestStartAtOrBeforeTheTarget) {
    auto reader = open();
    ASSERT_TRUE(reader);
    for (const uint32_t t : targets(reference_[1])) {
        SCOPED_TRACE("seek to " + std::to_string(t) + " ms");
        ASSERT_EQ(reader->seek(t), 0);
        const Tracks got = tracks(drain(*reader));
        const Tracks expected = after_seek(t, 0x1F);
        for (int32_t track = 0; track < QVR_SLOT_COUNT; ++track) {
            SCOPED_TRACE("track " + std::to_string(track));
            EXPECT_EQ(got[track], expected[track]);
            if (track > 0 && !got[track].empty()) {
                EXPECT_TRUE(got[track][0].key);
            }
        }
    }
}

// One reader per slot, read a little of each in turn, give the same as one reader at a
// time, from the start and after each seeks somewhere else.
TEST_P(ChannelReader, SeveralReadersAtOnceGiveWhatOneGivesAlone) {
    std::vector<std::unique_ptr<QvrChannelReader>> readers;
    std::vector<int32_t> slots;
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (report_.outputs[slot].path != nullptr) {
            readers.push_back(open());
            ASSERT_TRUE(readers.back());
            readers.back()->want(1u << slot);
            slots.push_back(slot);
        }
    }
    const uint32_t seeks[] = {1500, 0, 2600, 700, 3100};
    for (bool seeking : {false, true}) {
        SCOPED_TRACE(seeking ? "after seeks" : "from the start");
        std::vector<Slots> got(readers.size());
        std::vector<bool> done(readers.size(), false);
        if (seeking) {
            for (size_t r = 0; r < readers.size(); ++r) {
                ASSERT_EQ(readers[r]->seek(seeks[r]), 0);
            }
        }
        for (size_t finished = 0; finished < readers.size();) {
            for (size_t r = 0; r < readers.size(); ++r) {
                QvrChannelObject o;
                for (int n = 0; n < 3 && !done[r]; ++n) {
                    const int32_t result = readers[r]->next(&o);
                    ASSERT_GE(result, 0);
                    if (result == 0) {
                        done[r] = true;
                        ++finished;
                    } else {
                        EXPECT_EQ(o.slot, slots[r]);
                        got[r][o.slot].push_back(
                            Object{o.key, o.sound, o.pts_ms, std::move(o.data)});
                    }
                }
            }
        }
        for (size_t r = 0; r < readers.size(); ++r) {
            SCOPED_TRACE("slot " + std::to_string(slots[r]));
            const int32_t slot = slots[r];
            uint32_t wanted = slot == 0 ? 1u : 1u << slot;
            if (slot == sound_slot_) {
                wanted |= 1u;
            }
            const Tracks expected = seeking ? after_seek(seeks[r], wanted) : reference_;
            const Tracks mine = tracks(got[r]);
            for (int32_t track = 0; track < QVR_SLOT_COUNT; ++track) {
                if ((wanted & (1u << track)) != 0) {
                    EXPECT_EQ(mine[track], expected[track]) << "track " << track;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChannelReader, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

} // namespace

namespace {

// Broken bytes: the reader meets the split's error where the split meets it, after the
// same objects, and a broken header gives at open what opening or the split gives.
TEST(ChannelReaderErrors, GiveTheSplitsCodes) {
    struct Break {
        const char* name;
        uint64_t at; // from the data packets' start; UINT64_MAX: the file's size
        std::vector<uint8_t> bytes;
        uint64_t size = 0; // cut the file to this size when not 0
    };
    constexpr uint64_t kPreroll = 110; // the file properties' preroll field
    const Break breaks[] = {
        {"a payload of stream 9 in packet 12", 12, {0x09}},
        {"an error correction length of 3 in packet 20", 20 * 32768, {0x83}},
        {"a preroll beyond 32-bit milliseconds", UINT64_MAX, {0, 0, 0, 0, 2, 0, 0, 0}},
        {"the header cut", 0, {}, 300},
    };
    TempFolder dir{"errors"};
    const std::string path = dir.path + "/Cam.qvr";
    for (const Break& b : breaks) {
        SCOPED_TRACE(b.name);
        const Command made = run(std::string(QVR_SYNTH) + " --output '" + path +
                                 "' --channels 4 --seconds 4 --gop 12");
        ASSERT_EQ(made.status, 0) << made.output;
        {
            QvrFile* file = nullptr;
            ASSERT_EQ(qvr_open_recording(path.c_str(), &file), 1);
            uint64_t packets = file->data->packets_position;
            if (b.at < 100) {
                // The last payload's stream number byte in packet `at`.
                QvrPacket* packet = qvr_packet_create(file, 1);
                for (uint64_t i = 0; i <= b.at; ++i) {
                    ASSERT_GT(qvr_get_packet(file, packet, nullptr), 0);
                }
                const QvrPayload& last = packet->payloads[packet->payload_count - 1];
                packets += b.at * 32768 + static_cast<uint64_t>(last.header - packet->data) - b.at;
                qvr_packet_free(packet);
            }
            qvr_file_close(file);
            std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(static_cast<std::streamoff>(b.at == UINT64_MAX ? kPreroll : packets + b.at));
            out.write(reinterpret_cast<const char*>(b.bytes.data()),
                      static_cast<std::streamsize>(b.bytes.size()));
        }
        if (b.size != 0) {
            fs::resize_file(path, b.size);
        }
        // The split's code: from opening, or from splitting.
        QvrFile* file = nullptr;
        int32_t split = qvr_open_recording(path.c_str(), &file);
        TempFolder out{"out"};
        if (split == 1) {
            QvrExtractOptions options;
            options.sync = QVR_SYNC_OFF;
            split = qvr_extract_channels(file, out.path.c_str(), &options);
        }
        qvr_file_close(file);
        ASSERT_LT(split, 0);

        std::unique_ptr<QvrChannelReader> reader;
        const int32_t opened = QvrChannelReader::open(path.c_str(), QVR_SYNC_OFF, &reader);
        if (opened != 1) {
            EXPECT_EQ(opened, split);
            EXPECT_FALSE(reader);
            continue;
        }
        int32_t result = 0;
        const Slots got = drain(*reader, &result);
        EXPECT_EQ(result, split);
        EXPECT_FALSE(got[1].empty()) << "the objects in front of the break are handed out";
        QvrChannelObject o;
        EXPECT_EQ(reader->next(&o), split) << "and the error stays";
    }
}

} // namespace
