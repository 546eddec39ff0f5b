// One MPEG-4 Part 2 video stream being decoded by libavcodec: compressed frames in, each
// tagged by the caller, decoded pictures out in display order with the tag of the frame
// they came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace codecpack {

class Mpeg4Stream {
public:
    // `extradata` is the VOL when the stream's type carries it; without it the VOL must
    // arrive in front of the first key frame. `threads` is the frame threads to decode on,
    // 0 for the calling thread alone. Null (and `error` set) when libavcodec has no
    // MPEG-4 decoder or refuses to open one.
    static std::unique_ptr<Mpeg4Stream> Open(uint32_t fourcc, int width, int height,
                                             const std::vector<uint8_t>& extradata, int threads,
                                             std::string* error);
    ~Mpeg4Stream();
    Mpeg4Stream(const Mpeg4Stream&) = delete;
    Mpeg4Stream& operator=(const Mpeg4Stream&) = delete;

    // Hands one compressed frame to the decoder. False when the decoder reported a broken
    // frame: this one or, as frames are decoded in parallel, one taken earlier; the stream
    // goes on with the next one. A frame's picture may come out several Sends later.
    bool Send(const uint8_t* data, size_t size, int64_t tag);
    // No more frames: the pictures still held come out of Receive; Flush makes the
    // stream take frames again.
    void SendEnd();
    // The next decoded picture (owned by the stream, valid until the next call), or null
    // when the decoder needs more input. A picture the decoder itself marked damaged, or
    // could not decode, is passed over; `passedOver` (when given) tells whether one was.
    const AVFrame* Receive(bool* passedOver = nullptr);
    // Forgets every frame taken so far (the reference pictures too), as before a seek;
    // the stream's headers stay known.
    void Flush();

    static int64_t TagOf(const AVFrame* picture);
    static bool IsKeyPicture(const AVFrame* picture);

private:
    Mpeg4Stream() = default;

    // A decode error is reported for the oldest frame in flight: that frame is marked
    // broken so that a concealed picture of it is not passed on.
    void MarkOldestBroken();

    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* picture_ = nullptr;
    bool draining_ = false;
    int threads_ = 1;
    std::deque<int64_t> inFlight_; // tags taken and not yet out, oldest first
    std::deque<int64_t> broken_;   // tags whose pictures are passed over
};

} // namespace codecpack
