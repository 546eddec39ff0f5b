// One MPEG-4 Part 2 video stream being decoded by libavcodec: compressed frames in, each
// tagged by the caller, decoded pictures out in display order with the tag of the frame
// they came from.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // arrive in front of the first key frame. Null (and `error` set) when libavcodec has
    // no MPEG-4 decoder or refuses to open one.
    static std::unique_ptr<Mpeg4Stream> Open(uint32_t fourcc, int width, int height,
                                             const std::vector<uint8_t>& extradata,
                                             std::string* error);
    ~Mpeg4Stream();
    Mpeg4Stream(const Mpeg4Stream&) = delete;
    Mpeg4Stream& operator=(const Mpeg4Stream&) = delete;

    // Hands one compressed frame to the decoder. False when the decoder refused it (a
    // broken frame); the stream goes on with the next one.
    bool Send(const uint8_t* data, size_t size, int64_t tag);
    // No more frames: the pictures still held come out of Receive; Flush makes the
    // stream take frames again.
    void SendEnd();
    // The next decoded picture (owned by the stream, valid until the next call), or null
    // when the decoder needs more input. A picture the decoder itself marked damaged is
    // passed over.
    const AVFrame* Receive();
    // Forgets every frame taken so far (the reference pictures too), as before a seek;
    // the stream's headers stay known.
    void Flush();

    static int64_t TagOf(const AVFrame* picture);
    static bool IsKeyPicture(const AVFrame* picture);

private:
    Mpeg4Stream() = default;

    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* picture_ = nullptr;
    bool draining_ = false;
};

} // namespace codecpack
