/*
 * Makes test video with the qvr-synth tool, cuts it into frames and plays those through a source,
 * the decoder and a sink. SynthStream runs the tool and passes the resulting file to SplitFrames;
 * a Chain connects and pauses its filters on construction, takes frames through SendFrame and
 * leaves the results in its sink. StampOf reads the frame number out of an output picture once
 * AsFfmpegLayout has brought it to packed rows, while MaxDifference compares pictures byte by
 * byte. The synthesized files share one folder per process, made on first use.
 */
#include "decoder_fixture.h"
#include "command.h"

#include "picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace media_test;

namespace codecpack_test {

namespace {

// This program's fixture folder, removed when it ends.
class FixtureFolder {
public:
    FixtureFolder() {
        // The process id keeps test programs that run at the same time out of each other's folder.
        path_ = std::filesystem::path(CODECPACK_FIXTURES) / ("run-" + std::to_string(getpid()));
        std::filesystem::create_directories(path_);
    }
    ~FixtureFolder() {
        // With an error_code a failed removal is not thrown; an exception leaving a destructor
        // would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& Fixtures() {
    // Created by the first call and destroyed at normal program exit, which is when the folder
    // goes.
    static FixtureFolder folder;
    return folder.path();
}

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bound also covers the code byte after 00 00 01, so callers may read s[i + 3] whenever this
// is true.
bool IsStartCode(const Bytes& s, size_t i) {
    return i + 3 < s.size() && s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1;
}

} // namespace

// The first pass collects the offsets where frames begin, the second cuts the stream there. A
// frame runs up to the next offset, so whatever lies between two frames stays with the earlier
// one.
std::vector<CompressedFrame> SplitFrames(const Bytes& stream, Bytes* header) {
    std::vector<size_t> starts;
    // Set while a GOV waits for its VOP, so that the pair gives one offset. A GOV at 40 and VOPs
    // at 47 and 900 give the starts 40 and 900.
    bool afterGov = false;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (!IsStartCode(stream, i))
            continue;
        const uint8_t code = stream[i + 3];
        if (code == 0xB3) {
            starts.push_back(i);
            afterGov = true;
        } else if (code == 0xB6) {
            if (!afterGov)
                starts.push_back(i);
            afterGov = false;
        }
        // Together with the loop's own step this moves three bytes on, past the 00 00 01 just
        // matched.
        i += 2;
    }
    std::vector<CompressedFrame> frames;
    // A stream without any frame goes into the header whole. A null header skips this.
    if (header)
        header->assign(stream.begin(),
                       stream.begin() + (starts.empty() ? stream.size() : starts[0]));
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
        CompressedFrame frame;
        frame.bytes.assign(stream.begin() + starts[k], stream.begin() + end);
        // The two bits after the VOP start code give its coding type; 0 is intra.
        for (size_t i = 0; i + 4 < frame.bytes.size(); ++i) {
            // The VOP is searched for because a GOV may stand in front of it. A frame that ends
            // right after the VOP code keeps key at false.
            if (IsStartCode(frame.bytes, i) && frame.bytes[i + 3] == 0xB6) {
                frame.key = (frame.bytes[i + 4] >> 6) == 0;
                break;
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

Elementary SynthStream(const SynthOptions& o) {
    static int counter = 0;
    // The counter gives each call a folder of its own, so an earlier stream's file stays valid.
    const auto folder = Fixtures() / ("stream" + std::to_string(++counter));
    std::filesystem::create_directories(folder);
    const std::string command =
        std::string("'") + QVR_SYNTH + "' --output '" + (folder / "rec.qvr").string() +
        "' --channels 1 --no-audio --width " + std::to_string(o.width) + " --height " +
        std::to_string(o.height) + " --fps " + std::to_string(o.fps) + " --seconds " +
        std::to_string(o.seconds) + " --gop " + std::to_string(o.gop) + " --elementary '" +
        folder.string() + "' >/dev/null";
    Elementary e;
    if (std::system(command.c_str()) != 0) {
        // ADD_FAILURE records the failure and lets the function go on; an ASSERT macro would not
        // compile in a function that returns a value. The caller gets an Elementary without
        // frames.
        ADD_FAILURE() << "qvr-synth failed: " << command;
        return e;
    }
    e.path = (folder / "channel1.m4v").string();
    e.frames = SplitFrames(ReadFile(e.path), &e.header);
    // VOL start codes end in 0x20 to 0x2F, hence the mask over the low four bits. The VOL is taken
    // from there to the end of the header, and stays empty if none is found.
    for (size_t i = 0; i + 3 < e.header.size(); ++i)
        if (IsStartCode(e.header, i) && (e.header[i + 3] & 0xF0) == 0x20) {
            e.vol.assign(e.header.begin() + i, e.header.end());
            break;
        }
    e.width = o.width;
    e.height = o.height;
    // Reference time counts units of 100 ns: 25 fps gives 400000, and 30 fps is cut to 333333.
    e.frameTime = 10'000'000 / o.fps;
    return e;
}

std::vector<Bytes> FfmpegFrames(const std::string& path, const std::string& pixFmt,
                                size_t frameBytes) {
    // Passthrough keeps ffmpeg from repeating or dropping frames to hold a steady rate, so the
    // output lines up with the input frame by frame.
    const std::string command = "ffmpeg -nostdin -v error -i " + test_support::ShellQuoted(path) +
                                " -fps_mode passthrough -f rawvideo -pix_fmt " + pixFmt +
                                " -sws_flags bilinear -";
    const test_support::CommandResult result = test_support::RunCommand(command);
    std::vector<Bytes> frames;
    // A frame size of zero has to stop here, since the loop below would never advance.
    if (result.status != 0 || frameBytes == 0)
        return frames;
    // A partial frame at the end of the output is dropped.
    for (size_t at = 0; at + frameBytes <= result.output.size(); at += frameBytes)
        frames.emplace_back(result.output.begin() + at, result.output.begin() + at + frameBytes);
    return frames;
}

CMediaType Mpeg4Type(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME frameTime,
                     const Bytes& extradata) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetTemporalCompression(TRUE);
    type.SetVariableSize();
    // One block holds the header and, directly behind it, the extradata.
    BYTE* block =
        type.AllocFormatBuffer(static_cast<ULONG>(sizeof(VIDEOINFOHEADER) + extradata.size()));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    vih->AvgTimePerFrame = frameTime;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    vih->bmiHeader.biCompression = subtype.Data1;
    std::copy(extradata.begin(), extradata.end(), block + sizeof(VIDEOINFOHEADER));
    return type;
}

Bytes AsFfmpegLayout(const Bytes& frame, codecpack::OutputFormat format, int width, int height) {
    const auto layout = codecpack::LayoutOf(format, width, height);
    // The empty result marks a frame of the wrong size; StampOf turns it into -1.
    if (frame.size() != layout.bytes)
        return {};
    if (format == codecpack::OutputFormat::Yv12) {
        const size_t luma = size_t(width) * height;
        // YV12 stores V before U. At 162x120 the luma takes 19440 bytes and each chroma plane
        // 4860, so V starts at 19440 and U at 24300.
        const size_t chroma = layout.chromaWidth * layout.chromaHeight;
        Bytes out(frame.begin(), frame.begin() + luma);
        out.insert(out.end(), frame.begin() + luma + chroma, frame.end()); // U
        out.insert(out.end(), frame.begin() + luma, frame.begin() + luma + chroma);
        return out;
    }
    // The bytes of a row that carry pixels. For RGB24 at width 162 that is 486 of a 488-byte
    // stride.
    const size_t row = size_t(width) * (format == codecpack::OutputFormat::Rgb32 ? 4 : 3);
    Bytes out;
    // The frame is stored bottom row first, so reading from the last stored row back to the first
    // gives top-down order.
    for (int y = height - 1; y >= 0; --y) {
        const auto begin = frame.begin() + layout.rgbStride * y;
        out.insert(out.end(), begin, begin + row);
    }
    return out;
}

// RGB samples lie in memory as blue, green, red, which ffmpeg calls bgra and bgr24.
std::string FfmpegPixFmt(codecpack::OutputFormat format) {
    switch (format) {
    case codecpack::OutputFormat::Rgb32:
        return "bgra";
    case codecpack::OutputFormat::Rgb24:
        return "bgr24";
    case codecpack::OutputFormat::Yv12:
        break;
    }
    return "yuv420p";
}

int StampOf(const Bytes& frame, codecpack::OutputFormat format, int width, int height) {
    const Bytes packed = AsFfmpegLayout(frame, format, width, height);
    if (packed.empty())
        return -1;
    std::optional<qvr_synth::PictureStamp> stamp;
    if (format == codecpack::OutputFormat::Yv12) {
        const uint8_t* y = packed.data();
        // The planes are in the order Y, U, V here, because AsFfmpegLayout has already swapped
        // them.
        const uint8_t* u = y + width * height;
        const uint8_t* v = u + (width / 2) * (height / 2);
        stamp = qvr_synth::read_stamp_yuv420(y, width, u, width / 2, v, width / 2, width, height);
    } else {
        const size_t bytes = format == codecpack::OutputFormat::Rgb32 ? 4 : 3;
        Bytes rgb(size_t(width) * height * 3);
        for (size_t p = 0; p < size_t(width) * height; ++p) {
            // Red and blue change places for the RGB24 reader, and the fourth byte of an RGB32
            // pixel is left out.
            rgb[p * 3] = packed[p * bytes + 2];
            rgb[p * 3 + 1] = packed[p * bytes + 1];
            rgb[p * 3 + 2] = packed[p * bytes];
        }
        stamp = qvr_synth::read_stamp_rgb24(rgb.data(), width * 3, width, height);
    }
    return stamp ? stamp->frame : -1;
}

// The 256 for unequal sizes is above the 255 two bytes can differ by, so it fails any limit set
// for real pictures. Two empty strings give 0.
int MaxDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// Returns at the first step that fails and leaves connected_ false, so a test has to check
// connected() before it sends anything.
Chain::Chain(const CMediaType& input, codecpack::OutputFormat output, IBaseFilter* decoder,
             int decodeThreads) {
    source_ = MakeRef<TestSource>(std::vector<CMediaType>{input}, 1 << 20);
    const GUID subtype = codecpack::SubtypeOf(output);
    SinkOptions options;
    // The output pin is connected without a proposed type, so this filter is what makes the pins
    // settle on the wanted format.
    options.accept = [subtype](const CMediaType& t) { return t.subtype == subtype; };
    sink_ = MakeRef<TestSink>(options);
    if (decoder) {
        // This reference belongs to decoder_; the caller keeps its own.
        decoder->AddRef();
        *decoder_.put() = decoder;
    } else {
        HRESULT hr = S_OK;
        auto* made = static_cast<Mpeg4Decoder*>(Mpeg4Decoder::CreateInstance(nullptr, &hr));
        made->SetDecodeThreads(decodeThreads);
        // The temporary reference keeps the new object alive during the query. After the release
        // only decoder_ holds it.
        made->NonDelegatingAddRef();
        made->NonDelegatingQueryInterface(IID_IBaseFilter, decoder_.put_void());
        made->NonDelegatingRelease();
    }
    if (decoder_->FindPin(L"In", in_.put()) != S_OK ||
        decoder_->FindPin(L"Out", out_.put()) != S_OK)
        return;
    // The input comes first because the decoder's output types take their size from the input
    // type.
    if (source_->Output()->Connect(in_.get(), nullptr) != S_OK)
        return;
    if (out_->Connect(sink_->Input(), nullptr) != S_OK)
        return;
    // Pausing runs from the sink up to the source, so each filter is ready before the one that
    // feeds it.
    connected_ = sink_->Pause() == S_OK && decoder_->Pause() == S_OK && source_->Pause() == S_OK;
}

Chain::~Chain() {
    // The source stops first so that nothing is delivered into a stopped filter. Disconnecting
    // comes last, because a DirectShow pin refuses it while its filter is active.
    source_->Stop();
    decoder_->Stop();
    sink_->Stop();
    DisconnectBoth(out_.get());
    DisconnectBoth(in_.get());
}

HRESULT Chain::Send(const Bytes& bytes, const SampleProps& props) {
    return source_->Send(bytes, props);
}

HRESULT Chain::SendFrame(const Elementary& stream, size_t index, bool preroll, bool discontinuity,
                         const Bytes& prefix) {
    // The index must be below stream.frames.size(); it is not checked. With a frame time of
    // 400000, frame 3 runs from 1200000 to 1600000.
    SampleProps props;
    props.start = REFERENCE_TIME(index) * stream.frameTime;
    props.stop = *props.start + stream.frameTime;
    props.sync = stream.frames[index].key;
    props.preroll = preroll;
    props.discontinuity = discontinuity;
    // The prefix travels in the same sample, ahead of the frame's own bytes.
    Bytes bytes = prefix;
    bytes.insert(bytes.end(), stream.frames[index].bytes.begin(), stream.frames[index].bytes.end());
    return source_->Send(bytes, props);
}

void Chain::Flush() {
    // The two calls belong together: after a begin without its end the filters downstream would go
    // on refusing samples.
    source_->Output()->DeliverBeginFlush();
    source_->Output()->DeliverEndFlush();
}

void Chain::EndOfStream() {
    // The decoder may hold back its last frames until this call, so tests make it before they
    // count what the sink received.
    source_->Output()->DeliverEndOfStream();
}

} // namespace codecpack_test
