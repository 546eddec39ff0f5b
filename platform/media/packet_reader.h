// What the file source reads: the audio and video streams of a source with the media types
// offered for them, and their compressed packets in source order, handed out stream by
// stream to the threads of the pins that deliver them. media::Demuxer reads files through
// libavformat; a player may bring readers of its own (a channel read straight from its
// recording) and hand them to a file source through IPacketSource.
//
// Threads: Next is called by the pins' streaming threads, one stream each, at the same
// time; Seek and SetWanted only while no thread is in Next. A reader serialises what its
// Next calls share.
#pragma once

#include "platform/media/media_type.h"

#include <atomic>
#include <string>
#include <vector>

namespace media {

struct DemuxedStream {
    int index = 0; // the source's stream number
    bool video = false;
    CMediaType type;
    REFERENCE_TIME frameDuration = 0; // video: 1 / frame rate; 0 when unknown
    LONG bufferSize = 0;              // a sample size that holds the usual packet
};

struct DemuxedPacket {
    int stream = 0;
    bool timed = false;
    REFERENCE_TIME time = 0; // from the start of the source, when timed
    REFERENCE_TIME duration = 0;
    bool key = false;
    std::vector<BYTE> data;
};

class PacketReader {
public:
    virtual ~PacketReader() = default;

    virtual const std::vector<DemuxedStream>& Streams() const = 0;
    // The longest stream, from the start of the source.
    virtual REFERENCE_TIME Duration() const = 0;
    // The container's name ("asf", "wav" ...), for IFileSourceFilter::GetCurFile.
    virtual std::string FormatName() const = 0;

    // The streams whose packets are kept for Next; those of others are dropped.
    virtual void SetWanted(const std::vector<int>& streams) = 0;

    // Positions reading so that every wanted stream restarts at or before `target`, video
    // at a key frame.
    virtual HRESULT Seek(REFERENCE_TIME target) = 0;

    enum class Result { Packet, End, Stopped, Failed };
    // The next packet of `stream` in source order. Stopped as soon as `stop` is set.
    virtual Result Next(int stream, const std::atomic<bool>& stop, DemuxedPacket* packet) = 0;
};

} // namespace media
