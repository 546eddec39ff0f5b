// A media file read through libavformat: the packet reader of the file source for files.
#pragma once

#include "platform/media/packet_reader.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace media {

// The start of an MPEG-4 Part 2 key frame up to its first group or picture start code:
// the VOL header and what precedes it, when the frame carries one; else empty.
std::vector<BYTE> FindMpeg4Headers(const BYTE* data, size_t size);

class Demuxer : public PacketReader {
public:
    // Opens a local file. Failures: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
    // E_ACCESSDENIED, VFW_E_UNKNOWN_FILE_TYPE (not a format FFmpeg reads),
    // VFW_E_INVALID_FILE_FORMAT (unreadable, or without audio or video streams).
    static HRESULT Open(const std::string& path, std::unique_ptr<Demuxer>* demuxer);
    ~Demuxer() override;
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    const std::vector<DemuxedStream>& Streams() const override;
    // The longest stream, from the start of the file.
    REFERENCE_TIME Duration() const override;
    // The container's name as FFmpeg gives it ("asf", "wav" ...).
    std::string FormatName() const override;

    // The streams whose packets are kept for Next; those of others are dropped.
    void SetWanted(const std::vector<int>& streams) override;

    // Positions reading on the key frame at or before `target` of the seeking stream (the
    // first video stream, else the first audio stream), so that every stream restarts at
    // or before `target`. Call only while no thread is in Next.
    HRESULT Seek(REFERENCE_TIME target) override;

    // The next packet of `stream` in file order, reading on as needed (packets of other
    // wanted streams are kept for them). Stopped as soon as `stop` is set.
    Result Next(int stream, const std::atomic<bool>& stop, DemuxedPacket* packet) override;

private:
    struct State;
    explicit Demuxer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace media
