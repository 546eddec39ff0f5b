/*
 * Presents samples on the graph's clock and carries a renderer through stopped, paused and
 * running. The input pin checks a sample and passes it to CBaseRenderer::Receive, and
 * ProcessSample then holds the calling thread until the sample is rendered, dropped or flushed.
 * State changes, flushes and clock changes update the shared fields under m_renderMutex and signal
 * m_renderChanged to wake that thread. Where both locks are needed, m_filterLock is taken before
 * m_renderMutex. ProcessSample takes just the second, so a waiting sample does not keep Stop from
 * getting in.
 */
#include "platform/media/renderer_base.h"

#include <algorithm>
#include <chrono>

namespace {

// Longest single wait for a sample's time: the clock is read again after it, so a clock
// that jumps or pauses (the audio clock) is followed closely.
constexpr REFERENCE_TIME kMaxWaitSlice = 200'000; // 20 ms

} // namespace

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, CCritSec* lock, HRESULT* phr,
                                     LPCWSTR name)
    : CBaseInputPin(L"renderer input pin", renderer, lock, phr, name), m_pRenderer(renderer) {}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* type) {
    return m_pRenderer->CheckMediaType(type);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* type) {
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    if (SUCCEEDED(hr))
        hr = m_pRenderer->SetMediaType(type);
    return hr;
}

HRESULT CRendererInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator)
        return E_POINTER;
    {
        CAutoLock lock(m_pLock);
        // The renderer gets the first chance to supply an allocator. If it makes none,
        // m_pAllocator stays null and the base class call below decides.
        if (!m_pAllocator) {
            IMemAllocator* own = nullptr;
            if (SUCCEEDED(m_pRenderer->CreateInputAllocator(&own)) && own)
                m_pAllocator = own;
        }
    }
    return CBaseInputPin::GetAllocator(allocator);
}

HRESULT CRendererInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    if (!props)
        return E_POINTER;
    return m_pRenderer->GetInputAllocatorRequirements(props);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin) {
    HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
    if (SUCCEEDED(hr))
        hr = m_pRenderer->CompleteConnect(receivePin);
    return hr;
}

HRESULT CRendererInputPin::BreakConnect() {
    m_pRenderer->BreakConnect();
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    // S_OK means that the sample carries a type change, and the structure returned then belongs to
    // this method, which deletes it below. Other results count as no change.
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) != S_OK)
        changed = nullptr;
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr == S_OK && changed) {
        // The base accepted the new type: the rest of the stream comes in it.
        CMediaType type(*changed);
        // The new type is applied before the sample is rendered, since its data is already in that
        // format. If the renderer refuses the type, the sample goes no further.
        hr = SetMediaType(&type);
    }
    if (changed)
        DeleteMediaType(changed);
    if (hr != S_OK)
        return hr;
    return m_pRenderer->Receive(sample);
}

HRESULT CRendererInputPin::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr; // while flushing: ignored
    return m_pRenderer->EndOfStream();
}

HRESULT CRendererInputPin::BeginFlush() {
    // The pin enters the flush before the renderer, so new samples are turned away while the
    // renderer empties itself. EndFlush runs in the reverse order, so the renderer is ready before
    // the pin accepts data again.
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush() {
    m_pRenderer->EndFlush();
    return CBaseInputPin::EndFlush();
}

CBaseRenderer::CBaseRenderer(REFCLSID clsid, LPCWSTR name, IUnknown* outer, HRESULT* phr)
    : CBaseFilter(name, outer, &m_filterLock, clsid, phr),
      m_pInputPin(std::make_unique<CRendererInputPin>(this, &m_filterLock, phr, L"In")) {}

CBaseRenderer::~CBaseRenderer() {
    if (m_renderClock)
        m_renderClock->Release();
}

CBasePin* CBaseRenderer::GetPin(int n) {
    return n == 0 ? m_pInputPin.get() : nullptr;
}

HRESULT CBaseRenderer::Stop() {
    CAutoLock lock(&m_filterLock);
    {
        std::lock_guard guard(m_renderMutex);
        // The stream state changes and waiters are woken before the base class stops, so a sample
        // held in ProcessSample returns VFW_E_WRONG_STATE instead of keeping its thread waiting.
        m_streamState = State_Stopped;
        m_ready = false;
        m_eos = false;
        m_completeSent = false;
    }
    m_renderChanged.notify_all();
    OnStop();
    return CBaseFilter::Stop();
}

HRESULT CBaseRenderer::Pause() {
    CAutoLock lock(&m_filterLock);
    const FILTER_STATE old = m_State;
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    {
        std::lock_guard guard(m_renderMutex);
        // Leaving the stopped state begins a new stream, so all marks are cleared. Pausing from
        // running is ready at once only with data queued or the stream ended; otherwise m_ready
        // becomes false and the next sample is shown as soon as it arrives. Pausing again while
        // paused keeps m_ready.
        if (old == State_Stopped) {
            m_ready = false;
            m_eos = false;
            m_completeSent = false;
            m_droppedLast = false;
        } else if (old == State_Running) {
            m_ready = m_eos || HasQueuedData();
        }
        m_streamState = State_Paused;
    }
    m_renderChanged.notify_all();
    if (old == State_Stopped)
        OnActive();
    else if (old == State_Running)
        OnPauseFromRun();
    return hr;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) {
    CAutoLock lock(&m_filterLock);
    const bool wasRunning = m_State == State_Running;
    const HRESULT hr = CBaseFilter::Run(start); // pauses first when stopped
    if (FAILED(hr))
        return hr;
    {
        std::lock_guard guard(m_renderMutex);
        // The start time and the running state change under one lock, so ProcessSample cannot work
        // out a due time from the previous run's start.
        m_runStart = start;
        m_streamState = State_Running;
    }
    m_renderChanged.notify_all();
    if (!wasRunning)
        OnRun(start);
    // The stream may have ended while paused, when CheckComplete sends nothing, so the check is
    // made again here.
    CheckComplete();
    return hr;
}

HRESULT CBaseRenderer::GetState(DWORD milliSecsTimeout, FILTER_STATE* state) {
    if (!state)
        return E_POINTER;
    *state = m_State;
    if (*state != State_Paused)
        return S_OK;
    // An unconnected pin counts as settled because no sample will come to it. The wait is made
    // without m_filterLock, so Run or Stop can end it.
    const auto settled = [this] {
        return m_streamState != State_Paused || m_ready || m_eos || !m_pInputPin->IsConnected();
    };
    std::unique_lock lock(m_renderMutex);
    if (milliSecsTimeout == 0xFFFFFFFFu)
        m_renderChanged.wait(lock, settled);
    else
        m_renderChanged.wait_for(lock, std::chrono::milliseconds(milliSecsTimeout), settled);
    // The condition is tested again with the mutex still held, so a change that coincides with the
    // timeout still gives S_OK.
    return settled() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT CBaseRenderer::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(&m_filterLock);
    const HRESULT hr = CBaseFilter::SetSyncSource(clock);
    if (FAILED(hr))
        return hr;
    IReferenceClock* old = nullptr;
    {
        std::lock_guard guard(m_renderMutex);
        // The pointer is swapped under the mutex, but the old clock is released after it, as
        // dropping a last reference can run the clock's own destruction code.
        old = m_renderClock;
        m_renderClock = clock;
        if (clock)
            clock->AddRef();
    }
    m_renderChanged.notify_all();
    if (old)
        old->Release();
    return S_OK;
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
    if (sample->IsPreroll() == S_OK)
        return S_OK;
    {
        std::lock_guard guard(m_renderMutex);
        // After the end of the stream, samples are refused until a flush, a stop or a new start
        // from stopped clears the mark.
        if (m_eos)
            return VFW_E_SAMPLE_REJECTED_EOS;
    }
    return ProcessSample(sample);
}

bool CBaseRenderer::ClockTimeLocked(REFERENCE_TIME* now) {
    return m_renderClock && SUCCEEDED(m_renderClock->GetTime(now));
}

void CBaseRenderer::SetReadyLocked() {
    m_ready = true;
    m_renderChanged.notify_all();
}

HRESULT CBaseRenderer::ProcessSample(IMediaSample* sample) {
    HRESULT hr = PrepareSample(sample);
    // S_FALSE from PrepareSample skips the sample without reporting an error, so the upstream
    // filter carries on.
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;

    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    bool shownWhilePaused = false;

    std::unique_lock lock(m_renderMutex);
    for (;;) {
        // Each wake-up starts again from this test, because a flush, a stop or a new clock may
        // have come in during the wait.
        if (m_flushing)
            return S_OK; // dropped by the flush
        if (m_streamState == State_Stopped)
            return VFW_E_WRONG_STATE;
        if (m_streamState == State_Paused) {
            // The first sample of a pause is shown at once; a later one (a picture is
            // already up) waits for Run to take its turn.
            if (!shownWhilePaused && !m_ready) {
                DoRenderSample(sample);
                shownWhilePaused = true;
                SetReadyLocked();
            }
            // The thread stays here for the whole pause, whether or not its sample was shown, and
            // this holds back the upstream filter.
            m_renderChanged.wait(lock);
            continue;
        }
        // Running.
        if (shownWhilePaused)
            return S_OK; // already on screen since the pause
        REFERENCE_TIME now = 0;
        // Without a sample time or a readable clock there is nothing to wait for, so the sample is
        // rendered immediately.
        if (!timed || !ClockTimeLocked(&now)) {
            DoRenderSample(sample);
            m_droppedLast = false;
            return S_OK;
        }
        // Sample times count from the start given to Run. With m_runStart 50,000,000 and start
        // 1,000,000 the sample is due at 51,000,000. At a clock time of 50,700,000 there are
        // 300,000 units left, so the first wait is cut to 200,000 and the clock is then read
        // again.
        const REFERENCE_TIME due = m_runStart + start;
        if (now >= due) {
            // A late sample is dropped only if the one before it was not, so a renderer that stays
            // behind still shows every second sample instead of freezing.
            if (now - due > kDropLateness && !m_droppedLast) {
                m_droppedLast = true;
                return S_OK;
            }
            DoRenderSample(sample);
            m_droppedLast = false;
            return S_OK;
        }
        const REFERENCE_TIME wait = std::min(due - now, kMaxWaitSlice);
        // Dividing by 10 turns 100-nanosecond units into microseconds, and the added 1 keeps the
        // wait above zero: 5 units left give 1 microsecond, and a full slice gives 20,001.
        m_renderChanged.wait_for(lock, std::chrono::microseconds(wait / 10 + 1));
    }
}

HRESULT CBaseRenderer::EndOfStream() {
    {
        std::lock_guard guard(m_renderMutex);
        // An end of stream that arrives during a flush belongs to the data being discarded, so it
        // is not recorded.
        if (m_flushing || m_streamState == State_Stopped)
            return S_OK;
        m_eos = true;
    }
    m_renderChanged.notify_all();
    CheckComplete();
    return S_OK;
}

void CBaseRenderer::CheckComplete() {
    bool send = false;
    {
        std::lock_guard guard(m_renderMutex);
        if (m_eos && !m_completeSent && !m_flushing && m_streamState == State_Running &&
            IsPlaybackDone()) {
            // Run and EndOfStream can both get here. Setting the mark under the lock lets one of
            // them send the event, and sending it after the lock is released lets the receiver
            // call back into the renderer.
            m_completeSent = true;
            send = true;
        }
    }
    if (send)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::BeginFlush() {
    {
        std::lock_guard guard(m_renderMutex);
        m_flushing = true;
        // Forgetting the end of stream lets samples in again after a seek. Clearing m_ready makes
        // a paused renderer show the first sample that follows the flush.
        m_eos = false;
        m_completeSent = false;
        m_ready = false;
        m_droppedLast = false;
    }
    m_renderChanged.notify_all();
    OnBeginFlush();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
    {
        std::lock_guard guard(m_renderMutex);
        m_flushing = false;
    }
    // GetState may be waiting on the same condition, so waiters are told that the flush is over.
    m_renderChanged.notify_all();
    OnEndFlush();
    return S_OK;
}
