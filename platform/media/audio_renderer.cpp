/*
 * Plays PCM samples through an AudioOutput and derives the graph's clock from what that output has
 * consumed. Samples arrive in ProcessSample, which compares their times with m_queuedEnd, pads or
 * trims them, and writes them to the output, blocking while its ring is full. The state hooks
 * drive the output: OnActive opens it, OnRun starts it after a lead of silence, OnStop and the
 * flush hooks abort or resume it. m_outputMutex guards which output is current and the render lock
 * guards the stream position; neither is held during a blocking write. A watcher thread polls for
 * the end of playback.
 */
#include "platform/media/audio_renderer.h"

#include "platform/media/audio_output.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/media_guids.h"
#include "platform/media/renderer_base.h"
#include "platform/media/renderer_probe.h"
#include "platform/media/video_format.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace media {

namespace {

constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;
// A sample starting this much after the queued audio ends gets silence in front.
constexpr REFERENCE_TIME kGapThreshold = 200'000; // 20 ms
// Bounds the silence queued in front of one sample, so a single far-off time cannot queue minutes
// of it.
constexpr REFERENCE_TIME kMaxSilence = 5 * kUnitsPerSecond;
// A run may start the sound well after the clock's time (a recording's sound that begins
// after the position); the lead is counted, not queued, so it may be long.
constexpr REFERENCE_TIME kMaxLead = 600 * kUnitsPerSecond;

// Whole seconds and the remainder are scaled apart, which keeps the products small, and the result
// is always whole frames. 200'000 units at 48000 Hz stereo are 960 frames, 3840 bytes. Zero and
// negative times give 0, which OnRun relies on when the start time has already passed.
size_t TimeToBytes(REFERENCE_TIME time, const PcmFormat& format) {
    if (time <= 0)
        return 0;
    const int64_t frames = time / kUnitsPerSecond * format.rate +
                           time % kUnitsPerSecond * format.rate / kUnitsPerSecond;
    return static_cast<size_t>(frames * format.BytesPerFrame());
}

// Needs a format with a non-zero byte rate, since it divides by it. 240'000 bytes at 192'000 a
// second are one second plus 48'000 bytes, so 12'500'000 units.
REFERENCE_TIME BytesToTime(size_t bytes, const PcmFormat& format) {
    const int64_t perSecond = format.BytesPerSecond();
    const auto b = static_cast<int64_t>(bytes);
    return b / perSecond * kUnitsPerSecond + b % perSecond * kUnitsPerSecond / perSecond;
}

bool ReadPcmFormat(const AM_MEDIA_TYPE& type, PcmFormat* format) {
    // PCMWAVEFORMAT (16 bytes) is enough: cbSize is not needed for PCM.
    constexpr ULONG kPcmWaveFormatBytes = 16;
    if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM ||
        type.formattype != FORMAT_WaveFormatEx || !type.pbFormat ||
        type.cbFormat < kPcmWaveFormatBytes)
        return false;
    // The copy stops at the shorter of the two sizes, so a 16-byte block leaves cbSize at the zero
    // set here and is not read past its end.
    WAVEFORMATEX wfx{};
    std::memcpy(&wfx, type.pbFormat, std::min<size_t>(type.cbFormat, sizeof wfx));
    // The block alignment must agree with the channels because ProcessSample cuts data by
    // BytesPerFrame, which is worked out from the channels alone. The lower rate limit also keeps
    // rate above 0, the value that OpenOutput takes as "no format".
    if (wfx.wFormatTag != WAVE_FORMAT_PCM || wfx.wBitsPerSample != 16 ||
        (wfx.nChannels != 1 && wfx.nChannels != 2) || wfx.nSamplesPerSec < 1000 ||
        wfx.nSamplesPerSec > 384000 || wfx.nBlockAlign != wfx.nChannels * 2)
        return false;
    format->rate = static_cast<int>(wfx.nSamplesPerSec);
    format->channels = wfx.nChannels;
    return true;
}

// Hundredths of a decibel to a linear gain; −10000 is silence.
float Gain(LONG hundredthsOfDb) {
    if (hundredthsOfDb <= -10000)
        return 0.0f;
    // 2000 is 20 dB per factor of ten, in hundredths: −600 gives 10^−0.3, about 0.5.
    return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0));
}

// The time source behind the renderer's clock, shared with the clock object (which may
// outlive the renderer).
class ClockSource {
public:
    REFERENCE_TIME Now() {
        std::lock_guard lock(m_mutex);
        return NowLocked();
    }
    // From now on the clock follows `output` (a fresh one, at played time 0).
    void Attach(std::shared_ptr<AudioOutput> output) {
        std::lock_guard lock(m_mutex);
        // The base must be taken while the old source is still in place. The fresh output adds 0
        // at first, so the clock goes on from the same value.
        m_base = NowLocked();
        m_output = std::move(output);
    }
    void Detach() {
        std::lock_guard lock(m_mutex);
        // Same order as in Attach: first the time reached under the output, then the switch to the
        // monotonic clock, counted from this moment.
        m_base = NowLocked();
        m_output.reset();
        m_freeSince = std::chrono::steady_clock::now();
    }

private:
    REFERENCE_TIME NowLocked() {
        REFERENCE_TIME t = m_base;
        if (m_output)
            t += m_output->PlayedTime();
        else
            t += std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now() - m_freeSince)
                     .count() /
                 100;
        // Holds the last answer if the source reports less than before, so callers never see the
        // clock go back.
        m_last = std::max(t, m_last);
        return m_last;
    }

    std::mutex m_mutex;
    REFERENCE_TIME m_base = 0;
    REFERENCE_TIME m_last = 0;
    std::shared_ptr<AudioOutput> m_output;
    std::chrono::steady_clock::time_point m_freeSince = std::chrono::steady_clock::now();
};

// The renderer's IReferenceClock: its own object, so that filters holding the clock
// (the renderer among them) keep no reference on the renderer.
class CAudioClock : public CUnknown, public IReferenceClock {
public:
    explicit CAudioClock(std::shared_ptr<ClockSource> source)
        : CUnknown(L"audio renderer clock", nullptr), m_source(std::move(source)) {}

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        // Only the clock interface is added here; a reference taken through it counts on this
        // object and not on the renderer.
        if (riid == IID_IReferenceClock)
            return GetInterface(static_cast<IReferenceClock*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT GetTime(REFERENCE_TIME* time) override {
        if (!time)
            return E_POINTER;
        *time = m_source->Now();
        return S_OK;
    }
    HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

private:
    std::shared_ptr<ClockSource> m_source;
};

class CAudioRenderer : public CBaseRenderer, public IBasicAudio, public IRendererProbe {
public:
    CAudioRenderer(IUnknown* outer, HRESULT* phr, std::string device)
        : CBaseRenderer(CLSID_DSoundRender, L"Audio Renderer", outer, phr),
          m_device(std::move(device)) {
        // The renderer keeps one reference of its own, given back in the destructor. Clients that
        // asked for IReferenceClock hold theirs on the same object.
        m_clock = new CAudioClock(m_clockSource);
        m_clock->NonDelegatingAddRef();
        // Started last, when the members that the thread reads have been constructed.
        m_watcher = std::thread([this] { WatchEndOfStream(); });
    }

    ~CAudioRenderer() override {
        {
            // The flag is set under the lock that the watcher tests it under. The join has to come
            // before anything is torn down, since the thread calls into this object.
            std::lock_guard lock(m_renderMutex);
            m_quitWatcher = true;
        }
        m_renderChanged.notify_all();
        m_watcher.join();
        // Detaches the clock source as well, so a clock that outlives the renderer runs on with
        // the monotonic clock.
        RetireOutput();
        m_clock->NonDelegatingRelease();
    }

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IBasicAudio)
            return GetInterface(static_cast<IBasicAudio*>(this), ppv);
        if (riid == IID_IRendererProbe)
            return GetInterface(static_cast<IRendererProbe*>(this), ppv);
        // Answered by the separate clock object, so the reference handed out does not keep the
        // renderer alive.
        if (riid == IID_IReferenceClock)
            return m_clock->NonDelegatingQueryInterface(riid, ppv);
        return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
    }

    // CBaseRenderer.
    HRESULT CheckMediaType(const CMediaType* type) override {
        PcmFormat format;
        return ReadPcmFormat(*type, &format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT SetMediaType(const CMediaType* type) override {
        PcmFormat format;
        if (!ReadPcmFormat(*type, &format))
            return VFW_E_TYPE_NOT_ACCEPTED;
        bool reopen = false;
        {
            std::lock_guard lock(m_outputMutex);
            reopen = m_output && !(m_output->Format() == format);
            // Stored before the reopening below, because OpenOutput reads the format from here.
            m_format = format;
        }
        if (reopen) {
            // A new format mid-stream: the device is opened again for it.
            RetireOutput();
            if (!IsStopped()) {
                OpenOutput();
                // Only a running renderer starts the new output at once; a paused one leaves that
                // to OnRun. No lead is needed in mid-stream.
                if (auto output = Output(); output && m_State == State_Running)
                    output->Start(0);
            }
        }
        return S_OK;
    }

    void BreakConnect() override {
        RetireOutput();
        std::lock_guard lock(m_outputMutex);
        // A rate of 0 makes OpenOutput do nothing until the next connection sets a format.
        m_format = {};
    }

    void DoRenderSample(IMediaSample*) override {}

    HRESULT ProcessSample(IMediaSample* sample) override {
        // This copy keeps the output alive through the blocking writes, even if RetireOutput drops
        // the member meanwhile.
        const std::shared_ptr<AudioOutput> output = Output();
        BYTE* data = nullptr;
        if (!output || FAILED(sample->GetPointer(&data)) || !data)
            return S_OK;
        const PcmFormat& format = output->Format();
        const LONG actual = sample->GetActualDataLength();
        size_t length = actual > 0 ? static_cast<size_t>(actual) : 0;
        // Write takes whole frames only: with 4-byte frames, 1023 bytes become 1020.
        length -= length % static_cast<size_t>(format.BytesPerFrame());

        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        size_t silence = 0;
        {
            std::lock_guard lock(m_renderMutex);
            if (m_flushing)
                return S_OK;
            if (m_streamState == State_Stopped)
                return VFW_E_WRONG_STATE;
            // Differences of up to 20 ms either way are let through, so the sample simply follows
            // the queued sound. As m_queuedEnd grows by the bytes queued and not by sample times,
            // small errors add up until they pass the threshold and are then corrected.
            if (timed && start - m_queuedEnd > kGapThreshold) {
                // With the queue ending at 10'000'000 and a start of 15'000'000, half a second of
                // silence goes in.
                silence = TimeToBytes(std::min(start - m_queuedEnd, kMaxSilence), format);
                // Moves to the sample's time even when the silence was capped, so a longer gap is
                // shortened once and not padded again at the next sample.
                m_queuedEnd = start;
            } else if (timed && m_queuedEnd - start > kGapThreshold) {
                // The part before where the queued sound ends is due already (the first
                // sample after a seek begins before the position): it is not played late.
                const size_t skip = std::min(TimeToBytes(m_queuedEnd - start, format), length);
                // A sample starting at −1'000'000 on an empty queue loses its first 0.1 s, 19'200
                // bytes at 48000 Hz stereo. One that lies wholly before the queue's end shrinks to
                // length 0.
                data += skip;
                length -= skip;
            }
            // Has to happen before the writes: a paused output consumes nothing, so a write that
            // fills the ring blocks, and the pause would wait for it.
            if (m_streamState == State_Paused)
                SetReadyLocked(); // the pause is complete with data in hand
        }
        // Written without the render lock, as this can block for long; OnStop and OnBeginFlush end
        // the wait through Abort.
        const size_t wroteSilence = output->WriteSilence(silence);
        const size_t wrote = wroteSilence == silence ? output->Write(data, length) : 0;
        std::lock_guard lock(m_renderMutex);
        // A short count means Abort came in between. The position and the sample count then stay
        // as they are, and OnEndFlush or OnActive sets the position back to 0.
        if (wroteSilence < silence || wrote < length)
            return m_streamState == State_Stopped ? VFW_E_WRONG_STATE : S_OK; // stop or flush
        m_queuedEnd += BytesToTime(length, format);
        ++m_samples;
        return S_OK;
    }

    // Having no output counts as done, so the end of the stream is not held up by a device that
    // was never opened.
    bool IsPlaybackDone() override {
        const std::shared_ptr<AudioOutput> output = Output();
        return !output || output->Drained();
    }

    bool HasQueuedData() override {
        const std::shared_ptr<AudioOutput> output = Output();
        return output && output->Queued() > 0;
    }

    void OnActive() override {
        if (!Output())
            OpenOutput();
        // An output kept from an earlier run still refuses writes after OnStop's Abort; this lifts
        // that.
        if (auto output = Output())
            output->Resume();
        std::lock_guard lock(m_renderMutex);
        m_queuedEnd = 0;
    }

    void OnRun(REFERENCE_TIME startTime) override {
        const std::shared_ptr<AudioOutput> output = Output();
        if (!output)
            return;
        REFERENCE_TIME now = 0;
        size_t lead = 0;
        {
            std::lock_guard lock(m_renderMutex);
            // Silence for the time left until startTime puts stream time 0 on that moment: 500'000
            // units ahead at 44100 Hz mono are 4410 bytes. Without a clock time the sound starts
            // at once.
            if (ClockTimeLocked(&now))
                lead = TimeToBytes(std::min(startTime - now, kMaxLead), output->Format());
        }
        output->Start(lead);
    }

    void OnPauseFromRun() override {
        if (auto output = Output())
            output->Pause();
    }

    void OnStop() override {
        if (auto output = Output()) {
            // The output is kept, not closed: it stands still, and the clock with it, until the
            // next OnRun. Abort then releases a thread blocked in Write.
            output->Pause();
            output->Abort();
        }
    }

    void OnBeginFlush() override {
        if (auto output = Output())
            output->Abort();
    }

    void OnEndFlush() override {
        if (auto output = Output())
            output->Resume();
        std::lock_guard lock(m_renderMutex);
        // Sample times after a flush are measured from 0 again.
        m_queuedEnd = 0;
    }

    // IBasicAudio.
    HRESULT put_Volume(LONG volume) override {
        if (volume < -10000 || volume > 0)
            return E_INVALIDARG;
        // The value is stored even with no output open; OpenOutput applies it later.
        m_volume = volume;
        ApplyGains();
        return S_OK;
    }
    HRESULT get_Volume(LONG* volume) override {
        if (!volume)
            return E_POINTER;
        *volume = m_volume;
        return S_OK;
    }
    HRESULT put_Balance(LONG balance) override {
        if (balance < -10000 || balance > 10000)
            return E_INVALIDARG;
        m_balance = balance;
        ApplyGains();
        return S_OK;
    }
    HRESULT get_Balance(LONG* balance) override {
        if (!balance)
            return E_POINTER;
        *balance = m_balance;
        return S_OK;
    }

    // IRendererProbe.
    HRESULT GetLastPresentedFrame(std::vector<uint8_t>*, LONG*, LONG*, REFERENCE_TIME*) override {
        return E_NOTIMPL;
    }
    // Counts samples whose data was queued in full, whether or not they have been heard yet.
    LONG GetPresentedCount() override { return m_samples; }
    LONGLONG GetRenderedBytes() override {
        std::lock_guard lock(m_outputMutex);
        // Adds the outputs already retired to the current one. RetireOutput moves its count over
        // under the same lock, so no bytes are missed or counted twice.
        return m_renderedBefore + (m_output ? m_output->RenderedBytes() : 0);
    }

private:
    std::shared_ptr<AudioOutput> Output() {
        std::lock_guard lock(m_outputMutex);
        return m_output;
    }

    void OpenOutput() {
        PcmFormat format;
        {
            std::lock_guard lock(m_outputMutex);
            format = m_format;
        }
        if (format.rate == 0)
            return;
        // Constructed outside the lock, so opening a device does not hold up callers of Output.
        auto output = std::make_shared<AudioOutput>(m_device, format);
        {
            std::lock_guard lock(m_outputMutex);
            m_output = output;
        }
        // Must follow the assignment above, since ApplyGains reaches the output through Output().
        ApplyGains();
        m_clockSource->Attach(std::move(output));
    }

    void RetireOutput() {
        std::shared_ptr<AudioOutput> old;
        {
            std::lock_guard lock(m_outputMutex);
            old = std::move(m_output);
            if (old)
                m_renderedBefore += old->RenderedBytes();
        }
        if (old) {
            // Wakes a writer still blocked on the old output; its own shared pointer keeps the
            // object valid until it returns.
            old->Abort();
            m_clockSource->Detach();
        }
    }

    void ApplyGains() {
        const float volume = Gain(m_volume);
        const LONG balance = m_balance;
        // Balance only turns down the opposite side: 1000 leaves the right alone and scales the
        // left by about 0.32, and 10000 silences the left.
        const float left = balance > 0 ? volume * Gain(-balance) : volume;
        const float right = balance < 0 ? volume * Gain(balance) : volume;
        if (auto output = Output())
            output->SetGains(left, right);
    }

    // Sends EC_COMPLETE once the output has played everything after end of stream.
    void WatchEndOfStream() {
        std::unique_lock lock(m_renderMutex);
        while (!m_quitWatcher) {
            // Polls every 10 ms, because the output has no call that reports when it has run dry.
            // An early wake does no harm, as the conditions are tested again.
            m_renderChanged.wait_for(lock, std::chrono::milliseconds(10));
            if (m_eos && !m_completeSent && m_streamState == State_Running) {
                lock.unlock();
                CheckComplete();
                lock.lock();
            }
        }
    }

    const std::string m_device;
    std::shared_ptr<ClockSource> m_clockSource = std::make_shared<ClockSource>();
    CAudioClock* m_clock = nullptr; // own reference

    std::mutex m_outputMutex;
    PcmFormat m_format;                    // guarded by m_outputMutex
    std::shared_ptr<AudioOutput> m_output; // guarded by m_outputMutex
    int64_t m_renderedBefore = 0;          // guarded by m_outputMutex

    // Atomic because the IBasicAudio and probe calls use these without taking a lock.
    std::atomic<LONG> m_volume{0};
    std::atomic<LONG> m_balance{0};
    std::atomic<LONG> m_samples{0};

    REFERENCE_TIME m_queuedEnd = 0; // stream time where the queued audio ends; render lock
    bool m_quitWatcher = false;     // render lock
    std::thread m_watcher;
};

HRESULT MakeAudioRenderer(const std::string& device, IUnknown* outer, REFIID riid, void** ppv) {
    return CreateComObject(outer, riid, ppv, [&](HRESULT* phr) {
        // The renderer keeps its own copy of the device name.
        return new (std::nothrow) CAudioRenderer(outer, phr, device);
    });
}

} // namespace

HRESULT CreateDefaultAudioRenderer(IUnknown* outer, REFIID riid, void** ppv) {
    return MakeAudioRenderer({}, outer, riid, ppv);
}

HRESULT CreateAudioRenderer(const std::string& sdlDeviceName, IBaseFilter** filter) {
    return MakeAudioRenderer(sdlDeviceName, nullptr, IID_IBaseFilter,
                             reinterpret_cast<void**>(filter));
}

std::vector<std::string> ListAudioOutputDevices() {
    return ListSdlOutputDevices();
}

} // namespace media
