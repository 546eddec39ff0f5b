#include "platform/codecpack/mpeg4_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace codecpack {

namespace {

// Frame threads: each holds one frame in flight, so pictures come out up to
// (threads - 1) frames after their input, and every frame costs hand-overs between them.
// The player decodes a four-camera recording as four graphs at once, each already on its
// own streaming thread, and one thread decodes a camera's pictures many times faster
// than they play: by default a stream decodes on its streaming thread alone, whatever the
// processors. Frame threads cost CPU on any number of processors (four VGA graphs on
// three frame threads each spend a fifth more of it playing, and decode a quarter slower
// on four processors, than on one thread each); a caller that wants them asks for them.
constexpr int kMaxDecodeThreads = 4;
// Errors the decoder reports in a row while pictures are collected: each belongs to one
// broken frame, so a run this long means it reports the same failure again and again.
constexpr int kMaxErrorsInARow = 64;

} // namespace

std::unique_ptr<Mpeg4Stream> Mpeg4Stream::Open(uint32_t fourcc, int width, int height,
                                               const std::vector<uint8_t>& extradata, int threads,
                                               std::string* error) {
    const auto fail = [error](const char* why) -> std::unique_ptr<Mpeg4Stream> {
        if (error)
            *error = why;
        return nullptr;
    };
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return fail("libavcodec has no MPEG-4 decoder");
    if (extradata.size() > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return fail("codec data too large");
    std::unique_ptr<Mpeg4Stream> stream(new Mpeg4Stream);
    stream->context_ = avcodec_alloc_context3(codec);
    stream->packet_ = av_packet_alloc();
    stream->picture_ = av_frame_alloc();
    if (!stream->context_ || !stream->packet_ || !stream->picture_)
        return fail("out of memory");
    AVCodecContext* context = stream->context_;
    // The FourCC selects libavcodec's workarounds for the encoders that use it.
    context->codec_tag = fourcc;
    context->width = width;
    context->height = height;
    // Frame threads when asked for; slice threads never (the recorder's frames are one
    // slice each, and slice threads would only add wake-ups).
    context->thread_type = FF_THREAD_FRAME;
    context->thread_count = threads > 0 ? std::min(threads, kMaxDecodeThreads) : 1;
    if (!extradata.empty()) {
        context->extradata =
            static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata)
            return fail("out of memory");
        std::memcpy(context->extradata, extradata.data(), extradata.size());
        context->extradata_size = static_cast<int>(extradata.size());
    }
    if (avcodec_open2(context, codec, nullptr) < 0)
        return fail("the MPEG-4 decoder does not open");
    if (context->active_thread_type & FF_THREAD_FRAME)
        stream->threads_ = std::max(1, context->thread_count);
    return stream;
}

Mpeg4Stream::~Mpeg4Stream() {
    av_frame_free(&picture_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
}

bool Mpeg4Stream::Send(const uint8_t* data, size_t size, int64_t tag) {
    if (draining_ || !data || size == 0 || size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return false;
    av_packet_unref(packet_);
    // A copy with the zeroed padding the bitstream reader may read into.
    if (av_new_packet(packet_, static_cast<int>(size)) < 0)
        return false;
    std::memcpy(packet_->data, data, size);
    packet_->pts = tag;
    packet_->dts = AV_NOPTS_VALUE;
    inFlight_.push_back(tag);
    int result = avcodec_send_packet(context_, packet_);
    if (result == AVERROR(EAGAIN)) {
        // Pictures not collected yet: they are dropped rather than the new frame.
        while (avcodec_receive_frame(context_, picture_) == 0)
            av_frame_unref(picture_);
        result = avcodec_send_packet(context_, packet_);
    }
    av_packet_unref(packet_);
    // Once every thread holds a frame, each new one makes the oldest come out; an error
    // now is that frame's.
    if (static_cast<int>(inFlight_.size()) >= threads_) {
        if (result < 0)
            MarkOldestBroken();
        else
            inFlight_.pop_front();
    } else if (result < 0) {
        MarkOldestBroken();
    }
    return result >= 0;
}

void Mpeg4Stream::MarkOldestBroken() {
    if (inFlight_.empty())
        return;
    broken_.push_back(inFlight_.front());
    inFlight_.pop_front();
    while (broken_.size() > 64)
        broken_.pop_front();
}

void Mpeg4Stream::SendEnd() {
    if (!draining_)
        avcodec_send_packet(context_, nullptr);
    draining_ = true;
}

const AVFrame* Mpeg4Stream::Receive(bool* passedOver) {
    if (passedOver)
        *passedOver = false;
    for (int errors = 0;;) {
        av_frame_unref(picture_);
        const int result = avcodec_receive_frame(context_, picture_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return nullptr;
        // With frame threads a broken frame is reported when its turn to come out
        // arrives; the pictures after it are still there.
        if (result < 0) {
            MarkOldestBroken();
            if (passedOver)
                *passedOver = true;
            if (++errors >= kMaxErrorsInARow)
                return nullptr;
            continue;
        }
        errors = 0;
        // What came out before this picture is done with.
        while (!inFlight_.empty() && inFlight_.front() <= picture_->pts)
            inFlight_.pop_front();
        bool broken = false;
        while (!broken_.empty() && broken_.front() <= picture_->pts) {
            broken |= broken_.front() == picture_->pts;
            broken_.pop_front();
        }
        if (broken || (picture_->flags & AV_FRAME_FLAG_CORRUPT) || picture_->decode_error_flags) {
            if (passedOver)
                *passedOver = true;
            continue;
        }
        return picture_;
    }
}

void Mpeg4Stream::Flush() {
    av_frame_unref(picture_);
    avcodec_flush_buffers(context_);
    draining_ = false;
    inFlight_.clear();
    broken_.clear();
}

int64_t Mpeg4Stream::TagOf(const AVFrame* picture) {
    return picture->pts;
}

bool Mpeg4Stream::IsKeyPicture(const AVFrame* picture) {
    return picture->pict_type == AV_PICTURE_TYPE_I;
}

} // namespace codecpack
