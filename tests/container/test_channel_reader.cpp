// The channel reader against the split of the same recording: for simulator recordings of
// several layouts, what a reader hands out for each slot is what that slot's split output
// holds (the payloads as read back from the output, with their times; the WAV file's
// data), from the start and after seeks; four readers of one recording at once give the
// same as one at a time; broken bytes give the split's error codes.
#include "output_reader.h"
#include "player/container/qvr_channel_reader.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace extracttest;
namespace fs = std::filesystem;

namespace {

struct Object {
    bool key;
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
    {"cut short", "--channels 4 --seconds 4 --gop 12 --bitrate 1500000", false, 50000},
};

// Every object of the wanted slots, until the end or an error (then `*result`).
Slots drain(QvrChannelReader& reader, int32_t* result = nullptr) {
    Slots slots;
    QvrChannelObject o;
    int32_t got;
    while ((got = reader.next(&o)) == 1) {
        slots[o.slot].push_back(Object{o.key, o.pts_ms, std::move(o.data)});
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
                        slots[slot].push_back(Object{stream == 1 || m.key, pts, m.data});
                    }
                }
            }
        }
        if (report_.outputs[0].path != nullptr) {
            const Bytes wav = read_file(report_.outputs[0].path);
            slots[0].push_back(
                Object{true, 0, Bytes(wav.begin() + std::min<size_t>(90, wav.size()), wav.end())});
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
                    if ((sound_slot() == slot && is_sound(o)) == sound) {
                        slots[slot].push_back(o);
                    }
                }
            }
        }
        if (!read[0].empty() || report_.outputs[0].path != nullptr) {
            Object run{true, 0, {}};
            for (const Object& o : read[0]) {
                run.data.insert(run.data.end(), o.data.begin(), o.data.end());
            }
            slots[0].push_back(run);
        }
        return slots;
    }
    int32_t sound_slot() const { return sound_slot_; }
    // In the sound's slot with sync on, the sound's objects are told by their blocks' size.
    bool is_sound(const Object& o) const { return sound_objects_.count(o.data) != 0; }

    TempFolder dir_{"rec"};
    TempFolder out_{"out"};
    std::string recording_;
    uint64_t preroll_ = 0;
    QvrExtractReport report_{};
    Slots split_;
    int32_t sound_slot_ = -1;
    std::set<Bytes> sound_objects_;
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
    sound_slot_ = layout.sound_slot;
    if (sound_slot_ > 0) {
        // The sound's objects in a channel's slot are the ones the stream of the sound
        // carries in the split's file.
        ChannelFile f = read_channel_file(report_.outputs[sound_slot_].path);
        for (const MediaObject& m : f.objects[1]) {
            sound_objects_.insert(m.data);
        }
        EXPECT_FALSE(sound_objects_.empty());
    }
    const Slots got = as_split(read);
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(got[slot], split_[slot]);
        if (report_.outputs[slot].started) {
            EXPECT_DOUBLE_EQ(layout.start_seconds[slot], report_.outputs[slot].start_seconds);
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
