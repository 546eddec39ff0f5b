// The simulated cameras and microphone: pictures and sound encoded by libavcodec into
// the recorder's MPEG-4 frames and MS ADPCM blocks.
#pragma once

#include "options.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qvr_synth {

class PicturePainter;

// The recorder's VOL header (video object and video object layer start codes and the
// layer header: Simple profile, time increment resolution 30000, rectangular, no
// interlace, H.263 quantisation, no resync markers, no data partitioning) for a
// picture of `width` x `height`.
std::array<uint8_t, 19> recorder_vol(int width, int height);

// VOP time increment resolution of every video stream.
constexpr int kVideoTimeResolution = 30000;

struct EncodedFrame {
    std::vector<uint8_t> data; // no VOL; a key frame begins with a group-of-VOP header
    bool key = false;
};

// One camera channel. Frames are asked for in order 0, 1, 2, ...
class VideoChannel {
public:
    // `cycle_frames` > 0: frames from the first key frame on are encoded for one cycle of
    // that many frames (a whole number of GOPs) and then repeated.
    VideoChannel(const Options& options, int channel, int64_t cycle_frames);
    ~VideoChannel();
    VideoChannel(const VideoChannel&) = delete;
    VideoChannel& operator=(const VideoChannel&) = delete;

    const EncodedFrame& frame(int64_t index);
    // Index of the channel's first key frame.
    int64_t first_key_index() const { return options_.mid_gop; }
    // The encoder's own global header (its VOS, VO and VOL), for comparison.
    const std::vector<uint8_t>& encoder_header() const { return encoder_header_; }

private:
    class Encoder;
    EncodedFrame encode_next(int picture, bool key);
    int64_t lead_frames() const; // encoded in front of frame 0 and dropped
    // The encoder's time stamp (1/30000 s) of frame `index`.
    int64_t encoder_time(int64_t index) const;

    Options options_;
    int64_t cycle_frames_;
    std::unique_ptr<Encoder> encoder_;
    std::unique_ptr<PicturePainter> painter_;
    std::vector<uint8_t> encoder_header_;
    int64_t next_index_ = 0;
    EncodedFrame current_;
    std::vector<EncodedFrame> cycle_;
};

// MS ADPCM, mono.
constexpr int kAudioSampleRate = 8000;
constexpr int kAudioBlockAlign = 256;
constexpr int kAudioSamplesPerBlock = (kAudioBlockAlign - 7) * 2 + 2; // 500

// The audio track: a 440 Hz tone whose loudness swells and fades once a second.
// Blocks are asked for in order 0, 1, 2, ...
class AudioTrack {
public:
    // `cycle_blocks` > 0: that many blocks are encoded and then repeated.
    explicit AudioTrack(int64_t cycle_blocks);
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    const std::vector<uint8_t>& block(int64_t index);
    // The 32 extra bytes of the WAVEFORMATEX: samples per block, coefficient count and
    // the coefficient pairs, as the encoder gives them.
    const std::vector<uint8_t>& format_extra() const { return extra_; }

private:
    class Encoder;
    int64_t cycle_blocks_;
    std::unique_ptr<Encoder> encoder_;
    std::vector<uint8_t> extra_;
    int64_t next_index_ = 0;
    std::vector<uint8_t> current_;
    std::vector<std::vector<uint8_t>> cycle_;
};

} // namespace qvr_synth
