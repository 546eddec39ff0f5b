// The command line: the agreed option names, clear errors on bad input.
#include "asf_check.h"

#include <gtest/gtest.h>

using namespace synth_test;

namespace {

TEST(Cli, WritesTheRecordingItIsAskedFor) {
    const std::string dir = fixture_dir("cli");
    std::string out;
    // Sets many options in one run, so that a name the program no longer knows fails here; the
    // checks below sample a few of their effects.
    ASSERT_EQ(run(std::string(QVR_SYNTH_BIN) + " --output " + dir +
                      "/rec.qvr --channels 2 "
                      "--no-audio --width 640 --height 480 --fps 10 --seconds 1 --gop 5 "
                      "--audio-definition 3 --stream-objects per-channel --vol-in-stream "
                      "--zeroed-continuation --mid-gop 2 --seed 9 --bitrate 300000 "
                      "--reuse-after 0 --elementary " +
                      dir + "/el",
                  &out),
              0)
        << out;
    // run merges standard error into the output, so a successful run must print nothing at all,
    // warnings included.
    EXPECT_EQ(out, "");
    const Bytes f = read_file(dir + "/rec.qvr");
    // Stops the test before the unchecked index below could read past a short file.
    ASSERT_GT(f.size(), 650u);
    EXPECT_EQ(f[649], 3);
    EXPECT_EQ(u32(f, 180 + 78), 640u);
    // More than 19 bytes means that the file holds something beyond the 19-byte VOL header.
    EXPECT_GT(read_file(dir + "/el/channel2.m4v").size(), 19u);
}

TEST(Cli, RefusesBadInputWithAMessage) {
    const std::string out_file = fixture_dir("cli_errors") + "/rec.qvr";
    // Several rows sit just past a limit, such as 5 channels where 4 is the most, or 16 where 15
    // is. The bare --gop comes last on its line, so nothing follows that could be taken as its
    // value.
    const struct {
        std::string args, message;
    } cases[] = {
        {"", "--output FILE is required"},
        {"--output " + out_file + " --channels 5", "--channels must be 0-4"},
        {"--output " + out_file + " --channels 0 --no-audio", "nothing to record"},
        {"--output " + out_file + " --width 351", "--width must be an even number"},
        {"--output " + out_file + " --fps x", "bad value for --fps: 'x'"},
        {"--output " + out_file + " --audio-definition 16", "--audio-definition must be 0-15"},
        {"--output " + out_file + " --stream-objects two", "bad value for --stream-objects"},
        {"--output " + out_file + " --seconds 0", "--seconds must be above 0"},
        {"--output " + out_file + " --gop", "--gop needs a value"},
        {"--output " + out_file + " --start-frames 0,12,x", "bad value for --start-frames"},
        {"--output " + out_file + " --start-frames 0,1,2,3,4", "--start-frames takes up to 4"},
        {"--output " + out_file + " --colour red", "unknown option --colour"},
        {"--output /nonexistent-folder/rec.qvr --seconds 1", "cannot create /nonexistent-folder"},
    };
    for (const auto& c : cases) {
        std::string out;
        // A crash would also give a nonzero status, so the message check below is what shows a
        // proper refusal.
        EXPECT_NE(run(std::string(QVR_SYNTH_BIN) + " " + c.args, &out), 0) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
    }
}

// The recorder's everyday recording: CIF with sound and about 20 payloads in each packet;
// how the packets reach the file does not change its bytes.
TEST(Cli, RecorderLikeRecordingIsDenseAndTheWritesLeaveTheBytesAlone) {
    const std::string dir = fixture_dir("cli_recorder_like");
    std::string out;
    ASSERT_EQ(run(std::string(QVR_SYNTH_BIN) + " --output " + dir +
                      "/rec.qvr --recorder-like --seconds 12",
                  &out),
              0)
        << out;
    // Spells out the settings that --recorder-like stands for; the two files must match byte for
    // byte.
    ASSERT_EQ(run(std::string(QVR_SYNTH_BIN) + " --output " + dir +
                      "/gathered.qvr --channels 4 --audio --width 352 --height 288 --fps 25 "
                      "--gop 25 --bitrate 320000 --seconds 12",
                  &out),
              0)
        << out;
    const Bytes f = read_file(dir + "/rec.qvr");
    // Compared inside EXPECT_TRUE so that a mismatch does not print both files.
    EXPECT_TRUE(f == read_file(dir + "/gathered.qvr"));
    uint64_t header_size = 0;
    // Called for the header size alone: the data object follows the header directly, so that size
    // is also its offset.
    header_objects(f, header_size);
    const Walk w = walk_packets(f, header_size);
    ASSERT_EQ(w.fault, "");
    // Guards the division below against a recording without packets.
    ASSERT_FALSE(w.send_times.empty());
    const double per_packet =
        static_cast<double>(w.payloads.size()) / static_cast<double>(w.send_times.size());
    EXPECT_GT(per_packet, 15.0);
    EXPECT_LT(per_packet, 30.0);
    EXPECT_EQ(u32(f, 180 + 78), 352u);
    // Sound is stream 1 here, with four objects a second: 12 * 4 = 48.
    EXPECT_EQ(w.objects.at(1).size(), 48u) << "12 s of sound";
    // At 25 frames a second, 12 seconds make 300 objects, one for each frame.
    EXPECT_EQ(w.objects.at(5).size(), 300u) << "12 s of channel 4";
}

TEST(Cli, HelpNamesTheElementaryFiles) {
    std::string out;
    ASSERT_EQ(run(std::string(QVR_SYNTH_BIN) + " --help", &out), 0);
    EXPECT_NE(out.find("channel<N>.m4v"), std::string::npos);
    EXPECT_NE(out.find("audio.adpcm"), std::string::npos);
}

} // namespace
