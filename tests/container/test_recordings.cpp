// Recordings written by the recorder simulator, read back: every media object that the
// reader reassembles from its payloads is the frame or audio block the simulator wrote,
// with continuation payloads faithful or zeroed; and qvr-info on them.
#include "command.h"
#include "platform/ui/message_box.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_file.h"
#include "player/container/qvr_guids.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"
#include "qvr_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace qvrtest;
namespace fs = std::filesystem;

namespace {

using Command = test_support::CommandResult;

// Runs the simulator and qvr-info as child processes and compares what they print or write with
// what the reader finds. synth() makes a recording together with its elementary streams, a test
// opens it into opened_, objects() walks its packets and puts the media objects together again,
// and expect_objects_are_the_simulators() holds the result against the elementary files. A fixture
// has one recording path and one open recording at a time, so a test closes the recording before
// it calls synth() again. Error output is merged into the captured text, so messages can be
// searched there too.
Command run(const std::string& command) {
    return test_support::RunCommand(command + " 2>&1");
}

// A file that cannot be opened gives an empty result and no error, so callers that need content
// have to check the size.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Holds the temporary folder, the open recording and the captured message boxes of one test.
// Objects are walked with the same packet reader that the tests open the recording for, so they
// need opened_ to be set.
class SimulatedRecording : public testing::Test {
protected:
    void SetUp() override {
        // Message boxes are recorded and answered with IDOK, so a test neither waits for a user
        // nor loses the text. The handler captures this fixture, which is why TearDown must put
        // the previous one back before the fixture is destroyed.
        previous_ = ui::SetMessageBoxHandler(
            [this](HWND, const std::string& text, const std::string& caption, unsigned) {
                messages_.push_back(caption + ": " + text);
                return IDOK;
            });
        // Process id and test name together keep test processes that run at the same time out of
        // each other's folders.
        dir_ = fs::path(testing::TempDir()) /
               ("qvr-recordings-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "elementary");
    }
    void TearDown() override {
        // Also covers tests that leave early on a failed ASSERT with the recording still open. It
        // is closed before its folder is removed.
        close_recording(&opened_);
        ui::SetMessageBoxHandler(previous_);
        fs::remove_all(dir_);
    }

    // Writes a new recording over the previous one and returns its path, which is the same for
    // each call. The options go into the command line unquoted so that the shell splits them.
    std::string synth(const std::string& options) {
        const std::string path = (dir_ / "recording.qvr").string();
        fs::remove_all(dir_ / "elementary"); // no stream of an earlier case may stay
        fs::create_directories(dir_ / "elementary");
        const Command made =
            run(std::string(QVR_SYNTH) + " --output '" + path + "' --elementary '" +
                (dir_ / "elementary").string() + "' " + options);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    // Reassembles every media object of the recording as the channel extraction does
    // (continuation mode while an object is unfinished), per stream in file order.
    std::map<int, std::vector<Bytes>> objects() {
        // Keyed by stream number. collecting holds the one object that is still unfinished, and
        // its being empty is what tells the loop that the next payload starts a new object; size
        // and stream describe that object and mean nothing otherwise.
        std::map<int, std::vector<Bytes>> found;
        QvrFile* file = opened_;
        QvrPacket* packet = qvr_packet_create(file, 1);
        QvrContinuation saved{};
        Bytes collecting;
        uint32_t size = 0;
        int stream = 0;
        int32_t result;
        // The saved identity is passed only while an object is unfinished, because zeroed
        // continuation payloads cannot say themselves which object they belong to. A positive
        // result is a packet; 0 and errors end the loop and are told apart after it.
        while ((result = qvr_get_packet(file, packet, collecting.empty() ? nullptr : &saved)) > 0) {
            for (uint16_t i = 0; i < packet->payload_count; ++i) {
                const QvrPayload& p = packet->payloads[i];
                // Until the object is complete, the next payload must be its continuation. Its
                // offset must equal the bytes gathered so far, which rules out gaps and overlaps:
                // for an object of 70000 bytes with 30000 gathered, the next piece must start at
                // 30000.
                if (!collecting.empty()) {
                    EXPECT_EQ(p.media_object_size, size);
                    EXPECT_EQ(p.stream_number, stream);
                    EXPECT_EQ(p.media_object_offset, collecting.size());
                    collecting.insert(collecting.end(), p.data, p.data + p.datalen);
                    if (collecting.size() >= size) {
                        EXPECT_EQ(collecting.size(), size);
                        found[stream].push_back(std::move(collecting));
                        // A moved-from vector has no guaranteed content, and the loop uses
                        // emptiness as its state, so it is cleared explicitly.
                        collecting.clear();
                    }
                    continue;
                }
                EXPECT_EQ(p.media_object_offset, 0u);
                // Copied, because the same packet is filled again by the next read while the
                // object may still be growing.
                Bytes data(p.data, p.data + p.datalen);
                // The payload holds the whole object, so it is stored at once and no continuation
                // state is set up.
                if (p.datalen == p.media_object_size) {
                    found[p.stream_number].push_back(std::move(data));
                    continue;
                }
                collecting = std::move(data);
                size = p.media_object_size;
                stream = p.stream_number;
                // The identity as the first piece's header has it in the file.
                saved = QvrContinuation{p.header[0],
                                        p.header[1],
                                        p.header[6],
                                        qvr_get_u32(p.header + 7),
                                        qvr_get_u32(p.header + 11),
                                        0};
            }
            // Set after the last payload of the packet, so that the next read knows how much of
            // the object is already there. When nothing is unfinished the value is 0 and is not
            // passed on.
            saved.collected = static_cast<uint32_t>(collecting.size());
        }
        // 0 is the regular end; a negative code would mean that the walk broke off. Nothing may be
        // left half collected, and the packets read must match the count kept in the file
        // structure.
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(collecting.empty());
        EXPECT_EQ(file->packets_read, file->data_packets_count);
        qvr_packet_free(packet);
        return found;
    }

    // Channel n is stream n + 1, since stream 1 is kept for audio even when there is none. A
    // channel without any object makes found.at() throw, which fails the test.
    void expect_objects_are_the_simulators(int channels) {
        auto found = objects();
        for (int channel = 1; channel <= channels; ++channel) {
            const Bytes expected =
                read_file(dir_ / "elementary" / ("channel" + std::to_string(channel) + ".m4v"));
            // 19 is the length of the header that may precede the frames. The check also catches a
            // missing elementary file, which reads as empty.
            ASSERT_GT(expected.size(), 19u);
            Bytes frames;
            for (const Bytes& frame : found.at(channel + 1)) {
                frames.insert(frames.end(), frame.begin(), frame.end());
            }
            // The elementary stream starts with the channel's VOL header, unless the first
            // frame already does.
            const size_t skip = frames.size() + 19 == expected.size() ? 19 : 0;
            // The form with both end iterators compares the lengths as well. With 5000 bytes of
            // frames and 5019 expected, the first 19 are skipped; with equal lengths nothing is;
            // any other difference fails here.
            EXPECT_TRUE(
                std::equal(frames.begin(), frames.end(), expected.begin() + skip, expected.end()))
                << "channel " << channel;
        }
        // Audio objects: runs of 256-byte blocks, each behind the marker bytes E1 1E.
        const Bytes expected_audio = read_file(dir_ / "elementary" / "audio.adpcm");
        Bytes blocks;
        // Without audio, found[1] creates an empty list and the missing elementary file reads as
        // empty, so the final comparison holds for recordings without sound too.
        for (const Bytes& object : found[1]) {
            size_t at = 0;
            // Skips whatever precedes the first marker. Testing at + 1 against the size keeps the
            // look at the second byte inside the object and also works for an empty one. If there
            // is no marker, fewer than 258 bytes remain and the next loop does not run.
            while (at + 1 < object.size() && !(object[at] == 0xE1 && object[at + 1] == 0x1E)) {
                ++at;
            }
            // A step is 2 marker bytes plus 256 data bytes. From a first marker at 0, an object of
            // 1032 bytes gives blocks at 0, 258, 516 and 774. Each step must land on a marker
            // again; a rest shorter than 258 bytes is not looked at.
            for (; at + 258 <= object.size(); at += 258) {
                ASSERT_EQ(object[at], 0xE1);
                ASSERT_EQ(object[at + 1], 0x1E);
                blocks.insert(blocks.end(), object.begin() + at + 2, object.begin() + at + 258);
            }
        }
        EXPECT_EQ(blocks, expected_audio);
    }

    fs::path dir_;
    // Owned by the fixture: set by qvr_open_recording, released by close_recording in the test or
    // in TearDown.
    QvrFile* opened_ = nullptr;
    // One entry per message box, as "caption: text", in the order shown.
    std::vector<std::string> messages_;
    ui::MessageBoxHandler previous_;
};

TEST_F(SimulatedRecording, FourChannelsAndAudioReadBackExactly) {
    // The same options with and without zeroed continuation headers: both forms must give back the
    // same objects as the simulator wrote.
    for (const char* continuation : {"", "--zeroed-continuation"}) {
        const std::string path =
            synth(std::string("--channels 4 --seconds 3 --bitrate 1500000 ") + continuation);
        ASSERT_EQ(qvr_open_recording(path.c_str(), &opened_), 1) << continuation;
        QvrFile* file = opened_;
        EXPECT_EQ(file->packet_size, 32768u);
        EXPECT_EQ(file->streams[1].type, static_cast<uint32_t>(QVR_STREAM_AUDIO));
        EXPECT_EQ(file->streams[2].type, static_cast<uint32_t>(QVR_STREAM_VIDEO));
        // Byte position and size of the audio stream properties in the file, so they span 309 to
        // 436. qvr-info prints the same pair, which a later test looks for.
        EXPECT_EQ(opened_->audio_spo_position, 309u);
        EXPECT_EQ(opened_->audio_spo_size, 128u);
        EXPECT_EQ(file->header->object.size, 32661u);
        SCOPED_TRACE(continuation);
        expect_objects_are_the_simulators(4);
        // Closed inside the loop because the next round writes a new recording to the same path.
        close_recording(&opened_);
    }
}

TEST_F(SimulatedRecording, EveryChannelCountAndLayoutReadsBackExactly) {
    // Varies which streams exist, how large the pictures are, how the stream objects are laid out
    // and where in a group of pictures the recording begins.
    const struct {
        int channels;
        const char* options;
    } cases[] = {
        {1, "--audio"},
        {2, "--no-audio --zeroed-continuation"},
        {3, "--audio --stream-objects per-channel"},
        {4, "--no-audio --width 640 --height 480 --stream-objects per-channel"},
        {4, "--audio --width 640 --height 480 --zeroed-continuation --mid-gop 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string path = synth("--channels " + std::to_string(c.channels) +
                                       " --seconds 2 --bitrate 1500000 " + c.options);
        ASSERT_EQ(qvr_open_recording(path.c_str(), &opened_), 1);
        expect_objects_are_the_simulators(c.channels);
        close_recording(&opened_);
    }
}

// Here the first frame may already carry the VOL header, and stream numbers still start at 2
// although there is no audio.
TEST_F(SimulatedRecording, StreamObjectsPerChannelLargePicturesAndNoAudio) {
    const std::string path = synth(
        "--channels 2 --no-audio --width 640 --height 480 --stream-objects per-channel --seconds 2 "
        "--vol-in-stream --mid-gop 3 --zeroed-continuation");
    ASSERT_EQ(qvr_open_recording(path.c_str(), &opened_), 1);
    int32_t count = 0;
    ASSERT_TRUE(qvr_count_media_streams(opened_, &count));
    EXPECT_EQ(count, 2);
    const QvrFile* file = opened_;
    for (int stream : {2, 3}) {
        ASSERT_EQ(file->streams[stream].type, static_cast<uint32_t>(QVR_STREAM_VIDEO));
        EXPECT_EQ(static_cast<const QvrVideoFormat*>(file->streams[stream].format)->bmi_width,
                  640u);
    }
    // Without an audio stream both values are 0, which is how a caller can tell that there is
    // nothing to find at that position.
    EXPECT_EQ(opened_->audio_spo_position, 0u);
    EXPECT_EQ(opened_->audio_spo_size, 0u);
    const auto found = objects();
    EXPECT_EQ(found.count(1), 0u);
    EXPECT_EQ(found.at(2).size(), 50u); // 2 s at 25 frames per second
    EXPECT_EQ(found.at(3).size(), 50u);
}

TEST_F(SimulatedRecording, AudioChannelDefinitionFromTheRecorder) {
    const std::string refused = synth("--channels 1 --seconds 1 --audio-definition 5");
    // Keeps what the refused open prints out of the test log. The text is dropped, since the
    // message box is what is checked, but it has to be fetched to end the capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(qvr_open_recording(refused.c_str(), &opened_), QVR_ERROR_FAIL_OPEN_FILE);
    testing::internal::GetCapturedStdout();
    // Definition 5 is refused with exactly one warning, while 4, below, opens normally and is
    // reported as it stands.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0],
              "Warning: The Audio channel definition isn't correct, please check it !");

    const std::string four = synth("--channels 1 --seconds 1 --audio-definition 4");
    ASSERT_EQ(qvr_open_recording(four.c_str(), &opened_), 1);
    EXPECT_EQ(opened_->audio_channel_definition, 4);
}

TEST_F(SimulatedRecording, QvrInfoSummarisesOrNamesTheError) {
    const std::string path = synth("--channels 4 --seconds 2 --zeroed-continuation");
    const Command info = run(std::string(QVR_INFO) + " '" + path + "'");
    ASSERT_EQ(info.status, 0) << info.output;
    for (const char* expected :
         {"ASF_File_Properties_Object", "ASF_Header_Extension_Object", "ASF_Codec_List_Object",
          "audio stream properties: position 309, size 128", "audio channel definition: 0",
          "packet size:      32768", "video  352x288, 24 bits, compression MP4S"}) {
        EXPECT_NE(info.output.find(expected), std::string::npos) << expected;
    }
    // 50 frames per channel, the first of each second a key frame; no stream 0 appears
    // although the continuations carry zeroed identity fields.
    EXPECT_NE(info.output.find("objects key frames"), std::string::npos);
    for (int stream = 2; stream <= 5; ++stream) {
        // The line break and the padding tie the match to the start of a table row, so the same
        // digit elsewhere in the output is not taken for the stream number. The %d of the sscanf
        // below skips this leading white space.
        const size_t row = info.output.find("\n       " + std::to_string(stream) + " ");
        ASSERT_NE(row, std::string::npos) << info.output;
        int s = 0;
        unsigned long long payloads, bytes, objects, keys;
        ASSERT_EQ(std::sscanf(info.output.c_str() + row, "%d %llu %llu %llu %llu", &s, &payloads,
                              &bytes, &objects, &keys),
                  5);
        EXPECT_EQ(objects, 50u) << stream;
        EXPECT_EQ(keys, 2u) << stream;
    }
    EXPECT_EQ(info.output.find("\n       0 "), std::string::npos);
    EXPECT_EQ(info.output.find("unfinished"), std::string::npos);

    const Command listed = run(std::string(QVR_INFO) + " --packets '" + path + "'");
    ASSERT_EQ(listed.status, 0);
    // The header object takes 32661 bytes and the fixed part of an ASF data object 50 more, so the
    // first packet starts at 32661 + 50 = 32711.
    EXPECT_NE(listed.output.find("packet 0 at 32711: send "), std::string::npos);
    EXPECT_NE(listed.output.find(" key\n"), std::string::npos);

    Bytes bytes = read_file(path);
    // Overwrites the minimum and maximum packet size in the file properties, both 32768 before.
    // They stay equal to each other, so the refusal is about the value 65536 itself.
    set32(bytes, 122, 65536);
    set32(bytes, 126, 65536);
    {
        // The inner block closes the stream, so that the changed bytes are in the file before
        // qvr-info opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    const Command broken = run(std::string(QVR_INFO) + " '" + path + "'");
    EXPECT_NE(broken.status, 0);
    EXPECT_NE(broken.output.find("error -9003 QVR_ERROR_INVALID_PACKET_SIZE"), std::string::npos)
        << broken.output;

    // A call without a file ends with status 2, the same as the unknown option at the end of this
    // test.
    EXPECT_EQ(run(std::string(QVR_INFO)).status, 2);

    // -- ends the options: a recording whose name starts with a dash (the broken one).
    const std::string folder = path.substr(0, path.find_last_of('/'));
    std::filesystem::copy_file(path, folder + "/-dash.qvr",
                               std::filesystem::copy_options::overwrite_existing);
    // Changing into the folder makes the argument itself start with a dash. The packet size error
    // proves that the name was opened as a file, since the copy is of the broken recording.
    const Command dashed = run("cd '" + folder + "' && " + std::string(QVR_INFO) + " -- -dash.qvr");
    EXPECT_NE(dashed.output.find("QVR_ERROR_INVALID_PACKET_SIZE"), std::string::npos)
        << dashed.output;
    EXPECT_EQ(run("cd '" + folder + "' && " + std::string(QVR_INFO) + " -dash.qvr").status, 2);
}

// qvr-info reads the whole file, every packet and payload header parsed, and says so: what
// it read from the file's start is the file's size, with what follows the packets (an
// index, the torn end of a recording cut short); --sum-data adds up the payload bytes that
// the reader reassembles.
TEST_F(SimulatedRecording, QvrInfoReadsEveryByteOfTheFile) {
    const std::string path = synth("--channels 4 --seconds 3");
    ASSERT_EQ(qvr_open_recording(path.c_str(), &opened_), 1);
    // Read while the recording is open, as it is needed after closing it to check where the
    // packets end.
    const uint64_t first = opened_->data->packets_position;
    uint64_t sum = 0;
    for (const auto& [stream, list] : objects()) {
        for (const Bytes& object : list) {
            for (const uint8_t byte : object) {
                sum += byte;
            }
        }
    }
    close_recording(&opened_);
    const uint64_t size = fs::file_size(path);
    // The file must end exactly on a packet boundary, because the expected length of the torn
    // packet below is worked out from that: 32768 - 1000 = 31768 bytes.
    ASSERT_EQ((size - first) % 32768, 0u);

    const std::string cut = (dir_ / "cut.qvr").string();
    fs::copy_file(path, cut);
    fs::resize_file(cut, size - 1000);
    const std::string indexed = (dir_ / "indexed.qvr").string();
    fs::copy_file(path, indexed);
    {
        // A bare index object of 56 bytes: GUID, then its own size at offset 16, the rest zero. It
        // is appended behind the last packet, and the block closes the stream before qvr-info
        // runs.
        uint8_t index[56] = {};
        qvr_put_guid(index, QVR_GUID_INDEX, 0);
        qvr_put_u64(index + 16, sizeof index);
        std::ofstream out(indexed, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(index), sizeof index);
    }
    struct Case {
        const char* name;
        std::string path;
        uint64_t size;
        const char* after; // the line about what follows the packets, or none
    };
    // Kept in a variable of its own because the table below stores only a pointer to its
    // characters.
    const std::string torn = "after the data packets: " + std::to_string(32768 - 1000) + " bytes\n";
    for (const Case& c :
         {Case{"whole", path, size, nullptr}, Case{"cut short", cut, size - 1000, torn.c_str()},
          Case{"indexed", indexed, size + 56,
               "after the data packets: 56 bytes, ASF_Simple_Index_Object\n"}}) {
        SCOPED_TRACE(c.name);
        const Command info = run(std::string(QVR_INFO) + " '" + c.path + "'");
        ASSERT_EQ(info.status, 0) << info.output;
        const std::string bytes = std::to_string(c.size);
        EXPECT_NE(
            info.output.find("bytes read: " + bytes + " of " + bytes + " from the file's start"),
            std::string::npos)
            << info.output;
        // Compares positions: the expected line has to begin where the phrase first appears. For
        // the whole file the search is for a control character that the output should not contain,
        // so it gives npos and the phrase must be absent as well.
        EXPECT_EQ(info.output.find("after the data packets"),
                  info.output.find(c.after ? c.after : "\x01"));
        EXPECT_EQ(info.output.find("payload byte sum"), std::string::npos);
    }
    // Worked out from the objects this test reassembled itself, so it checks the sum in qvr-info
    // against a separate addition. Both option spellings must print the same line, which a run
    // without them, above, must not.
    const std::string sum_line = "payload byte sum: " + std::to_string(sum) + "\n";
    for (const char* option : {"--sum-data", "--read-data"}) {
        const Command summed = run(std::string(QVR_INFO) + " " + option + " '" + path + "'");
        ASSERT_EQ(summed.status, 0) << summed.output;
        EXPECT_NE(summed.output.find(sum_line), std::string::npos) << option << summed.output;
    }
}

} // namespace
