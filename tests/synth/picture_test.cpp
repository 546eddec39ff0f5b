// The stamp in every picture: painted, encoded, decoded by ffmpeg and read back.
#include "asf_check.h"
#include "picture.h"

#include <gtest/gtest.h>

using namespace synth_test;
using qvr_synth::Options;
using qvr_synth::PictureStamp;

namespace {

// Paints numbered pictures and checks that the frame and channel can be read back from them, first
// straight from the planes and then after encoding and decoding by ffmpeg. Picture holds one image
// as a full-size luma plane and two half-size chroma planes without row padding, and can read its
// own stamp or return a flipped copy. The ffmpeg test writes a recording and uses decode_rgb to
// get each channel's frames as packed RGB.
struct Picture {
    int width, height;
    Bytes y, u, v;
    // v takes its size from u, so u must stay declared before v. Width and height are expected to
    // be even.
    Picture(int w, int h) : width(w), height(h), y(w * h), u((w / 2) * (h / 2)), v(u.size()) {}
    std::optional<PictureStamp> read() const {
        return qvr_synth::read_stamp_yuv420(y.data(), width, u.data(), width / 2, v.data(),
                                            width / 2, width, height);
    }
    // The picture mirrored left to right and/or upside down.
    Picture flipped(bool horizontal, bool vertical) const {
        // Each target pixel is fetched from the opposite column or row: in a plane 4 wide, column
        // 0 comes from column 3. Both flips together turn the picture by 180 degrees.
        Picture p(width, height);
        auto plane = [&](const Bytes& from, Bytes& to, int w, int h) {
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    to[r * w + c] =
                        from[(vertical ? h - 1 - r : r) * w + (horizontal ? w - 1 - c : c)];
        };
        plane(y, p.y, width, height);
        plane(u, p.u, width / 2, height / 2);
        plane(v, p.v, width / 2, height / 2);
        return p;
    }
};

TEST(Stamp, ReadsBackUprightAndNotMirroredOrTurned) {
    for (const auto& [w, h] :
         {std::pair{160, 120}, std::pair{352, 288}, std::pair{640, 480}, std::pair{1024, 768}})
        for (int channel = 1; channel <= 4; ++channel)
            for (int frame : {0, 1, 0x5A3C, 65535}) {
                Picture p(w, h);
                qvr_synth::PicturePainter(w, h, channel, 7)
                    .paint(p.y.data(), w, p.u.data(), w / 2, p.v.data(), w / 2, frame);
                const auto s = p.read();
                ASSERT_TRUE(s) << w << "x" << h << " channel " << channel << " frame " << frame;
                EXPECT_EQ(s->frame, frame);
                EXPECT_EQ(s->channel, channel);
                // A flipped picture must give no stamp at all. A wrong number would be worse, as a
                // player that shows the picture mirrored could then go unnoticed.
                EXPECT_FALSE(p.flipped(true, false).read()) << "mirrored " << w << "x" << h;
                EXPECT_FALSE(p.flipped(false, true).read()) << "upside down " << w << "x" << h;
                EXPECT_FALSE(p.flipped(true, true).read()) << "turned " << w << "x" << h;
            }
}

// Decodes stream `map` of `path` to RGB24 frames with ffmpeg.
std::vector<Bytes> decode_rgb(const std::string& path, const std::string& map, int w, int h) {
    // The hash gives each mapped stream of a recording its own raw file, without the colons of the
    // map in the file name.
    const std::string raw = path + "." + std::to_string(std::hash<std::string>{}(map)) + ".rgb";
    std::string out;
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, which would
    // shift the numbers. EXPECT is used because ASSERT can't return from a function that has a
    // result.
    EXPECT_EQ(run("ffmpeg -nostdin -v error -y -i " + path + " -map " + map +
                      " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 " + raw,
                  &out),
              0)
        << out;
    const Bytes all = read_file(raw);
    const size_t frame = static_cast<size_t>(w) * h * 3;
    std::vector<Bytes> frames;
    // An incomplete frame at the end is dropped, so a short decode shows up in the caller's frame
    // count.
    for (size_t at = 0; at + frame <= all.size(); at += frame)
        frames.emplace_back(all.begin() + at, all.begin() + at + frame);
    return frames;
}

TEST(Stamp, EveryChannelReadsItsFrameNumbersFromDecodedVideo) {
    struct Case {
        int channels, width, height;
        int64_t bitrate;
    };
    // The second case averages only 100000 / 25 / 8 = 500 bytes a frame at 640x480, so the stamp
    // has to survive coarse compression.
    for (const Case c : {Case{4, 352, 288, 512000}, Case{1, 640, 480, 100000}}) {
        Options o;
        o.output = fixture_dir("stamp_" + std::to_string(c.width)) + "/rec.qvr";
        o.channels = c.channels;
        o.width = c.width;
        o.height = c.height;
        o.bitrate = c.bitrate;
        // With one stream object per channel, ffmpeg sees each channel as a video stream of its
        // own, and "0:v:k" selects channel k + 1.
        o.stream_objects = qvr_synth::StreamObjects::PerChannel;
        o.vol_in_stream = true;
        o.seconds = 2;
        write(o);
        for (int k = 0; k < c.channels; ++k) {
            const auto frames = decode_rgb(o.output, "0:v:" + std::to_string(k), c.width, c.height);
            ASSERT_EQ(frames.size(), 50u);
            for (int i = 0; i < 50; ++i) {
                const auto s =
                    qvr_synth::read_stamp_rgb24(frames[i].data(), c.width * 3, c.width, c.height);
                ASSERT_TRUE(s) << "channel " << k + 1 << " frame " << i;
                EXPECT_EQ(s->frame, i);
                EXPECT_EQ(s->channel, k + 1);
            }
        }
    }
}

} // namespace
