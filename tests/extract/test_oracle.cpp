// Recordings of the simulator split and read back by FFmpeg: every channel file is read and
// decoded without a message, its frames are those of the simulator's own elementary stream
// from the channel's first key frame on, the VOL header stands in front of the first key
// frame exactly once, and the audio is exactly the ADPCM blocks the simulator wrote.
// quenlo-split is run as the user runs it, with its Config.INI.
#include "output_reader.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace extracttest;
namespace fs = std::filesystem;

namespace {

constexpr int kFps = 25;
constexpr int kGop = 12;
constexpr size_t kBlock = 256;
constexpr int kBlocksPerObject = 4;

struct Case {
    const char* name;
    int channels;
    bool audio;
    int width, height;
    bool vol_in_stream;
    bool zeroed;
    int mid_gop;
    bool sync;
    int definition;
    bool per_channel = false; // one stream properties object per channel
    int seconds = 3;
    int bitrate = 0; // bits per second of each channel; 0: the simulator's own
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string shell_quoted(const std::string& path) {
    return "'" + path + "'";
}

// The decoded frames' hashes, in order.
std::vector<std::string> frame_hashes(const std::string& input, const std::string& select) {
    const Command c = run("ffmpeg -nostdin -v error " + input + " " + select +
                          " -fps_mode passthrough -f framemd5 -");
    std::vector<std::string> hashes;
    std::istringstream lines(c.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        hashes.push_back(line.substr(line.find_last_of(',') + 1));
    }
    return hashes;
}

// The simulator's elementary stream of a channel from its first key frame on: its VOL
// header, then the frames from frame `first`. A key frame opens with a group-of-VOP header
// (start code B3) followed by its VOP (B6); any other frame is a VOP alone.
Bytes elementary_from(const Bytes& stream, int first) {
    int seen = 0;
    bool in_group = false;
    for (size_t at = 19; at + 4 <= stream.size(); ++at) {
        if (stream[at] != 0 || stream[at + 1] != 0 || stream[at + 2] != 1) {
            continue;
        }
        const uint8_t code = stream[at + 3];
        const bool starts = code == 0xB3 || (code == 0xB6 && !in_group);
        in_group = code == 0xB3;
        if (starts && seen++ == first) {
            Bytes out(stream.begin(), stream.begin() + 19);
            out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end());
            return out;
        }
    }
    return {};
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class Oracle : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Case& c = GetParam();
        std::string options =
            " --channels " + std::to_string(c.channels) + " --width " + std::to_string(c.width) +
            " --height " + std::to_string(c.height) + " --fps " + std::to_string(kFps) + " --gop " +
            std::to_string(kGop) + " --seconds " + std::to_string(c.seconds) +
            (c.bitrate > 0 ? " --bitrate " + std::to_string(c.bitrate) : "") + " --mid-gop " +
            std::to_string(c.mid_gop) + " --audio-definition " + std::to_string(c.definition) +
            (c.audio ? " --audio" : " --no-audio") + (c.vol_in_stream ? " --vol-in-stream" : "") +
            (c.zeroed ? " --zeroed-continuation" : "") +
            (c.per_channel ? " --stream-objects per-channel" : "");
        recording_ = dir_.path + "/Cam.qvr";
        const Command made = run(std::string(QVR_SYNTH) + " --output " + shell_quoted(recording_) +
                                 " --elementary " + shell_quoted(dir_.path + "/el") + options);
        ASSERT_EQ(made.status, 0) << made.output;
        QvrFile* opened = nullptr;
        ASSERT_EQ(qvr_open_recording(recording_.c_str(), &opened), 1);
        QvrExtractOptions extract;
        extract.sync = c.sync ? QVR_SYNC_ON : QVR_SYNC_OFF;
        ASSERT_EQ(qvr_extract_channels(opened, out_.path.c_str(), &extract), 1);
        qvr_file_close(opened);
    }

    std::string channel_file(int channel) const {
        return out_.path + (GetParam().sync ? "/cam_Video" : "/Video") + std::to_string(channel) +
               (GetParam().sync ? ".asf" : ".qvr");
    }
    int audio_channel() const {
        const Case& c = GetParam();
        return c.definition < 4 ? c.definition + 1 : 0;
    }
    // The ADPCM blocks the split must keep: those of the audio objects after the first key
    // frame of the audio's channel (at equal times the recorder writes the audio first).
    Bytes expected_audio() const {
        const Bytes all = read_file(dir_.path + "/el/audio.adpcm");
        const int key_ms = GetParam().mid_gop * 1000 / kFps;
        const size_t first_object = static_cast<size_t>(key_ms / 250 + 1);
        const size_t from = std::min(all.size(), first_object * kBlocksPerObject * kBlock);
        return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    }

    TempFolder dir_{"rec"};
    TempFolder out_{"out"};
    std::string recording_;
};

TEST_P(Oracle, ChannelFilesDecodeToTheSimulatorsFrames) {
    const Case& c = GetParam();
    for (int channel = 1; channel <= c.channels; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const std::string file = channel_file(channel);
        const bool carrier = c.sync && c.audio && channel == audio_channel();

        const Command probe = run("ffprobe -v error -show_entries stream=codec_type,codec_name,"
                                  "width,height -of csv=p=0 " +
                                  shell_quoted(file));
        EXPECT_EQ(probe.status, 0);
        const std::string video =
            "mpeg4,video," + std::to_string(c.width) + "," + std::to_string(c.height) + "\n";
        EXPECT_EQ(probe.output, carrier ? video + "adpcm_ms,audio\n" : video);

        const Command decode =
            run("ffmpeg -nostdin -v error -i " + shell_quoted(file) + " -f null -");
        EXPECT_EQ(decode.status, 0);
        EXPECT_EQ(decode.output, "");
        const Command warnings =
            run("ffmpeg -nostdin -v warning -i " + shell_quoted(file) + " -f null -");
        EXPECT_EQ(warnings.output.find("VOL"), std::string::npos) << warnings.output;

        const Bytes stream =
            read_file(dir_.path + "/el/channel" + std::to_string(channel) + ".m4v");
        const std::string cut = out_.path + "/expected" + std::to_string(channel) + ".m4v";
        write_file(cut, elementary_from(stream, c.mid_gop));
        const auto expected = frame_hashes("-f m4v -i " + shell_quoted(cut), "");
        const auto got = frame_hashes("-i " + shell_quoted(file), "-map 0:v:0");
        EXPECT_EQ(expected.size(), static_cast<size_t>(c.seconds * kFps - c.mid_gop));
        EXPECT_EQ(got, expected);
        fs::remove(cut);

        // Our own reader takes the file too: one stream per channel, numbered for it.
        QvrFile* reread = nullptr;
        ASSERT_EQ(qvr_open_recording(file.c_str(), &reread), 1) << file;
        int32_t streams = 0;
        EXPECT_TRUE(qvr_count_media_streams(reread, &streams));
        EXPECT_EQ(streams, carrier ? 2 : 1);
        EXPECT_EQ(reread->streams[channel + 1].type, QVR_STREAM_VIDEO);
        qvr_file_close(reread);

        // The VOL header in front of the first key frame, once.
        ChannelFile f = read_channel_file(file);
        ASSERT_EQ(f.error, "");
        const auto& frames = f.objects[channel + 1];
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(frames[0].key);
        const Bytes vol(stream.begin(), stream.begin() + 19);
        ASSERT_GE(frames[0].data.size(), 23u);
        EXPECT_EQ(Bytes(frames[0].data.begin(), frames[0].data.begin() + 19), vol);
        EXPECT_EQ(Bytes(frames[0].data.begin() + 19, frames[0].data.begin() + 23),
                  (Bytes{0x00, 0x00, 0x01, 0xB3}))
            << "the key frame's group-of-VOP header follows, not a second VOL header";

        // With synchronisation on only the audio's file has the audio and an index.
        EXPECT_EQ(f.index, !c.sync || channel == audio_channel());
        if (f.index) {
            EXPECT_EQ(le32(f.index_bytes, 0), c.sync ? 0x33000891u : 0x33000890u);
        }
        EXPECT_EQ(f.objects.count(1), carrier ? 1u : 0u);
        if (carrier) {
            const Command data =
                run("ffmpeg -nostdin -v error -i " + shell_quoted(file) +
                    " -map 0:a -c copy -f data " + shell_quoted(out_.path + "/audio.raw"));
            EXPECT_EQ(data.output, "");
            EXPECT_EQ(read_file(out_.path + "/audio.raw"), expected_audio());
        }
    }
}

TEST_P(Oracle, WavFileHoldsTheBlocksTheSimulatorWrote) {
    const Case& c = GetParam();
    const std::string wav = out_.path + "/Audio1.wav";
    if (c.sync || !c.audio) {
        EXPECT_FALSE(fs::exists(wav));
        return;
    }
    const Command probe = run("ffprobe -v error -show_entries stream=codec_name,sample_rate,"
                              "channels -of csv=p=0 " +
                              shell_quoted(wav));
    EXPECT_EQ(probe.output, "adpcm_ms,8000,1\n");
    // Other readers take the length and the seek places from the rate in the header: it
    // is the blocks' own (8000 samples a second in blocks of 256 bytes and 500 samples).
    const Bytes header = read_file(wav);
    ASSERT_GE(header.size(), 90u);
    const size_t blocks = (header.size() - 90) / kBlock;
    const double blockSeconds = 500.0 / 8000.0;
    const Command rate = run("ffprobe -v error -show_entries stream=bit_rate:format=duration "
                             "-of csv=p=0 " +
                             shell_quoted(wav));
    double bitRate = 0;
    double duration = 0;
    ASSERT_EQ(std::sscanf(rate.output.c_str(), "%lf %lf", &bitRate, &duration), 2) << rate.output;
    EXPECT_EQ(bitRate, 8000.0 * kBlock / 500 * 8) << rate.output;
    EXPECT_NEAR(duration, static_cast<double>(blocks) * blockSeconds, blockSeconds) << rate.output;
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i " + shell_quoted(wav) + " -f null -").output, "");
    const Bytes b = read_file(wav);
    ASSERT_GE(b.size(), 90u);
    const Bytes data(b.begin() + 90, b.end());
    EXPECT_EQ(data, expected_audio());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), data.size() + 82);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 50u);
    EXPECT_EQ(le16(b, 20), 2u);
    EXPECT_EQ(le16(b, 22), 1u);
    EXPECT_EQ(le32(b, 24), 8000u);
    EXPECT_EQ(le16(b, 32), kBlock);
    EXPECT_EQ(le16(b, 34), 4u);
    EXPECT_EQ(le16(b, 36), 32u);
    EXPECT_EQ(le16(b, 38), 500u) << "samples per block from the recording's format";
    EXPECT_EQ(std::string(b.begin() + 70, b.begin() + 74), "fact");
    EXPECT_EQ(le32(b, 78), data.size() / kBlock * 500);
    EXPECT_EQ(std::string(b.begin() + 82, b.begin() + 86), "data");
    EXPECT_EQ(le32(b, 86), data.size());
}

// Name, channels, audio, size, VOL in the stream, zeroed continuations, first key frame,
// synchronisation, audio channel definition, per-channel stream objects, seconds, bitrate.
// The dense case's channel files (about 4 MiB each, most packets one piece of a large
// frame) are written in several batches, each at the offset where the one before ended.
INSTANTIATE_TEST_SUITE_P(
    Simulated, Oracle,
    testing::Values(
        Case{"four_cif_audio", 4, true, 352, 288, false, false, 0, false, 0},
        Case{"two_vga_vol_zeroed_midgop_sync", 2, true, 640, 480, true, true, 3, true, 1},
        Case{"one_cif_silent_zeroed_midgop", 1, false, 352, 288, false, true, 5, false, 0},
        Case{"three_vga_audio_sync", 3, true, 640, 480, false, false, 0, true, 0},
        Case{"four_vga_vol_midgop_audio", 4, true, 640, 480, true, false, 7, false, 2},
        Case{"four_cif_zeroed_sync_channel4", 4, true, 352, 288, false, true, 4, true, 3},
        Case{"four_cif_per_channel_audio", 4, true, 352, 288, false, false, 0, false, 0, true},
        Case{"three_vga_per_channel_sync", 3, true, 640, 480, true, false, 2, true, 1, true},
        Case{"two_vga_dense_audio", 2, true, 640, 480, false, false, 0, false, 0, false, 8,
             4000000}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(OracleRecording, TheRecordingsOwnChannelLacksTheVolHeader) {
    TempFolder dir("rec");
    const std::string recording = dir.path + "/r.qvr";
    ASSERT_EQ(run(std::string(QVR_SYNTH) + " --output " + shell_quoted(recording) +
                  " --channels 1 --seconds 1")
                  .status,
              0);
    const Command decode =
        run("ffmpeg -nostdin -v warning -i " + shell_quoted(recording) + " -map 0:v:0 -f null -");
    EXPECT_NE(decode.output.find("missing VOL header"), std::string::npos) << decode.output;
}

// A recording is read through a memory map where it can be, else with read(): both give
// the same files, byte for byte.
TEST(OracleRecording, ReadingThroughTheMapOrWithReadGivesTheSameFiles) {
    TempFolder dir("rec");
    const std::string recording = dir.path + "/Gate.qvr";
    // Key frames over several packets, the VOL header in the stream, continuations with
    // zeroed fields, and the audio in channel 3.
    ASSERT_EQ(run(std::string(QVR_SYNTH) + " --output " + shell_quoted(recording) +
                  " --width 640 --height 480 --bitrate 6000000 --gop 5 --seconds 2"
                  " --vol-in-stream --zeroed-continuation --audio-definition 2")
                  .status,
              0);
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "sync" : "no sync");
        TempFolder mapped("mapped");
        TempFolder read("read");
        for (const bool map : {true, false}) {
            QvrFile* opened = nullptr;
            ASSERT_EQ(qvr_open_recording(recording.c_str(), &opened), 1);
            ASSERT_TRUE(qvr_file_use_map(opened, map));
            QvrExtractOptions options;
            options.sync = sync ? QVR_SYNC_ON : QVR_SYNC_OFF;
            EXPECT_EQ(qvr_extract_channels(opened, (map ? mapped : read).path.c_str(), &options),
                      1);
            qvr_file_close(opened);
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mapped.path)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names.size(), sync ? 4u : 5u);
        for (const std::string& name : names) {
            const Bytes bytes = read_file(mapped.path + "/" + name);
            // More than a header: the audio, or at least a packet.
            EXPECT_GT(bytes.size(), name.ends_with(".wav") ? 90u : 32768u) << name;
            EXPECT_TRUE(bytes == read_file(read.path + "/" + name)) << name;
        }
    }
}

// Cameras that begin at different key frames: every file of one split keeps the recorded
// distances between the channels to the millisecond, the earliest picture is moved to
// 650 ms, and the summary says where each output begins, the sound included.
TEST(OracleRecording, ChannelsStartingApartKeepTheirRecordedDistances) {
    TempFolder dir("rec");
    const std::string recording = dir.path + "/Apart.qvr";
    const int starts[4] = {20, 52, 32, 65}; // frames; 40 ms each
    ASSERT_EQ(run(std::string(QVR_SYNTH) + " --output " + shell_quoted(recording) +
                  " --seconds 4 --gop 25 --start-frames 20,52,32,65")
                  .status,
              0);
    const int shift_ms = starts[0] * 40 - 650;
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "sync" : "no sync");
        TempFolder out("out");
        const Command split = run(std::string(QUENLO_SPLIT) + (sync ? " --sync " : " --no-sync ") +
                                  shell_quoted(recording) + " " + shell_quoted(out.path));
        ASSERT_EQ(split.status, 0) << split.output;
        for (int channel = 1; channel <= 4; ++channel) {
            SCOPED_TRACE(channel);
            const std::string name = sync ? "/apart_Video" + std::to_string(channel) + ".asf"
                                          : "/Video" + std::to_string(channel) + ".qvr";
            const Command first = run(
                "ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 " +
                shell_quoted(out.path + name) + " | head -1");
            ASSERT_EQ(first.status, 0) << first.output;
            const double seconds = std::stod(first.output);
            const int expected_ms = starts[channel - 1] * 40 - shift_ms;
            EXPECT_EQ(static_cast<int>(std::lround(seconds * 1000)), expected_ms);
            char line[64];
            std::snprintf(line, sizeof line, "starts at %.3f s", expected_ms / 1000.0);
            EXPECT_NE(split.output.find(name.substr(1) + ": "), std::string::npos);
            const size_t at = split.output.find(name.substr(1) + ": ");
            const std::string summary = split.output.substr(at, split.output.find('\n', at) - at);
            EXPECT_NE(summary.find(line), std::string::npos) << summary;
        }
        if (!sync) {
            // The sound is taken from channel 1's first key frame on (at 800 ms; the audio
            // object of that moment comes before it), so from the object at 1000 ms.
            EXPECT_NE(split.output.find("Audio1.wav: "), std::string::npos);
            const size_t at = split.output.find("Audio1.wav: ");
            const std::string summary = split.output.substr(at, split.output.find('\n', at) - at);
            EXPECT_NE(summary.find("starts at 0.850 s"), std::string::npos) << summary;
        }
    }
}

// quenlo-split as the user runs it: a copy of the program in a folder with its Config.INI.
class SplitTool : public testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(QUENLO_SPLIT, tool_.path + "/quenlo-split");
        fs::permissions(tool_.path + "/quenlo-split", fs::perms::owner_all);
        recording_ = dir_.path + "/Yard.QVR";
        ASSERT_EQ(run(std::string(QVR_SYNTH) + " --output " + shell_quoted(recording_) +
                      " --channels 2 --seconds 1")
                      .status,
                  0);
    }
    Command split(const std::string& arguments) {
        fs::remove_all(out_.path);
        return run(shell_quoted(tool_.path + "/quenlo-split") + " " + arguments + " " +
                   shell_quoted(recording_) + " " + shell_quoted(out_.path));
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out_.path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    TempFolder tool_{"tool"};
    TempFolder dir_{"rec"};
    TempFolder out_{"out"};
    std::string recording_;
};

TEST_F(SplitTool, ConfigIniChoosesTheModeAndTheOptionsOverrideIt) {
    const std::vector<std::string> separate = {"Audio1.wav", "Video1.qvr", "Video2.qvr",
                                               "Video3.qvr", "Video4.qvr"};
    const std::vector<std::string> together = {"yard_Video1.asf", "yard_Video2.asf",
                                               "yard_Video3.asf", "yard_Video4.asf"};
    struct Case {
        const char* ini; // none: no Config.INI
        const char* arguments;
        const std::vector<std::string>* expected;
    };
    for (const Case& c : {Case{nullptr, "", &separate},
                          Case{"[SYS_SETTING]\niSupportAVSyncFunc=1\n", "", &together},
                          Case{"[sys_setting]\r\nISUPPORTAVSYNCFUNC = 1\r\n", "", &together},
                          Case{"[SYS_SETTING]\niSupportAVSyncFunc=2\n", "", &separate},
                          Case{"[SYS_SETTING]\n", "--sync", &together},
                          Case{"[SYS_SETTING]\niSupportAVSyncFunc=1\n", "--no-sync", &separate}}) {
        SCOPED_TRACE(std::string(c.ini != nullptr ? c.ini : "(none)") + c.arguments);
        fs::remove(tool_.path + "/Config.INI");
        if (c.ini != nullptr) {
            std::ofstream(tool_.path + "/Config.INI") << c.ini;
        }
        const Command done = split(c.arguments);
        EXPECT_EQ(done.status, 0) << done.output;
        EXPECT_EQ(files(), *c.expected);
    }
    const Command done = split("--no-sync");
    EXPECT_NE(done.output.find(out_.path + "/Video1.qvr: "), std::string::npos) << done.output;
    EXPECT_NE(done.output.find(" packets, 25 frames, "), std::string::npos) << done.output;
    EXPECT_NE(done.output.find("Audio1.wav: "), std::string::npos) << done.output;
}

TEST_F(SplitTool, FailuresExitWithTheErrorsName) {
    Command done = run(shell_quoted(tool_.path + "/quenlo-split") + " " +
                       shell_quoted(dir_.path + "/missing.qvr") + " " + shell_quoted(out_.path));
    EXPECT_NE(done.status, 0);
    EXPECT_NE(done.output.find("QVR_ERROR_FAIL_OPEN_FILE"), std::string::npos) << done.output;

    // A recording cut inside its header.
    const uintmax_t size = fs::file_size(recording_);
    fs::resize_file(recording_, 400);
    done = split("");
    EXPECT_NE(done.status, 0);
    EXPECT_NE(done.output.find("QVR_ERROR_EOF"), std::string::npos) << done.output;
    EXPECT_FALSE(fs::exists(out_.path + "/Video1.qvr"));
    fs::resize_file(recording_, size);

    EXPECT_EQ(run(shell_quoted(tool_.path + "/quenlo-split") + " onlyone").status, 2);
}

// A recording cut inside its packets (a power loss) is split up to its last whole packet,
// and the tool says how much of it could be read; ffprobe reads the channel files.
TEST_F(SplitTool, ARecordingCutShortIsSplitUpToItsLastWholePacket) {
    fs::resize_file(recording_, fs::file_size(recording_) - 40000);
    const Command done = split("--no-sync");
    EXPECT_EQ(done.status, 0) << done.output;
    EXPECT_NE(
        done.output.find("quenlo-split: The recording ends early; 0:00 of 0:01 could be read."),
        std::string::npos)
        << done.output;
    EXPECT_EQ(files().size(), 5u);
    const Command probe = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 " +
                              shell_quoted(out_.path + "/Video1.qvr"));
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_GT(std::atoi(probe.output.c_str()), 0) << probe.output;
}

// A recording without video: no channel file could hold a stream, so none is written
// (with synchronisation on, only the file that carries the sound).
TEST_F(SplitTool, ARecordingWithoutVideoGivesNoEmptyChannelFiles) {
    ASSERT_EQ(run(std::string(QVR_SYNTH) + " --output " + shell_quoted(recording_) +
                  " --channels 0 --seconds 1")
                  .status,
              0);
    Command done = split("--no-sync");
    EXPECT_EQ(done.status, 0) << done.output;
    EXPECT_EQ(files(), std::vector<std::string>{"Audio1.wav"});
    done = split("--sync");
    EXPECT_EQ(done.status, 0) << done.output;
    EXPECT_EQ(files(), std::vector<std::string>{"yard_Video1.asf"});
    const Command probe = run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " +
                              shell_quoted(out_.path + "/yard_Video1.asf"));
    EXPECT_EQ(probe.output, "audio\n");
}

// A second split into the same folder needs --force, which replaces regular files only;
// the recording itself is never an output; -- ends the options.
TEST_F(SplitTool, ExistingOutputsNeedForceAndTheRecordingIsNeverAnOutput) {
    auto tool = [&](const std::string& arguments) {
        return run(shell_quoted(tool_.path + "/quenlo-split") + " --no-sync " + arguments);
    };
    const std::string into = shell_quoted(recording_) + " " + shell_quoted(out_.path);
    ASSERT_EQ(split("--no-sync").status, 0);
    const uintmax_t size = fs::file_size(out_.path + "/Video1.qvr");

    Command done = tool(into);
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.output.find(out_.path + "/Audio1.wav exists; --force replaces it"),
              std::string::npos)
        << done.output;
    done = tool("--force " + into);
    EXPECT_EQ(done.status, 0) << done.output;
    EXPECT_EQ(fs::file_size(out_.path + "/Video1.qvr"), size);

    // Into the recording's own folder, where it is called Video2.qvr.
    const std::string own = out_.path + "/Video2.qvr";
    fs::copy_file(recording_, own, fs::copy_options::overwrite_existing);
    const Bytes before = read_file(own);
    done = tool("--force " + shell_quoted(own) + " " + shell_quoted(out_.path));
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.output.find(own + " is the recording itself"), std::string::npos) << done.output;
    EXPECT_TRUE(read_file(own) == before);

    // A recording whose name starts with a dash, after --.
    const std::string dashed = dir_.path + "/-yard.qvr";
    fs::copy_file(recording_, dashed);
    fs::remove_all(out_.path);
    done =
        run("cd " + shell_quoted(dir_.path) + " && " + shell_quoted(tool_.path + "/quenlo-split") +
            " --no-sync -- -yard.qvr " + shell_quoted(out_.path));
    EXPECT_EQ(done.status, 0) << done.output;
    EXPECT_EQ(files().size(), 5u);
    EXPECT_EQ(
        run(shell_quoted(tool_.path + "/quenlo-split") + " -yard.qvr " + shell_quoted(out_.path))
            .status,
        2)
        << "an unknown option without --";
}

} // namespace
