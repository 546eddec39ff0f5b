// The file source: opens a media file through libavformat (ASF recordings and channel
// files, WAV, and whatever else FFmpeg reads), or takes a packet reader of its caller's
// (IPacketSource), and pushes its compressed packets out of one output pin per audio or
// video stream, in the reader's stream order.
//
// Pins are named "Video" and "Audio" (the second of a kind "Video 2", ...). Each offers
// one type: video as FORMAT_VideoInfo (VIDEOINFOHEADER followed by the codec private
// data; for MPEG-4 without private data in the container, the headers that open the
// first key frame), audio as FORMAT_WaveFormatEx (WAVEFORMATEX and its extra bytes).
//
// Samples: one packet each; times relative to the segment start T (a packet's time in the
// file less T, stop = start + packet duration, or the frame duration for video), plus the
// pin's stream offset (IAMPushSource::SetStreamOffset, 0 unless set: a stream that is to
// begin later than another in the same graph, such as a channel beside its sound); sync
// point = key frame; discontinuity on the first sample after a start or seek; preroll on a
// sample that ends at or before T (it is decoded for reference, not presented). Video
// starts at a key frame. Each pin's streaming thread begins with NewSegment(T, stop, 1).
//
// Seeking (IMediaSeeking, TIME_FORMAT_MEDIA_TIME only): SetPositions stores the target;
// when the filter is active it stops the pins' threads, flushes downstream, restarts
// reading at the key frame at or before the target and starts the threads again. Going
// from Stopped to Paused restarts reading at the last target. GetCurrentPosition answers
// the last target (the graph works out the running position from its clock). A stop
// position, once set, ends the stream before the first packet that starts at or after it.
#pragma once

#include "platform/media/base_filter.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/media_time_seeking.h"
#include "platform/media/source_stream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// {AA19308B-EFD6-4144-8E9E-526332E55EB3}
inline constexpr CLSID CLSID_QuenloFileSource{
    0xAA19308B, 0xEFD6, 0x4144, {0x8E, 0x9E, 0x52, 0x63, 0x32, 0xE5, 0x5E, 0xB3}};

namespace media {
class PacketReader;
struct DemuxedStream;
} // namespace media

// {5B1F3E2C-8D47-4C1A-9E6B-2F7A0C93D815}
inline constexpr IID IID_IPacketSource{
    0x5B1F3E2C, 0x8D47, 0x4C1A, {0x9E, 0x6B, 0x2F, 0x7A, 0x0C, 0x93, 0xD8, 0x15}};

// A file source that plays what a reader of its caller's reads, in place of a file.
struct IPacketSource : IUnknown {
    // Takes `reader` over; `name` is what GetCurFile answers. Once only, like Load
    // (E_UNEXPECTED for a second source); E_POINTER without a reader, VFW_E_INVALID_FILE_FORMAT
    // for one without streams.
    virtual HRESULT LoadReader(std::unique_ptr<media::PacketReader> reader, LPCOLESTR name) = 0;

protected:
    ~IPacketSource() = default;
};

class CFileSourcePin;

class CFileSource : public CBaseFilter,
                    public IFileSourceFilter,
                    public IPacketSource,
                    public media::MediaTimeSeeking {
public:
    CFileSource(IUnknown* outer, HRESULT* phr);
    ~CFileSource() override;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // Leaving Stopped positions reading at the current target first.
    HRESULT Pause() override;

    // IFileSourceFilter. Load opens the file once (E_UNEXPECTED for a second file);
    // failures as media::Demuxer::Open gives them. GetCurFile: E_FAIL before Load.
    HRESULT Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

    // IPacketSource.
    HRESULT LoadReader(std::unique_ptr<media::PacketReader> reader, LPCOLESTR name) override;

    // IMediaSeeking (the time formats are media::MediaTimeSeeking's).
    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                         DWORD stopFlags) override;

    // For the pins' threads.
    media::PacketReader* Reader() const { return m_reader.get(); }
    REFERENCE_TIME SegmentStart() const { return m_start; }
    REFERENCE_TIME SegmentStop() const { return m_stop; }
    // Where delivery ends: the stop position once one was set, else nowhere.
    REFERENCE_TIME StopLimit() const { return m_stopLimit; }

private:
    // Makes the pins of `reader`'s streams and takes it over; the filter lock is held.
    HRESULT TakeReader(std::unique_ptr<media::PacketReader> reader, const std::wstring& name);
    // Restarts streaming at m_start: threads stopped, downstream flushed, reading
    // repositioned, threads started again.
    HRESULT Reposition();
    // Tells the reader which streams have connected pins.
    void SetWantedStreams();

    CCritSec m_lock;
    std::wstring m_path;
    std::unique_ptr<media::PacketReader> m_reader;
    std::vector<std::unique_ptr<CFileSourcePin>> m_pins;
    REFERENCE_TIME m_duration = 0;
    std::atomic<REFERENCE_TIME> m_start{0};
    std::atomic<REFERENCE_TIME> m_stop{0};
    std::atomic<REFERENCE_TIME> m_stopLimit{INT64_MAX};
};

class CFileSourcePin : public CSourceStream, public IAMPushSource {
public:
    CFileSourcePin(CFileSource* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name,
                   const media::DemuxedStream& stream);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IAMPushSource: only the stream offset (not negative); the flags are 0 and there is
    // no latency nor a limit to the offset.
    HRESULT GetLatency(REFERENCE_TIME* latency) override;
    HRESULT GetPushSourceFlags(ULONG* flags) override;
    HRESULT SetPushSourceFlags(ULONG flags) override;
    HRESULT SetStreamOffset(REFERENCE_TIME offset) override;
    HRESULT GetStreamOffset(REFERENCE_TIME* offset) override;
    HRESULT GetMaxStreamOffset(REFERENCE_TIME* offset) override;
    HRESULT SetMaxStreamOffset(REFERENCE_TIME offset) override;

    int StreamIndex() const { return m_index; }

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStartPlay() override;

private:
    CFileSource* m_pSource;
    int m_index;
    bool m_video;
    CMediaType m_type;
    LONG m_bufferSize;
    std::atomic<REFERENCE_TIME> m_offset{0};
    bool m_first = true;   // the next sample starts a discontinuity
    bool m_needKey = true; // video: nothing before the first key frame
};
