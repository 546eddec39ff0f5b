// Independent readers: ffprobe and ffmpeg read the recordings and the elementary streams.
#include "asf_check.h"
#include "media_sources.h"
#include "recording.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace synth_test;
using qvr_synth::Options;
using qvr_synth::StreamObjects;

namespace {

// Skips blank lines, so callers may look at the first character of each line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

TEST(Ffmpeg, ReadsThePerChannelRecording) {
    Options o;
    o.output = fixture_dir("ffmpeg_per_channel") + "/rec.qvr";
    o.channels = 3;
    o.stream_objects = StreamObjects::PerChannel;
    o.vol_in_stream = true;
    o.seconds = 2;
    write(o);
    std::string out;
    ASSERT_EQ(run("ffprobe -v error -show_entries "
                  "stream=index,codec_name,width,height,sample_rate,channels "
                  "-of csv=p=0 " +
                      o.output,
                  &out),
              0)
        << out;
    // The sound stream sits at index 1, between the first video channel and the others, so the
    // order is checked as well as the formats.
    EXPECT_EQ(lines(out), (std::vector<std::string>{"0,mpeg4,352,288", "1,adpcm_ms,8000,1",
                                                    "2,mpeg4,352,288", "3,mpeg4,352,288"}));
    ASSERT_EQ(run("ffprobe -v error -select_streams v -count_frames -show_entries "
                  "stream=nb_read_frames -of csv=p=0 " +
                      o.output,
                  &out),
              0)
        << out;
    // Two seconds at 25 frames a second give 50 for each of the three channels.
    EXPECT_EQ(lines(out), (std::vector<std::string>{"50", "50", "50"}));
    // The audio payloads carry the recorder's block markers, which only the player's own
    // reader removes; the video streams decode cleanly.
    ASSERT_EQ(run("ffmpeg -nostdin -v error -i " + o.output + " -map 0:v -f null -", &out), 0);
    // At this log level ffmpeg prints errors alone, so empty output means that the video decoded
    // without complaint.
    EXPECT_EQ(out, "");
}

TEST(Ffmpeg, SeesOneVideoStreamInTheDefaultLayout) {
    Options o;
    o.output = fixture_dir("ffmpeg_one_for_all") + "/rec.qvr";
    o.seconds = 1;
    write(o);
    std::string out;
    // Messages are silenced here because run would mix them into the list being compared.
    ASSERT_EQ(run("ffprobe -v quiet -show_entries stream=codec_name -of csv=p=0 " + o.output, &out),
              0);
    EXPECT_EQ(lines(out), (std::vector<std::string>{"mpeg4", "adpcm_ms"}));
}

// A WAV file around the raw blocks, with the recording's own WAVEFORMATEX.
void write_wav(const std::string& path, const Bytes& recording, const Bytes& blocks) {
    Bytes w;
    // Copies memory as it lies, so the 32-bit sizes come out in the host's byte order; WAV wants
    // them little-endian.
    auto put = [&w](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        w.insert(w.end(), b, b + n);
    };
    auto put32 = [&put](uint32_t v) { put(&v, 4); };
    const size_t wf = 309 + 78;
    put("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 8 + 50 for the format chunk, 8 for the
    // data chunk's header, then the blocks. With 8192 bytes of blocks that is 8262.
    put32(static_cast<uint32_t>(4 + 8 + 50 + 8 + blocks.size()));
    put("WAVEfmt ", 8);
    put32(50);
    w.insert(w.end(), recording.begin() + wf, recording.begin() + wf + 50);
    put("data", 4);
    put32(static_cast<uint32_t>(blocks.size()));
    w.insert(w.end(), blocks.begin(), blocks.end());
    // The temporary stream closes at the end of this statement, so the file is complete when
    // ffmpeg opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(w.data()), w.size());
}

TEST(Ffmpeg, DecodesTheElementaryStreams) {
    const std::string dir = fixture_dir("elementary");
    Options o;
    o.output = dir + "/rec.qvr";
    o.elementary_dir = dir;
    o.channels = 2;
    o.seconds = 2;
    write(o);
    std::string out;
    for (const char* name : {"channel1.m4v", "channel2.m4v"}) {
        const std::string path = dir + "/" + name;
        ASSERT_EQ(run("ffmpeg -nostdin -v error -i " + path + " -f null -", &out), 0);
        EXPECT_EQ(out, "") << name;
        ASSERT_EQ(run("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                      "-of csv=p=0 " +
                          path,
                      &out),
                  0);
        EXPECT_EQ(lines(out), std::vector<std::string>{"50"}) << name;
    }

    const Bytes blocks = read_file(dir + "/audio.adpcm");
    // 32 blocks of 256 bytes, 8192 bytes in all.
    ASSERT_EQ(blocks.size(), 8u * 4 * 256);
    write_wav(dir + "/audio.wav", read_file(o.output), blocks);
    ASSERT_EQ(
        run("ffmpeg -nostdin -v error -i " + dir + "/audio.wav -f s16le " + dir + "/audio.pcm",
            &out),
        0);
    EXPECT_EQ(out, "");
    const Bytes pcm = read_file(dir + "/audio.pcm");
    // Each block decodes to 500 samples of 2 bytes, so 32 blocks give 16000 samples, which is 2
    // seconds at 8000 Hz.
    ASSERT_EQ(pcm.size(), 32u * 500 * 2);
    // A 440 Hz tone: 880 zero crossings a second, and loud.
    int crossings = 0;
    double energy = 0;
    int16_t last = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const auto s = static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8));
        // Adds 1 when the sign differs from the previous sample's, with zero counted as positive.
        crossings += (s >= 0) != (last >= 0);
        energy += static_cast<double>(s) * s;
        last = s;
    }
    // Two seconds at 880 crossings each make 1760; the margin allows for coding noise and the ends
    // of the tone.
    EXPECT_NEAR(crossings, 1760, 20);
    // The root mean square over all samples; near-silence with the right crossings would fail
    // here.
    EXPECT_GT(std::sqrt(energy / (pcm.size() / 2)), 5000);
}

// The recorder's 19-byte VOL describes the frames exactly as the encoder's own header
// does: both decode to the same pictures.
TEST(Ffmpeg, RecorderVolDecodesLikeTheEncodersOwnHeader) {
    const std::string dir = fixture_dir("vol");
    // Every size reuses the same folder, and each pass overwrites the files of the one before.
    for (const auto& [w, h] : {std::pair{352, 288}, std::pair{640, 480}, std::pair{176, 144}}) {
        Options o;
        o.output = dir + "/rec.qvr";
        o.elementary_dir = dir;
        o.channels = 1;
        o.audio = false;
        o.seconds = 1;
        o.width = w;
        o.height = h;
        write(o);
        const Bytes ours = read_file(dir + "/channel1.m4v");
        // Built from the same options as the recording, so its header describes the same picture
        // format.
        qvr_synth::VideoChannel encoder(o, 1, 0);
        Bytes theirs = encoder.encoder_header();
        ASSERT_GT(theirs.size(), 19u);
        // Swaps the first 19 bytes for the encoder's header and keeps the frames, so any
        // difference in the pictures comes from the header.
        theirs.insert(theirs.end(), ours.begin() + 19, ours.end());
        std::ofstream(dir + "/theirs.m4v", std::ios::binary)
            .write(reinterpret_cast<const char*>(theirs.data()), theirs.size());
        std::string a, b;
        // Passthrough stops ffmpeg from repeating or dropping frames to fit a rate, and framemd5
        // prints one hash line for each decoded frame.
        ASSERT_EQ(run("ffmpeg -nostdin -v error -i " + dir +
                          "/channel1.m4v -fps_mode passthrough -f framemd5 -",
                      &a),
                  0);
        ASSERT_EQ(run("ffmpeg -nostdin -v error -i " + dir +
                          "/theirs.m4v -fps_mode passthrough -f framemd5 -",
                      &b),
                  0);
        size_t frames = 0;
        // Lines starting with # are framemd5's own header, so the rest count the frames. Without
        // this count, two equally empty results would pass as equal.
        for (const std::string& line : lines(a))
            frames += line[0] != '#';
        EXPECT_EQ(frames, 25u) << a;
        EXPECT_EQ(a, b) << w << "x" << h;
    }
}

} // namespace
