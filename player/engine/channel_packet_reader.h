// The file source's packet reader for one slot of a recording, read straight from it
// through QvrChannelReader: a camera channel (with the sound, when the recording's sound
// travels with that channel), or the sound alone. It offers the media types and packets
// that the file source would read from the file the split writes for that slot:
//
// - streams as the split's file has them: a channel's video first, its sound second (the
//   order of their stream properties in the header); the sound alone as the WAV file's;
// - video: the MPEG-4 type of the recording's video stream with the layer header of the
//   channel's first key frame as private data, a frame duration from the channel's first
//   frames; packets = the channel's objects, timed from where the slot begins on the
//   recording's time line, lasting one frame;
// - the sound beside a channel: its objects as they are, timed like the video, lasting
//   their samples to the millisecond; the sound alone: the WAV file's continuous time
//   line, each object following the one before by its samples, from where reading began
//   (the slot's start, or the object a seek lands on).
//
// A packet the recording cannot give (a broken packet) ends every stream there, as the
// recording's end would; ReadError tells what was met.
//
// Threads: as media::PacketReader; one lock guards the channel reader and the queues.
#pragma once

#include "platform/media/packet_reader.h"
#include "player/container/qvr_channel_reader.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ChannelPacketReader final : public media::PacketReader {
public:
    // `slot` 1-4 a channel, 0 the sound alone (QVR_WAV_SLOT); `sync` as for
    // QvrChannelReader::open. Returns 1, the QVR_ERROR_* code of opening the recording, or
    // QVR_ERROR_INVALID_VALUE for a slot the recording has nothing in.
    static int32_t Open(const std::string& path, int32_t slot, int32_t sync,
                        std::unique_ptr<ChannelPacketReader>* reader);
    ~ChannelPacketReader() override;
    ChannelPacketReader(const ChannelPacketReader&) = delete;
    ChannelPacketReader& operator=(const ChannelPacketReader&) = delete;

    const QvrChannelLayout& Layout() const { return m_layout; }
    int32_t Slot() const { return m_slot; }
    // Where this reader's time 0 stands on the recording's time line, in seconds.
    double StartSeconds() const { return static_cast<double>(m_originMs) / 1000.0; }
    // The QVR_ERROR_* code that ended reading early; 0 while none was met.
    int32_t ReadError() const;

    const std::vector<media::DemuxedStream>& Streams() const override { return m_streams; }
    REFERENCE_TIME Duration() const override { return m_duration; }
    std::string FormatName() const override { return m_slot == QVR_WAV_SLOT ? "wav" : "asf"; }
    void SetWanted(const std::vector<int>& streams) override;
    HRESULT Seek(REFERENCE_TIME target) override;
    Result Next(int stream, const std::atomic<bool>& stop, media::DemuxedPacket* packet) override;

private:
    ChannelPacketReader(std::unique_ptr<QvrChannelReader> reader, int32_t slot);
    // Reads the objects that the stream types need (the channel's first key frame and a
    // few frames after it for the frame rate) into the queues, and makes the streams.
    int32_t Prepare();
    void MakeVideoStream(const std::vector<BYTE>& firstKey, REFERENCE_TIME frameDuration);
    void MakeSoundStream();
    // Reads one object into its stream's queue; false at the end or an error.
    bool ReadOne();
    bool ToPacket(QvrChannelObject& object, media::DemuxedPacket* packet);
    uint32_t WantedMask() const;

    std::unique_ptr<QvrChannelReader> m_reader;
    QvrChannelLayout m_layout{};
    int32_t m_slot = 0;
    bool m_withSound = false;
    int64_t m_originMs = 0;
    REFERENCE_TIME m_duration = 0;
    REFERENCE_TIME m_frameDuration = 0;
    std::vector<media::DemuxedStream> m_streams;
    int m_videoIndex = -1;
    int m_soundIndex = -1;
    // The sound's samples per ADPCM block and rate (0 when it has none).
    uint32_t m_samplesPerBlock = 0;
    uint32_t m_blockAlign = 0;
    uint32_t m_sampleRate = 0;

    mutable std::mutex m_mutex;
    std::deque<media::DemuxedPacket> m_queues[2]; // by stream index
    bool m_wanted[2] = {true, true};
    bool m_ended = false;
    bool m_pristine = true; // the queues hold the recording from its start, nothing taken
    int32_t m_error = 0;
    // The sound alone: the time of the next object, once the first after opening or a seek
    // has set it.
    bool m_soundAnchored = false;
    REFERENCE_TIME m_soundNext = 0;
};
