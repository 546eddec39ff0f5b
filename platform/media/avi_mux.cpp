/*
 * Writes the samples of its connected inputs into an AVI file through libavformat, one stream per
 * input. Connecting an input turns its media type into a StreamFormat; leaving the stopped state
 * opens the file from these and writes the header. Each Receive then hands its sample to
 * CAviMux::Write, which stamps it by frame slot (video) or by bytes written (audio) and passes it
 * to the muxer. The file is finished when all connected inputs have ended, or on Stop. Where both
 * locks are needed, m_filterLock is taken before m_writeLock.
 */
#include "platform/media/avi_mux.h"

#include "platform/media/base_filter.h"
#include "platform/media/file_sink.h"
#include "platform/media/input_pin.h"
#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// A video stream that states no frame duration is taken as 25 frames a second.
constexpr REFERENCE_TIME kDefaultFrameTime = 400'000;
constexpr WORD kWaveFormatImaAdpcm = 0x0011;
constexpr DWORD kErrorDiskFull = 112;

// What a media type becomes in the file; codec NONE when AVI cannot carry it.
struct StreamFormat {
    AVMediaType kind = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codec = AV_CODEC_ID_NONE;
    // The FourCC or wave format tag as the media type gave it, copied into the file's stream
    // header parameters.
    uint32_t tag = 0;
    // Borrowed from the media type's format block, so valid only as long as that block; OpenFile
    // makes the copy that the muxer keeps.
    const BYTE* extra = nullptr;
    size_t extraSize = 0;
    // Video.
    int width = 0;
    int height = 0;
    int bitCount = 0;
    AVRational frameRate{0, 1}; // frames per second
    // Audio.
    int channels = 0;
    int sampleRate = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    int64_t bytesPerSecond = 0;
};

// The frame rate that a frame duration in 100 ns units stands for: a whole number of
// frames a second (or of thousandths over 1001, as 29.97) when the duration is that rate's,
// rounded to 100 ns; otherwise exactly the duration's.
AVRational FrameRate(REFERENCE_TIME frameTime) {
    // A candidate rate is accepted only if turning it back into a duration gives frameTime again.
    // 333'333 gives 30, and back 333'333, so 30/1. 333'667 also gives 30 but comes back as
    // 333'333, so the second pass finds 30000/1001. frameTime must be above 0, which FormatOf sees
    // to.
    for (const int den : {1, 1001}) {
        const int64_t num = av_rescale_rnd(10'000'000, den, frameTime, AV_ROUND_NEAR_INF);
        if (num > 0 && num <= INT32_MAX &&
            av_rescale_rnd(10'000'000, den, num, AV_ROUND_NEAR_INF) == frameTime)
            return AVRational{static_cast<int>(num), den};
    }
    AVRational rate{0, 1};
    // For durations that fit neither form, as 300'000, which becomes 100/3.
    av_reduce(&rate.num, &rate.den, 10'000'000, frameTime, INT32_MAX);
    return rate;
}

AVCodecID VideoCodec(uint32_t compression, int bitCount) {
    // Uncompressed video has no FourCC to look up, so it is told by BI_RGB and needs a bit depth.
    if (compression == BI_RGB)
        return bitCount > 0 ? AV_CODEC_ID_RAWVIDEO : AV_CODEC_ID_NONE;
    // The lookup expects a list of tables ended by a null pointer, and answers NONE for a tag it
    // does not find.
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    return av_codec_get_id(tables, compression);
}

AVCodecID AudioCodec(uint16_t tag, int bitsPerSample) {
    // The PCM tag does not tell the sample width, so the codec is chosen by the bits. 8-bit PCM is
    // unsigned, the wider ones signed.
    if (tag == WAVE_FORMAT_PCM) {
        switch (bitsPerSample) {
        case 8:
            return AV_CODEC_ID_PCM_U8;
        case 16:
            return AV_CODEC_ID_PCM_S16LE;
        case 24:
            return AV_CODEC_ID_PCM_S24LE;
        case 32:
            return AV_CODEC_ID_PCM_S32LE;
        default:
            return AV_CODEC_ID_NONE;
        }
    }
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    return av_codec_get_id(tables, tag);
}

// Refuses a type by returning with codec still NONE, which is what CheckMediaType tests. The same
// function serves the check and the connection, so both see the type alike.
StreamFormat FormatOf(const CMediaType& type) {
    StreamFormat format;
    if (type.majortype == MEDIATYPE_Video && type.formattype == FORMAT_VideoInfo) {
        const auto* vih = type.FormatAs<VIDEOINFOHEADER>();
        if (!vih)
            return format;
        const BITMAPINFOHEADER& bmi = vih->bmiHeader;
        if (bmi.biWidth <= 0 || bmi.biHeight == 0)
            return format;
        format.kind = AVMEDIA_TYPE_VIDEO;
        format.tag = bmi.biCompression;
        format.bitCount = bmi.biBitCount;
        format.codec = VideoCodec(bmi.biCompression, bmi.biBitCount);
        format.width = bmi.biWidth;
        // A negative height marks a top-down picture; only the size is kept here.
        format.height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
        format.frameRate =
            FrameRate(vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : kDefaultFrameTime);
        // What follows the header, such as a palette or codec data, is passed on unread as the
        // stream's extra data.
        format.extra = type.Format() + sizeof(VIDEOINFOHEADER);
        format.extraSize = type.FormatLength() - sizeof(VIDEOINFOHEADER);
    } else if (type.majortype == MEDIATYPE_Audio && type.formattype == FORMAT_WaveFormatEx) {
        const auto* wfx = type.FormatAs<WAVEFORMATEX>();
        // The byte rate and the block size are used as divisors later, so a zero in them has to be
        // refused here.
        if (!wfx || wfx->nChannels == 0 || wfx->nSamplesPerSec == 0 || wfx->nBlockAlign == 0 ||
            wfx->nAvgBytesPerSec == 0)
            return format;
        const size_t extra = type.FormatLength() - sizeof(WAVEFORMATEX);
        // The header may not claim more extra bytes than follow it, since OpenFile copies
        // extraSize bytes from there.
        if (wfx->cbSize > extra)
            return format;
        format.kind = AVMEDIA_TYPE_AUDIO;
        format.tag = wfx->wFormatTag;
        format.codec = AudioCodec(wfx->wFormatTag, wfx->wBitsPerSample);
        format.channels = wfx->nChannels;
        format.sampleRate = static_cast<int>(wfx->nSamplesPerSec);
        format.blockAlign = wfx->nBlockAlign;
        format.bitsPerSample = wfx->wBitsPerSample;
        format.bytesPerSecond = wfx->nAvgBytesPerSec;
        format.extra = type.Format() + sizeof(WAVEFORMATEX);
        format.extraSize = wfx->cbSize;
        // AVI times audio by its byte rate. For ADPCM the rate that the blocks really
        // play at follows from their samples per block; a header whose own byte rate is
        // off (the recorder's are) would put the sound out of step with the video.
        const bool blockCoded =
            wfx->wFormatTag == WAVE_FORMAT_ADPCM || wfx->wFormatTag == kWaveFormatImaAdpcm;
        if (blockCoded && format.extraSize >= 2) {
            // Both ADPCM layouts begin their extra data with the samples per block, low byte
            // first: F4 07 is 2036. At 22050 Hz with blocks of 1024 bytes this gives 11'090 bytes
            // a second, the half divisor added before the division rounding it to the nearest.
            const unsigned samplesPerBlock = format.extra[0] | format.extra[1] << 8;
            if (samplesPerBlock > 0)
                format.bytesPerSecond =
                    (int64_t{wfx->nSamplesPerSec} * wfx->nBlockAlign + samplesPerBlock / 2) /
                    samplesPerBlock;
        }
    }
    return format;
}

// E_FAIL stands for an error with no closer match, and callers replace it with a code that suits
// the step that failed.
HRESULT FromAvError(int error) {
    if (error == AVERROR(ENOENT) || error == AVERROR(ENOTDIR) || error == AVERROR(EISDIR))
        return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    if (error == AVERROR(EACCES) || error == AVERROR(EPERM) || error == AVERROR(EROFS))
        return static_cast<HRESULT>(0x80070005); // E_ACCESSDENIED
    if (error == AVERROR(ENOMEM))
        return E_OUTOFMEMORY;
    if (error == AVERROR(ENOSPC))
        return HResultFromWin32(kErrorDiskFull);
    return E_FAIL;
}

struct ContextDeleter {
    // Freeing the context does not close its file, so the file is closed first. After FinishLocked
    // or a failed avio_open, pb is null and only the context is freed.
    void operator()(AVFormatContext* context) const {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using ContextPtr = std::unique_ptr<AVFormatContext, ContextDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

class CAviMux;

// One input, which becomes one stream of the file. It holds the stream's position and format,
// while the work on the file is done by CAviMux::Write and InputEnded.
class CAviMuxInputPin : public CBaseInputPin {
public:
    CAviMuxInputPin(CAviMux* mux, CCritSec* lock, HRESULT* phr, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;

    // Guarded by the mux's write lock.
    int stream = -1; // the file's stream, while a file is open
    // Set at end of stream; cleared by a flush, by Stop and when a file is opened.
    bool ended = false;
    // −1 means no frame has been written yet, so the first one without a usable time takes slot 0.
    int64_t lastSlot = -1;  // video: the last frame slot written
    // Includes the leading silence, and is the only measure of where the next sound goes.
    int64_t bytesSoFar = 0; // audio: the bytes written
    AVRational timeBase{};  // the stream's, as the muxer set it
    StreamFormat format;

private:
    // Not owned: the mux owns its pins, so it outlives them.
    CAviMux* m_mux;
};

class CAviMux : public CBaseFilter, public IFileSinkFilter {
public:
    CAviMux(IUnknown* outer, HRESULT* phr)
        : CBaseFilter(L"AVI Mux", outer, &m_filterLock, CLSID_AviDest, phr) {
        // Starts with one free input; InputConnected adds another whenever none is left.
        AddPin(phr);
    }

    ~CAviMux() override {
        std::lock_guard guard(m_writeLock);
        // Completes a file that is still open when the filter is released without a Stop.
        FinishLocked();
    }

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IFileSinkFilter)
            return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    int GetPinCount() override {
        CAutoLock lock(&m_filterLock);
        return static_cast<int>(m_pins.size());
    }

    CBasePin* GetPin(int n) override {
        CAutoLock lock(&m_filterLock);
        if (n < 0 || n >= static_cast<int>(m_pins.size()))
            return nullptr;
        // The pin stays owned by m_pins, which only grows.
        return m_pins[static_cast<size_t>(n)].get();
    }

    // IFileSinkFilter.
    HRESULT SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* /*type*/) override {
        if (!fileName)
            return E_POINTER;
        if (!*fileName)
            return E_INVALIDARG;
        CAutoLock lock(&m_filterLock);
        // The name is read when the file is created on leaving Stopped, so it cannot change after
        // that.
        if (m_State != State_Stopped)
            return VFW_E_NOT_STOPPED;
        m_fileName = fileName;
        return S_OK;
    }

    HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override {
        if (!fileName)
            return E_POINTER;
        CAutoLock lock(&m_filterLock);
        *fileName = nullptr;
        if (m_fileName.empty())
            return E_FAIL;
        *fileName = media::DuplicateWide(m_fileName);
        if (!*fileName)
            return E_OUTOFMEMORY;
        if (type) {
            *type = AM_MEDIA_TYPE{};
            type->majortype = MEDIATYPE_Stream;
            type->subtype = MEDIASUBTYPE_Avi;
        }
        return S_OK;
    }

    // IMediaFilter. The file is created on leaving Stopped and closed on Stop.
    HRESULT Pause() override {
        CAutoLock lock(&m_filterLock);
        if (m_State == State_Stopped) {
            // Comes before the base class activates the pins, so the file is ready when the first
            // sample arrives. With no input connected it succeeds without making a file.
            const HRESULT hr = OpenFile();
            if (FAILED(hr))
                return hr;
        }
        {
            std::lock_guard guard(m_writeLock);
            // Holds back EC_COMPLETE while paused; Run sends it if the inputs end in the meantime.
            m_running = false;
        }
        const HRESULT hr = CBaseFilter::Pause();
        if (FAILED(hr)) {
            std::lock_guard guard(m_writeLock);
            // The filter did not start, so the file just opened is closed again.
            FinishLocked();
        }
        return hr;
    }

    HRESULT Run(REFERENCE_TIME start) override {
        CAutoLock lock(&m_filterLock);
        const HRESULT hr = CBaseFilter::Run(start); // pauses first when stopped
        if (FAILED(hr))
            return hr;
        {
            std::lock_guard guard(m_writeLock);
            // Has to come after the base call, because a Run from Stopped passes through Pause,
            // which clears the flag.
            m_running = true;
        }
        // The inputs may all have ended during the pause, when no completion was sent.
        CheckComplete();
        return hr;
    }

    HRESULT Stop() override {
        CAutoLock lock(&m_filterLock);
        {
            std::lock_guard guard(m_writeLock);
            // From here on a sample still on its way finds no context, and Write turns it away.
            // Waiting for the lock also lets a write in progress end first.
            FinishLocked();
            m_running = false;
            m_completeSent = false;
            for (auto& pin : m_pins)
                pin->ended = false;
        }
        return CBaseFilter::Stop();
    }

    // Pin calls.
    void InputConnected() {
        CAutoLock lock(&m_filterLock);
        // One unconnected input is enough. Once all are taken a new one is added, so connecting
        // the first makes the second appear.
        for (const auto& pin : m_pins)
            if (!pin->IsConnected())
                return;
        // If this fails, the connection just made still stands; there is only no spare input.
        AddPin(nullptr);
    }

    // Runs on the thread that delivers the sample. The data is copied into a packet before the
    // lock is taken, so inputs hold each other up only for the stamping and the writing.
    HRESULT Write(CAviMuxInputPin* pin, IMediaSample* sample) {
        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        if (!packet)
            return E_OUTOFMEMORY;
        BYTE* data = nullptr;
        const LONG length = sample->GetActualDataLength();
        if (length < 0 || FAILED(sample->GetPointer(&data)) || (length > 0 && !data))
            return E_POINTER;
        if (av_new_packet(packet.get(), length) < 0)
            return E_OUTOFMEMORY;
        if (length > 0)
            std::memcpy(packet->data, data, static_cast<size_t>(length));

        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        HRESULT hr = S_OK;
        {
            std::lock_guard guard(m_writeLock);
            if (!m_context || pin->stream < 0)
                return VFW_E_WRONG_STATE; // stopped while the sample was on its way
            // The first failure sticks: later samples get the same code back at once, and the
            // error event is not sent again for them.
            if (m_failed != S_OK)
                return m_failed;
            packet->stream_index = pin->stream;
            if (pin->format.kind == AVMEDIA_TYPE_VIDEO) {
                // A sample with no time, or one at or before 0, takes the slot after the last.
                int64_t slot = pin->lastSlot + 1;
                if (timed && start > 0) {
                    const AVRational rate = pin->format.frameRate;
                    // The nearest frame slot to the sample's time: at 25 frames a second,
                    // 1'200'000 is slot 3.
                    const int64_t wanted = av_rescale_rnd(
                        start, rate.num, int64_t{rate.den} * 10'000'000, AV_ROUND_NEAR_INF);
                    // Slots only go up. A frame whose time rounds to a slot already used takes the
                    // next free one, since two packets may not share a time.
                    slot = std::max(slot, wanted);
                }
                const AVRational frame = av_inv_q(pin->format.frameRate);
                if (pin->lastSlot < 0 && slot > 0)
                    hr = WriteEmptyFrame(pin, frame);
                pin->lastSlot = slot;
                packet->pts = packet->dts = av_rescale_q(slot, frame, pin->timeBase);
                // At least one tick, in case the stream's time base is coarser than a frame.
                packet->duration = std::max<int64_t>(1, av_rescale_q(1, frame, pin->timeBase));
                if (sample->IsSyncPoint() == S_OK)
                    packet->flags |= AV_PKT_FLAG_KEY;
            } else {
                // Sound is placed by the bytes before it: after 88'200 bytes at 176'400 a second,
                // the next packet starts at half a second. Sample times matter only for the first
                // data, so later gaps are not filled.
                const AVRational byteTime{1, static_cast<int>(pin->format.bytesPerSecond)};
                if (pin->bytesSoFar == 0 && timed && start > 0)
                    hr = WriteLeadingSilence(pin, start);
                // Read after the silence was written, as that moves bytesSoFar on.
                packet->pts = packet->dts = av_rescale_q(pin->bytesSoFar, byteTime, pin->timeBase);
                packet->duration = av_rescale_q(length, byteTime, pin->timeBase);
                // Marks each audio packet as a point where reading can begin.
                packet->flags |= AV_PKT_FLAG_KEY;
                pin->bytesSoFar += length;
            }
            // Not called if the step before it failed. The muxer takes over the packet's data
            // here, holding it back as needed to interleave the streams, and the smart pointer
            // frees the emptied packet.
            int r = SUCCEEDED(hr) ? av_interleaved_write_frame(m_context.get(), packet.get()) : 0;
            // Output is buffered, so a failed write to the disk may show only in the I/O context
            // and not in the return value.
            if (r >= 0 && m_context->pb->error < 0)
                r = m_context->pb->error;
            if (r < 0) {
                hr = FromAvError(r);
                if (hr == E_FAIL)
                    hr = VFW_E_RUNTIME_ERROR;
            }
            if (FAILED(hr))
                m_failed = hr;
        }
        // Sent after the lock is released, so whoever handles the event can call back into the
        // filter.
        if (FAILED(hr))
            NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }

    // The muxer fills a gap between two frames with empty ones, but not one before the
    // first: a video that begins after the file's start opens with an empty frame, so the
    // gap after it is filled too. Write lock held.
    HRESULT WriteEmptyFrame(CAviMuxInputPin* pin, AVRational frame) {
        std::unique_ptr<AVPacket, PacketDeleter> empty(av_packet_alloc());
        // A packet of no bytes at time 0. The caller sets lastSlot afterwards, to the slot of the
        // real frame.
        if (!empty || av_new_packet(empty.get(), 0) < 0)
            return E_OUTOFMEMORY;
        empty->stream_index = pin->stream;
        empty->pts = empty->dts = 0;
        empty->duration = std::max<int64_t>(1, av_rescale_q(1, frame, pin->timeBase));
        return WriteLocked(empty.get());
    }

    // Writes one packet; write lock held.
    HRESULT WriteLocked(AVPacket* packet) {
        int r = av_interleaved_write_frame(m_context.get(), packet);
        if (r >= 0 && m_context->pb->error < 0)
            r = m_context->pb->error;
        if (r < 0) {
            const HRESULT hr = FromAvError(r);
            // Gives errors with no closer code the same result as in Write.
            return hr == E_FAIL ? VFW_E_RUNTIME_ERROR : hr;
        }
        return S_OK;
    }

    // A sound that begins after the file's start (its first sample is timed later) is
    // preceded by silence up to its time, in whole blocks, where silence is all zeros (PCM,
    // MS ADPCM); AVI times sound by its bytes, so a gap would otherwise be lost. Write lock
    // held.
    HRESULT WriteLeadingSilence(CAviMuxInputPin* pin, REFERENCE_TIME start) {
        const StreamFormat& format = pin->format;
        // Other formats get no silence, and their sound begins at the start of the file.
        if ((format.tag != WAVE_FORMAT_PCM && format.tag != WAVE_FORMAT_ADPCM) ||
            format.blockAlign <= 0)
            return S_OK;
        const int64_t bytes = av_rescale(start, format.bytesPerSecond, 10'000'000);
        // Rounded down to whole blocks, so the sound may begin early by less than one block. A
        // start of 2'500'000 at 176'400 bytes a second is 44'100 bytes, 11'025 blocks of 4.
        const int64_t blocks = bytes / format.blockAlign;
        // Less than a block needs nothing, and a packet's size is an int, so a longer silence than
        // that is left out.
        if (blocks <= 0 || blocks * format.blockAlign > INT32_MAX)
            return S_OK;
        std::unique_ptr<AVPacket, PacketDeleter> silence(av_packet_alloc());
        if (!silence ||
            av_new_packet(silence.get(), static_cast<int>(blocks * format.blockAlign)) < 0)
            return E_OUTOFMEMORY;
        std::memset(silence->data, 0, static_cast<size_t>(silence->size));
        const AVRational byteTime{1, static_cast<int>(format.bytesPerSecond)};
        silence->stream_index = pin->stream;
        silence->pts = silence->dts = 0;
        silence->duration = av_rescale_q(silence->size, byteTime, pin->timeBase);
        silence->flags |= AV_PKT_FLAG_KEY;
        // Counted before the write, because the muxer takes the packet over and its size is gone
        // afterwards.
        pin->bytesSoFar += silence->size;
        return WriteLocked(silence.get());
    }

    void InputEnded(CAviMuxInputPin* pin) {
        HRESULT hr = S_OK;
        {
            std::lock_guard guard(m_writeLock);
            pin->ended = true;
            // The other inputs are still delivering; the last one to end finishes the file.
            if (!AllEndedLocked())
                return;
            // Done even while paused, so the file is complete by then; only the event waits for
            // Run.
            hr = FinishLocked();
            // Recorded so that CheckComplete, which a later Run calls, does not report success.
            if (FAILED(hr) && m_failed == S_OK)
                m_failed = hr;
        }
        // A file that could not be completed is no completion.
        if (FAILED(hr))
            NotifyEvent(EC_ERRORABORT, hr, 0);
        else
            CheckComplete();
    }

    void InputFlushing(CAviMuxInputPin* pin) {
        std::lock_guard guard(m_writeLock);
        // The input may deliver again after the flush. A file that was already finished stays
        // closed, as only Pause from Stopped opens one.
        pin->ended = false;
    }

private:
    // With phr null a failure is dropped and the pins stay as they were. Names count from 1, so
    // the first is "Input 01".
    void AddPin(HRESULT* phr) {
        wchar_t name[16];
        std::swprintf(name, 16, L"Input %02d", static_cast<int>(m_pins.size()) + 1);
        HRESULT hr = S_OK;
        auto pin = std::unique_ptr<CAviMuxInputPin>(
            new (std::nothrow) CAviMuxInputPin(this, &m_filterLock, &hr, name));
        if (!pin || FAILED(hr)) {
            if (phr)
                *phr = pin ? hr : E_OUTOFMEMORY;
            return;
        }
        m_pins.push_back(std::move(pin));
        // Lets enumerators already handed out notice that the set of pins has changed.
        IncrementPinVersion();
    }

    // Kept in pin order, which OpenFile uses as the order of the streams.
    std::vector<CAviMuxInputPin*> ConnectedPins() {
        std::vector<CAviMuxInputPin*> pins;
        for (const auto& pin : m_pins)
            if (pin->IsConnected())
                pins.push_back(pin.get());
        return pins;
    }

    bool AllEndedLocked() {
        const auto pins = ConnectedPins();
        // Without this check an unconnected mux would count as finished and report completion.
        if (pins.empty())
            return false;
        for (auto* pin : pins)
            if (!pin->ended)
                return false;
        return true;
    }

    // Creates the file with one stream per connected input, in pin order.
    HRESULT OpenFile() {
        const auto pins = ConnectedPins();
        if (pins.empty())
            return S_OK; // nothing to write
        if (m_fileName.empty())
            return E_FAIL;

        AVFormatContext* made = nullptr;
        if (avformat_alloc_output_context2(&made, nullptr, "avi", nullptr) < 0 || !made)
            return E_OUTOFMEMORY;
        // Takes ownership at once, so the early returns below free the context and its streams.
        ContextPtr context(made);
        for (auto* pin : pins) {
            const StreamFormat& format = pin->format;
            AVStream* st = avformat_new_stream(context.get(), nullptr);
            if (!st)
                return E_OUTOFMEMORY;
            AVCodecParameters* par = st->codecpar;
            par->codec_type = format.kind;
            par->codec_id = format.codec;
            par->codec_tag = format.tag;
            if (format.extraSize > 0) {
                // Allocated with libav's allocator, because the context frees it with the stream,
                // and with the zeroed padding that its parsers may read past the end.
                par->extradata = static_cast<uint8_t*>(
                    av_mallocz(format.extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
                if (!par->extradata)
                    return E_OUTOFMEMORY;
                std::memcpy(par->extradata, format.extra, format.extraSize);
                par->extradata_size = static_cast<int>(format.extraSize);
            }
            if (format.kind == AVMEDIA_TYPE_VIDEO) {
                par->width = format.width;
                par->height = format.height;
                par->bits_per_coded_sample = format.bitCount;
                // A proposal only: writing the header may replace it, which is why the pins take
                // theirs afterwards.
                st->time_base = av_inv_q(format.frameRate);
                st->avg_frame_rate = format.frameRate;
            } else {
                av_channel_layout_default(&par->ch_layout, format.channels);
                par->sample_rate = format.sampleRate;
                par->block_align = format.blockAlign;
                par->bits_per_coded_sample = format.bitsPerSample;
                par->bit_rate = format.bytesPerSecond * 8;
                st->time_base = AVRational{1, format.sampleRate};
            }
        }
        // "file:" keeps a path a path: a name with a colon is not taken for a protocol.
        const std::string url = "file:" + media::WideToUtf8(m_fileName);
        int r = avio_open(&context->pb, url.c_str(), AVIO_FLAG_WRITE);
        if (r < 0)
            return FromAvError(r);
        r = avformat_write_header(context.get(), nullptr);
        if (r < 0) {
            // Closes the file before it is removed, so that no file with a broken header is left.
            // The offset of 5 skips "file:".
            context.reset();
            std::remove(url.c_str() + 5);
            // An error with no closer code at this point is reported as the muxer refusing one of
            // the formats.
            return FromAvError(r) == E_FAIL ? VFW_E_TYPE_NOT_ACCEPTED : FromAvError(r);
        }

        // Up to here the context was local, so the lock is needed only to publish it together with
        // the pins' fresh state.
        std::lock_guard guard(m_writeLock);
        for (size_t i = 0; i < pins.size(); ++i) {
            pins[i]->stream = static_cast<int>(i);
            pins[i]->ended = false;
            pins[i]->lastSlot = -1;
            pins[i]->bytesSoFar = 0;
            // Read after the header was written, when the muxer has settled on it.
            pins[i]->timeBase = context->streams[i]->time_base;
        }
        m_context = std::move(context);
        m_failed = S_OK;
        m_completeSent = false;
        return S_OK;
    }

    // Writes the index and the final headers and closes the file, when one is open. The
    // file system's refusals (a full disk) often show only here, where the buffered
    // writes reach it.
    HRESULT FinishLocked() {
        if (!m_context)
            return S_OK;
        // Also writes out the packets still held for interleaving, so it must come before the
        // close.
        int r = av_write_trailer(m_context.get());
        // Closed by hand and not by the deleter, to learn the result. The trailer's error wins
        // over it when both fail.
        const int closed = avio_closep(&m_context->pb);
        if (r >= 0)
            r = closed;
        m_context.reset();
        // Together with the null context, this makes Write refuse further samples until the next
        // file is opened.
        for (auto& pin : m_pins)
            pin->stream = -1;
        if (r >= 0)
            return S_OK;
        const HRESULT hr = FromAvError(r);
        return hr == E_FAIL ? VFW_E_RUNTIME_ERROR : hr;
    }

    // Called by both Run and InputEnded, as either can come last. m_completeSent keeps it to one
    // event until Stop or a new file clears it.
    void CheckComplete() {
        {
            std::lock_guard guard(m_writeLock);
            if (!m_running || m_completeSent || m_failed != S_OK || !AllEndedLocked())
                return;
            m_completeSent = true;
        }
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }

    CCritSec m_filterLock;
    std::vector<std::unique_ptr<CAviMuxInputPin>> m_pins;
    std::wstring m_fileName;

    // Guards the file and the pins' stream state: the inputs' streaming threads write
    // through it one at a time.
    std::mutex m_writeLock;
    ContextPtr m_context;
    // The first error of the current file, S_OK while there is none; cleared when the next file is
    // opened.
    HRESULT m_failed = S_OK;
    bool m_running = false;
    bool m_completeSent = false;
};

CAviMuxInputPin::CAviMuxInputPin(CAviMux* mux, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(L"AVI mux input", mux, lock, phr, name), m_mux(mux) {}

HRESULT CAviMuxInputPin::CheckMediaType(const CMediaType* type) {
    if (!type)
        return E_POINTER;
    return FormatOf(*type).codec != AV_CODEC_ID_NONE ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviMuxInputPin::CompleteConnect(IPin* receivePin) {
    HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
    if (FAILED(hr))
        return hr;
    // Taken once the base class has accepted the connection. InputConnected counts this pin as
    // connected, so it comes after that too.
    format = FormatOf(CurrentMediaType());
    m_mux->InputConnected();
    return S_OK;
}

HRESULT CAviMuxInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Includes S_FALSE, the answer during a flush, so such samples are dropped without an error.
    if (hr != S_OK)
        return hr;
    return m_mux->Write(this, sample);
}

HRESULT CAviMuxInputPin::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr; // while flushing: ignored
    m_mux->InputEnded(this);
    return S_OK;
}

HRESULT CAviMuxInputPin::BeginFlush() {
    m_mux->InputFlushing(this);
    return CBaseInputPin::BeginFlush();
}

} // namespace

namespace media {

HRESULT CreateAviMux(IUnknown* outer, REFIID riid, void** ppv) {
    return CreateComObject(outer, riid, ppv,
                           [&](HRESULT* phr) { return new (std::nothrow) CAviMux(outer, phr); });
}

} // namespace media
