/*
 * Makes the video and sound of a simulated recording with libavcodec: MPEG-4 video from painted
 * pictures and mono MS ADPCM from a 440 Hz tone. Callers ask for frames and blocks by index,
 * strictly in order, because each call moves the encoder on. With a cycle length set, the first
 * cycle is encoded and kept, and later indexes are served from it without encoding. Encoder
 * failures throw std::runtime_error, a request out of order std::logic_error.
 */
#include "media_sources.h"

#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace qvr_synth {
namespace {

[[noreturn]] void fail(const std::string& what, int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    throw std::runtime_error(what + ": " + text);
}

// The libav free functions take the address of a pointer and set it to null; here that is only the
// parameter, as unique_ptr is already letting go of its own copy.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Sends one frame and takes the one packet it gives (neither encoder delays).
std::vector<uint8_t> encode_one(AVCodecContext* ctx, AVFrame* frame, AVPacket* packet, bool* key) {
    int err = avcodec_send_frame(ctx, frame);
    if (err < 0)
        fail("encoding failed", err);
    err = avcodec_receive_packet(ctx, packet);
    if (err < 0)
        fail("the encoder gave no packet", err);
    // The bytes are copied out first, because the unref below gives up the packet's data so that
    // the same packet can be used for the next frame.
    std::vector<uint8_t> out(packet->data, packet->data + packet->size);
    // Null for audio, which has no key frames to report.
    if (key)
        *key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(packet);
    return out;
}

bool starts_with_code(const std::vector<uint8_t>& d, size_t at, uint8_t code) {
    // The size is tested first, so a short frame gives false and is never read past its end.
    return d.size() >= at + 4 && d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 1 &&
           d[at + 3] == code;
}

} // namespace

// Width and height must fit 13 bits. The width is split 4, 8 and 1 bits over bytes 13 to 15, the
// height 6 and 7 bits over bytes 15 and 16; the masks keep the other bits. 640x480 gives 0x51,
// 0x40, 0x43, 0xC1.
std::array<uint8_t, 19> recorder_vol(int width, int height) {
    std::array<uint8_t, 19> vol = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20, 0x00, 0xC8,
                                   0x88, 0xBA, 0x98, 0x51, 0x40, 0x43, 0xC1, 0x41, 0x83};
    // 13-bit width and height, each between marker bits.
    vol[13] = static_cast<uint8_t>((vol[13] & 0xF0) | ((width >> 9) & 0x0F));
    vol[14] = static_cast<uint8_t>((width >> 1) & 0xFF);
    vol[15] =
        static_cast<uint8_t>(((width << 7) & 0x80) | (vol[15] & 0x40) | ((height >> 7) & 0x3F));
    vol[16] = static_cast<uint8_t>(((height << 1) & 0xFE) | (vol[16] & 0x01));
    return vol;
}

// Rewrites the time code of the group-of-VOP header at the start of `frame`: hours (5
// bits), minutes (6), a marker bit, seconds (6).
void set_gov_time(std::vector<uint8_t>& frame, int64_t seconds) {
    // 3725 seconds is 1:02:05, so the code is 8192 + 256 + 64 + 5 = 8517. The hours wrap at 32 to
    // stay within their five bits.
    const uint32_t code = static_cast<uint32_t>(
        ((seconds / 3600) % 32) << 13 | ((seconds / 60) % 60) << 7 | 1u << 6 | (seconds % 60));
    // The time code is the top 18 of the 24 bits after the four-byte start code, so the frame must
    // have at least seven bytes. The low six bits belong to what follows and are kept.
    uint32_t bits = static_cast<uint32_t>(frame[4]) << 16 | frame[5] << 8 | frame[6];
    bits = (bits & 0x3F) | (code << 6);
    frame[4] = static_cast<uint8_t>(bits >> 16);
    frame[5] = static_cast<uint8_t>(bits >> 8);
    frame[6] = static_cast<uint8_t>(bits);
}

// The channel's own options: its first key frame stands in mid_gop.
static Options with_first_key(Options options, int channel) {
    options.mid_gop = first_key_frame(options, channel);
    return options;
}

class VideoChannel::Encoder {
public:
    Encoder(const Options& o) {
        av_log_set_level(AV_LOG_ERROR);
        const AVCodec* codec = avcodec_find_encoder_by_name("mpeg4");
        if (!codec)
            throw std::runtime_error("libavcodec has no mpeg4 encoder");
        ctx.reset(avcodec_alloc_context3(codec));
        ctx->width = o.width;
        ctx->height = o.height;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = {1, kVideoTimeResolution};
        ctx->framerate = {o.fps, 1};
        // libavcodec's rate control takes the frame rate from the time base, which here
        // ticks 30000 times a second; the quantiser is chosen per frame below instead.
        ctx->bit_rate = o.bitrate;
        // Makes the encoder take its quantiser from each frame's `quality`, which encode_next
        // sets.
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        target_bits_per_frame = static_cast<double>(o.bitrate) / o.fps;
        // Down to the finest quantiser, so that a high bitrate gives large frames.
        ctx->qmin = 1;
        // The lower limit exists a second time in lambda units; it has to come down along with
        // qmin.
        av_opt_set_int(ctx.get(), "lmin", FF_QP2LAMBDA, AV_OPT_SEARCH_CHILDREN);
        // Key frames are placed by hand; the encoder must not add any of its own.
        ctx->gop_size = 600;
        // B-frames would make the encoder hold frames back, and encode_one needs a packet for each
        // frame it sends.
        ctx->max_b_frames = 0;
        ctx->thread_count = 1;
        // The global header puts the stream header into extradata, from where the VideoChannel
        // constructor copies it.
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
        // Set so high that a change of scene does not bring in a key frame.
        av_opt_set_int(ctx.get(), "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
        int err = avcodec_open2(ctx.get(), codec, nullptr);
        if (err < 0)
            fail("cannot open the mpeg4 encoder", err);
        frame.reset(av_frame_alloc());
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = o.width;
        frame->height = o.height;
        err = av_frame_get_buffer(frame.get(), 0);
        if (err < 0)
            fail("cannot allocate a picture", err);
        packet.reset(av_packet_alloc());
    }
    CodecContextPtr ctx;
    FramePtr frame;
    PacketPtr packet;
    int64_t encoded = 0;
    double target_bits_per_frame = 0;
    double bits = 0;      // written so far
    double quantiser = 8; // for the next frame, 1..31
};

VideoChannel::VideoChannel(const Options& options, int channel, int64_t cycle_frames)
    : options_(with_first_key(options, channel)), cycle_frames_(cycle_frames),
      encoder_(std::make_unique<Encoder>(options)),
      painter_(std::make_unique<PicturePainter>(options.width, options.height, channel,
                                                static_cast<uint32_t>(options.seed))) {
    AVCodecContext* ctx = encoder_->ctx.get();
    encoder_header_.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
    if (options_.mid_gop > 0) {
        // The channel joins a GOP already under way: its first frames predict from a key
        // frame that is not in the recording.
        encode_next(-1, true);
    }
}

VideoChannel::~VideoChannel() = default;

EncodedFrame VideoChannel::encode_next(int picture, bool key) {
    AVFrame* f = encoder_->frame.get();
    // The encoder may still hold the last picture as its reference; painting over a shared buffer
    // would change it, so a shared one is copied first.
    int err = av_frame_make_writable(f);
    if (err < 0)
        fail("cannot write a picture", err);
    painter_->paint(f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                    f->linesize[2], picture & 0xFFFF);
    // With a lead frame, the first call has index -1 and the time 0, and frame 0 follows one frame
    // later. The times thus start at 0 and rise either way.
    f->pts = encoder_time(encoder_->encoded++ - lead_frames());
    f->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_P;
    f->quality = static_cast<int>(std::lround(encoder_->quantiser)) * FF_QP2LAMBDA;
    f->key_frame = key ? 1 : 0;
    EncodedFrame out;
    out.data = encode_one(encoder_->ctx.get(), f, encoder_->packet.get(), &out.key);
    // A small rate control of our own: steer the quantiser so that the bits written so
    // far follow the bitrate.
    Encoder& e = *encoder_;
    e.bits += 8.0 * static_cast<double>(out.data.size());
    // `encoded` already includes this frame. If twice the wanted bits are written, the quantiser
    // grows by 2^0.3, about 1.23, so 8 becomes about 9.8 and the next frame is coded with 10.
    const double wanted = e.target_bits_per_frame * static_cast<double>(e.encoded);
    e.quantiser = std::clamp(e.quantiser * std::pow(e.bits / wanted, 0.3), 1.0, 31.0);
    if (out.key != key)
        throw std::runtime_error("the mpeg4 encoder did not keep the key-frame plan");
    // A key frame opens a group of VOPs (its header carries the time in whole seconds,
    // from which the VOPs count); other frames are a VOP alone.
    if (!starts_with_code(out.data, 0, key ? 0xB3 : 0xB6))
        throw std::runtime_error("the mpeg4 encoder gave a frame of an unexpected form");
    return out;
}

int64_t VideoChannel::lead_frames() const {
    return options_.mid_gop > 0 ? 1 : 0;
}

int64_t VideoChannel::encoder_time(int64_t index) const {
    const int64_t n = index + lead_frames();
    // Worked out from the frame number and rounded to the nearest tick, so errors do not add up.
    // At 7 frames a second and 30000 ticks, frame 1 is at 30003 / 7 = 4286.
    return (n * kVideoTimeResolution + options_.fps / 2) / options_.fps;
}

// The reference holds only until the next call, which may overwrite `current_` or make `cycle_`
// move its frames.
const EncodedFrame& VideoChannel::frame(int64_t index) {
    if (index != next_index_)
        throw std::logic_error("video frames must be asked for in order");
    ++next_index_;
    const int64_t first_key = options_.mid_gop;
    if (cycle_frames_ > 0 && index >= first_key + cycle_frames_) {
        // A repeated frame; a key frame gets its group-of-VOP time set to where it now
        // stands, so the stream's own times keep increasing.
        current_ = cycle_[static_cast<size_t>((index - first_key) % cycle_frames_)];
        if (current_.key)
            set_gov_time(current_.data, encoder_time(index) / kVideoTimeResolution);
        return current_;
    }
    // Frames before the first key frame are always predicted ones.
    const bool key = index >= first_key && (index - first_key) % options_.gop == 0;
    current_ = encode_next(static_cast<int>(index), key);
    // Storing starts at the first key frame, so each repeat opens with a frame that needs nothing
    // before it.
    if (cycle_frames_ > 0 && index >= first_key) {
        cycle_.push_back(current_);
        return cycle_.back();
    }
    return current_;
}

class AudioTrack::Encoder {
public:
    Encoder() {
        const AVCodec* codec = avcodec_find_encoder_by_name("adpcm_ms");
        if (!codec)
            throw std::runtime_error("libavcodec has no adpcm_ms encoder");
        ctx.reset(avcodec_alloc_context3(codec));
        ctx->sample_fmt = AV_SAMPLE_FMT_S16;
        ctx->sample_rate = kAudioSampleRate;
        av_channel_layout_default(&ctx->ch_layout, 1);
        ctx->time_base = {1, kAudioSampleRate};
        // Must be set before the encoder is opened, which works out its block and frame size from
        // it; the test below makes sure it took effect.
        av_opt_set_int(ctx->priv_data, "block_size", kAudioBlockAlign, 0);
        int err = avcodec_open2(ctx.get(), codec, nullptr);
        if (err < 0)
            fail("cannot open the adpcm_ms encoder", err);
        if (ctx->block_align != kAudioBlockAlign || ctx->frame_size != kAudioSamplesPerBlock)
            throw std::runtime_error("the adpcm_ms encoder does not use 256-byte blocks");
        frame.reset(av_frame_alloc());
        frame->format = AV_SAMPLE_FMT_S16;
        frame->nb_samples = kAudioSamplesPerBlock;
        frame->sample_rate = kAudioSampleRate;
        av_channel_layout_default(&frame->ch_layout, 1);
        err = av_frame_get_buffer(frame.get(), 0);
        if (err < 0)
            fail("cannot allocate audio samples", err);
        packet.reset(av_packet_alloc());
    }
    CodecContextPtr ctx;
    FramePtr frame;
    PacketPtr packet;
};

AudioTrack::AudioTrack(int64_t cycle_blocks)
    : cycle_blocks_(cycle_blocks), encoder_(std::make_unique<Encoder>()) {
    AVCodecContext* ctx = encoder_->ctx.get();
    extra_.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
    if (extra_.size() != 32)
        throw std::runtime_error("the adpcm_ms encoder gave no 32-byte format extra");
}

AudioTrack::~AudioTrack() = default;

const std::vector<uint8_t>& AudioTrack::block(int64_t index) {
    if (index != next_index_)
        throw std::logic_error("audio blocks must be asked for in order");
    ++next_index_;
    // Blocks are repeated unchanged, as nothing in them is rewritten for the new position.
    if (cycle_blocks_ > 0 && index >= cycle_blocks_)
        return cycle_[static_cast<size_t>(index % cycle_blocks_)];
    AVFrame* f = encoder_->frame.get();
    int err = av_frame_make_writable(f);
    if (err < 0)
        fail("cannot write audio samples", err);
    auto* samples = reinterpret_cast<int16_t*>(f->data[0]);
    for (int i = 0; i < kAudioSamplesPerBlock; ++i) {
        const int64_t n = index * kAudioSamplesPerBlock + i;
        // Taking the remainder keeps `t` below one second, so precision does not fall in a long
        // recording. Both sines complete whole turns in a second, so the wave runs on without a
        // jump.
        const double t = static_cast<double>(n % kAudioSampleRate) / kAudioSampleRate;
        // Swells between 0.15 and 0.75 once a second, so the peak is about 24575 and stays well
        // inside 16 bits.
        const double loudness = 0.45 + 0.3 * std::sin(2 * M_PI * t);
        samples[i] =
            static_cast<int16_t>(std::lround(32767 * loudness * std::sin(2 * M_PI * 440 * t)));
    }
    f->pts = index * kAudioSamplesPerBlock;
    current_ = encode_one(encoder_->ctx.get(), f, encoder_->packet.get(), nullptr);
    if (current_.size() != kAudioBlockAlign)
        throw std::runtime_error("the adpcm_ms encoder gave a block of another size");
    if (cycle_blocks_ > 0) {
        cycle_.push_back(current_);
        return cycle_.back();
    }
    return current_;
}

} // namespace qvr_synth
