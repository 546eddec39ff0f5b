// The MPEG-4 Part 2 video decoder filter: compressed frames of the FourCCs in
// kMpeg4Subtypes in, RGB32, RGB24 (bottom-up) or YV12 frames of the same size out.
//
// Each output frame keeps the times of the input sample it was decoded from. Preroll
// samples are decoded (later frames refer to them) but not delivered; a discontinuity
// flag on a sample that is not delivered goes to the next frame that is. After the start
// of streaming, a flush or the end of a stream, frames are delivered from the next key
// frame on. A frame the decoder cannot decode is skipped and the stream goes on.
//
// Frames are decoded on the streaming thread by default; on frame
// threads (SetDecodeThreads) a frame can come out a few input samples after its own; the end of the
// stream brings out every frame still held, a flush drops them.
#pragma once

#include "platform/codecpack/frame_converter.h"
#include "platform/codecpack/mpeg4_formats.h"
#include "platform/codecpack/mpeg4_stream.h"
#include "platform/media/video_transform_filter.h"

#include <deque>
#include <memory>
#include <optional>

class Mpeg4Decoder : public CVideoTransformFilter {
public:
    Mpeg4Decoder(IUnknown* outer, HRESULT* phr);
    ~Mpeg4Decoder() override;

    // The class factory's creation function.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    // The frame threads of the streams the next input connection opens; 0 (the default)
    // decodes on the streaming thread alone.
    void SetDecodeThreads(int threads);

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT GetOutputBufferSize(OutputBufferSize* size) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;

    // Decoding is not one frame in, one frame out: the streaming path is our own.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;

private:
    // What is kept of an input sample until its picture comes out.
    struct PendingSample {
        int64_t tag = 0;
        bool timed = false;
        bool stopTimed = false;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        bool preroll = false;
        bool discontinuity = false;
    };

    // The input opens the decoder; the output fixes the frame layout.
    HRESULT SetVideoFormat(PIN_DIRECTION direction, const VideoFormat* format) override;
    // Forgets everything decoded; the next frame delivered is a key frame.
    void ResetDecoding();
    // Delivers (or drops) every picture the decoder has ready.
    HRESULT DeliverPictures();
    HRESULT DeliverPicture(const AVFrame* picture, const PendingSample& sample);
    // Takes the pending entry of `tag` and those before it, which made no picture.
    std::optional<PendingSample> TakePending(int64_t tag);

    std::optional<codecpack::Mpeg4Input> m_input;
    std::optional<codecpack::OutputFormat> m_outputFormat;
    std::unique_ptr<codecpack::Mpeg4Stream> m_stream;
    codecpack::FrameConverter m_converter;
    std::deque<PendingSample> m_pending;
    int m_decodeThreads = 0;
    int64_t m_nextTag = 0;
    bool m_waitForKeyFrame = true;
    bool m_carryDiscontinuity = false;
};
