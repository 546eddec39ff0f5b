// The base of the platform's renderers: a filter with one input pin that presents each
// sample at its time on the graph's clock.
//
// Rules (what the graph and its clients rely on):
// - Running: a sample is presented when the clock reaches the run's start time plus the
//   sample's start time; without a clock (SetSyncSource(null)) or without a time it is
//   presented at once. A late sample is presented at once; one later than kDropLateness
//   is dropped, but never two in a row, so the picture keeps moving.
// - Paused: the first sample is presented at once and held: Receive blocks until Run,
//   Stop or a flush. GetState answers VFW_S_STATE_INTERMEDIATE while paused with neither
//   a sample nor end of stream (an unconnected renderer is never intermediate).
// - End of stream while running, or a Run after it, sends EC_COMPLETE once (when the
//   derived renderer says its output has played, see IsPlaybackDone). Samples after end
//   of stream are refused (VFW_E_SAMPLE_REJECTED_EOS).
// - BeginFlush releases a held or waiting sample and forgets end of stream; Stop releases
//   everything. Preroll samples are dropped unseen. NewSegment is kept by the pin
//   (CurrentStartTime ...); sample times are relative to it, as the graph's are.
#pragma once

#include "platform/media/base_filter.h"
#include "platform/media/input_pin.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, CCritSec* lock, HRESULT* phr, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // The renderer's own allocator where it has one (CBaseRenderer::CreateInputAllocator).
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

private:
    CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter {
public:
    // Late by more than this, a sample is dropped (100 ns units).
    static constexpr REFERENCE_TIME kDropLateness = 5'000'000;

    CBaseRenderer(REFCLSID clsid, LPCWSTR name, IUnknown* outer, HRESULT* phr);
    ~CBaseRenderer() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliSecsTimeout, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;

    // What derived renderers supply.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT SetMediaType(const CMediaType* /*type*/) { return S_OK; }
    virtual HRESULT CompleteConnect(IPin* /*receivePin*/) { return S_OK; }
    virtual void BreakConnect() {}
    // The allocator the input pin offers upstream (AddRef'd); E_NOTIMPL: an ordinary one.
    virtual HRESULT CreateInputAllocator(IMemAllocator** /*allocator*/) { return E_NOTIMPL; }
    // What the input pin asks of upstream's allocator; E_NOTIMPL: no preference.
    virtual HRESULT GetInputAllocatorRequirements(ALLOCATOR_PROPERTIES* /*props*/) {
        return E_NOTIMPL;
    }
    // Streaming thread, before the sample waits for its time (conversions go here).
    // S_FALSE drops the sample; an error is answered to the sender.
    virtual HRESULT PrepareSample(IMediaSample* /*sample*/) { return S_OK; }
    // Shows (or consumes) the sample now. Called on the streaming thread with the render
    // lock held: must not block.
    virtual void DoRenderSample(IMediaSample* sample) = 0;
    // A sample that passed the pin's checks and is not preroll. The default schedules it
    // by the rules above; the audio renderer queues it to its device instead.
    virtual HRESULT ProcessSample(IMediaSample* sample);

    // Under the render lock: whether everything received has been played out (EC_COMPLETE
    // waits for it). Renderers that buffer answer false while output is pending.
    virtual bool IsPlaybackDone() { return true; }
    // Under the render lock, when pausing from running: whether data is still queued, so
    // the pause is complete without a new sample.
    virtual bool HasQueuedData() { return false; }
    // State and flush notifications, called without the render lock after the change.
    virtual void OnActive() {}                          // stopped → paused
    virtual void OnRun(REFERENCE_TIME /*startTime*/) {} // → running
    virtual void OnPauseFromRun() {}                    // running → paused
    virtual void OnStop() {}                            // → stopped
    virtual void OnBeginFlush() {}
    virtual void OnEndFlush() {}

    // Pin calls.
    HRESULT Receive(IMediaSample* sample);
    HRESULT EndOfStream();
    HRESULT BeginFlush();
    HRESULT EndFlush();

    CRendererInputPin* InputPin() { return m_pInputPin.get(); }

protected:
    // Sends EC_COMPLETE when end of stream was reached while running and the output has
    // played. Safe from any thread; takes the render lock.
    void CheckComplete();
    // Marks the pause complete (a sample arrived); caller holds the render lock.
    void SetReadyLocked();
    // The clock now, or false without one; caller holds the render lock.
    bool ClockTimeLocked(REFERENCE_TIME* now);

    CCritSec m_filterLock;
    std::mutex m_renderMutex;
    std::condition_variable m_renderChanged;
    // Guarded by m_renderMutex.
    FILTER_STATE m_streamState = State_Stopped;
    REFERENCE_TIME m_runStart = 0;
    IReferenceClock* m_renderClock = nullptr; // own reference
    bool m_ready = false;
    bool m_eos = false;
    bool m_completeSent = false;
    bool m_flushing = false;
    bool m_droppedLast = false;

private:
    std::unique_ptr<CRendererInputPin> m_pInputPin;
};
