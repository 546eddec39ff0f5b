// Streams of the simulated recorder cut into frames as a source filter delivers them,
// FFmpeg's own decoding of them, and a source → decoder → sink chain to play them through.
#pragma once

#include "platform/codecpack/mpeg4_decoder.h"
#include "test_filters.h"

#include <cstdint>
#include <string>
#include <vector>

namespace codecpack_test {

using Bytes = std::vector<uint8_t>;

struct CompressedFrame {
    Bytes bytes; // a VOP, with the GOV header in front of it when there is one
    bool key = false;
};

// One channel's elementary MPEG-4 stream, written by qvr-synth.
struct Elementary {
    std::string path; // the .m4v file (VO + VOL header, then the frames)
    Bytes header;     // everything before the first frame
    Bytes vol;        // the VOL alone, from its start code on, as a source offers it
    std::vector<CompressedFrame> frames;
    int width = 0;
    int height = 0;
    REFERENCE_TIME frameTime = 0;
};

struct SynthOptions {
    int width = 178; // RGB24 rows of 534 bytes: padded to 536
    int height = 144;
    int fps = 25;
    double seconds = 2;
    int gop = 10;
};

// Writes the stream into a folder of this test program's own (removed at exit).
Elementary SynthStream(const SynthOptions& options = {});

// Frames cut at VOP start codes (00 00 01 B6); a GOV (00 00 01 B3) belongs to the VOP
// after it. `header` gets the bytes before the first frame.
std::vector<CompressedFrame> SplitFrames(const Bytes& stream, Bytes* header);

// `ffmpeg -i path -f rawvideo -pix_fmt PIXFMT -sws_flags FLAGS -`, cut into frames of
// `frameBytes`. Empty when ffmpeg fails.
std::vector<Bytes> FfmpegFrames(const std::string& path, const std::string& pixFmt,
                                size_t frameBytes);

// A compressed input type as the source offers it: VIDEOINFOHEADER, then `extradata`.
CMediaType Mpeg4Type(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME frameTime,
                     const Bytes& extradata);

// The frame number the picture's stamp carries, or -1 when it does not read.
int StampOf(const Bytes& frame, codecpack::OutputFormat format, int width, int height);
// Top-down packed rows of an output frame (RGB: the rows flipped and the pad dropped;
// YV12: planes reordered to Y, U, V), comparable with ffmpeg's rgb24/bgra/yuv420p output.
Bytes AsFfmpegLayout(const Bytes& frame, codecpack::OutputFormat format, int width, int height);
// ffmpeg's name of the pixel format that AsFfmpegLayout gives.
std::string FfmpegPixFmt(codecpack::OutputFormat format);
// The largest difference of two byte strings of the same size (256 when sizes differ).
int MaxDifference(const Bytes& a, const Bytes& b);

// Source → decoder → sink, connected and paused.
class Chain {
public:
    // The sink accepts `output` only. `decoder` may be given (a filter made elsewhere);
    // one made here decodes on `decodeThreads` frame threads (0: as it chooses).
    Chain(const CMediaType& input, codecpack::OutputFormat output, IBaseFilter* decoder = nullptr,
          int decodeThreads = 0);
    ~Chain();

    bool connected() const { return connected_; }
    HRESULT Send(const Bytes& bytes, const media_test::SampleProps& props);
    // Frame `index` of `stream` with its times (index × frame time), sync flag and the
    // given preroll and discontinuity flags.
    HRESULT SendFrame(const Elementary& stream, size_t index, bool preroll = false,
                      bool discontinuity = false, const Bytes& prefix = {});
    void Flush();
    void EndOfStream();

    media_test::TestSink& sink() { return *sink_; }
    IPin* decoderInput() const { return in_.get(); }
    IPin* decoderOutput() const { return out_.get(); }

private:
    media_test::Ref<media_test::TestSource> source_;
    media_test::Ref<media_test::TestSink> sink_;
    media_test::ComPtr<IBaseFilter> decoder_;
    media_test::ComPtr<IPin> in_, out_;
    bool connected_ = false;
};

} // namespace codecpack_test
