// The check walk of a recording against the split of the same file: it finds what the
// split finds (nothing, or the same container error), on its own thread, and tells it on
// the GUI thread; the sound graph and the channels read on meanwhile. A damaged packet
// ends the channels there, as the recording's end would.
#include "player/engine/recording_check.h"

#include "engine_environment.h"
#include "engine_support.h"
#include "platform/ui/application.h"
#include "player/container/qvr_errors.h"
#include "player/engine/channel_packet_reader.h"

#include "command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace engine_test;

namespace {

constexpr size_t kPacket = 32768;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint64_t FirstPacket(const std::string& b) {
    uint64_t header = 0;
    std::memcpy(&header, b.data() + 16, 8);
    return header + 50;
}

// The code the split stops with, as quenlo-split names it; 0 when it splits.
int32_t SplitResult(const fs::path& recording) {
    const fs::path folder = ScratchFolder() / "check-split";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto run =
        test_support::RunCommand(test_support::ShellQuoted(QUENLO_SPLIT) + " --no-sync " +
                                 test_support::ShellQuoted(recording.string()) + " " +
                                 test_support::ShellQuoted(folder.string()) + " 2>&1 >/dev/null");
    fs::remove_all(folder);
    if (run.status == 0) {
        return 0;
    }
    std::smatch code;
    if (std::regex_search(run.output, code, std::regex(R"(\((-\d+)\))"))) {
        return std::stoi(code[1]);
    }
    return 1;
}

// A recording of 40 packets or so, damaged in one of its later packets.
struct Damage {
    const char* name;
    std::function<void(std::string&, uint64_t packet)> apply;
};

const Damage kDamages[] = {
    {"none", [](std::string&, uint64_t) {}},
    {"a packet garbled", [](std::string& b, uint64_t at) { std::memset(&b[at], 0xFF, kPacket); }},
    {"length type flags all set", [](std::string& b, uint64_t at) { b[at] = '\xFF'; }},
    {"property flags all set", [](std::string& b, uint64_t at) { b[at + 1] = '\xFF'; }},
};

class RecordingCheckTest : public ::testing::TestWithParam<Damage> {};

TEST_P(RecordingCheckTest, FindsWhatTheSplitFindsAndTellsItOnTheGuiThread) {
    const auto& source =
        SplitSimulatorRecording("check", "--channels 4 --seconds 6 --bitrate 1000000", false);
    std::string bytes = ReadBytes(source.recording);
    const uint64_t packets = (bytes.size() - FirstPacket(bytes)) / kPacket;
    ASSERT_GT(packets, 30u);
    GetParam().apply(bytes, FirstPacket(bytes) + kPacket * (packets * 2 / 3));
    const fs::path recording = ScratchFolder() / "checked.qvr";
    WriteBytes(recording, bytes);
    const int32_t expected = SplitResult(recording);
    if (std::string(GetParam().name) != "none") {
        ASSERT_LT(expected, 0) << "the damage must stop the split";
    }

    const std::thread::id gui = std::this_thread::get_id();
    std::optional<int32_t> found;
    std::thread::id toldOn;
    RecordingCheck check(recording.string(), 0, [&](int32_t result) {
        found = result;
        toldOn = std::this_thread::get_id();
    });
    check.Start();
    EXPECT_TRUE(
        ui::ProcessEventsUntil([&] { return found.has_value(); }, test_support::kDeadlineMs));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, expected);
    EXPECT_EQ(toldOn, gui);
    EXPECT_FALSE(check.Running());

    // A channel read straight from it ends at the damage, the error kept.
    std::unique_ptr<ChannelPacketReader> reader;
    ASSERT_EQ(ChannelPacketReader::Open(recording.string(), 1, 0, &reader), 1);
    const std::atomic<bool> stop{false};
    media::DemuxedPacket packet;
    size_t frames = 0;
    while (reader->Next(0, stop, &packet) == media::PacketReader::Result::Packet) {
        ++frames;
    }
    EXPECT_EQ(reader->ReadError(), expected);
    EXPECT_GT(frames, 25u) << "the frames before the damage";
}

INSTANTIATE_TEST_SUITE_P(Damages, RecordingCheckTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Going away mid-walk stops it: nothing is told afterwards.
TEST(RecordingCheck, StopsWhenItGoes) {
    const auto& source =
        SplitSimulatorRecording("check-long", "--recorder-like --seconds 600", false);
    bool told = false;
    {
        RecordingCheck check(source.recording.string(), 0, [&](int32_t) { told = true; });
        check.Start();
        EXPECT_TRUE(test_support::PollUntil([&] { return check.ObjectsRead() > 0; }));
    }
    ui::ProcessEventsFor(50);
    EXPECT_FALSE(told);
}

} // namespace
