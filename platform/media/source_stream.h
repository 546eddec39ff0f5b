// The output pin of a push source: it owns a streaming thread that fills samples
// (FillBuffer) and delivers them downstream while the filter is paused or running.
//
// The thread starts when the pin becomes active (the filter leaves Stopped) and ends on
// Inactive, at the end of the stream (after delivering EndOfStream), on a failure (after
// EC_ERRORABORT and EndOfStream) or when downstream refuses a sample. A filter that
// repositions its stream stops the thread with RequestStop, flushes downstream, joins it
// with JoinThread and starts it again with StartThread.
//
// The pin always delivers from its own allocator, which can enlarge one sample's buffer
// (EnsureSampleSize) for a packet bigger than the buffers agreed at connection.
#pragma once

#include "platform/media/allocator.h"
#include "platform/media/output_pin.h"

#include <atomic>
#include <thread>

// Samples whose buffers are each their own block, so that one can grow while it is out.
class CSourceAllocator : public CBaseAllocator {
public:
    CSourceAllocator(LPCWSTR name, HRESULT* phr);
    ~CSourceAllocator() override;

    // Gives `sample` (taken from this allocator and not yet delivered) room for at least
    // `bytes`; its contents are not kept. E_OUTOFMEMORY leaves it as it was.
    HRESULT EnsureSampleSize(IMediaSample* sample, LONG bytes);

protected:
    HRESULT Alloc() override;
    void Free() override;
};

class CSourceStream : public CBaseOutputPin {
public:
    CSourceStream(LPCWSTR objectName, HRESULT* phr, CBaseFilter* filter, CCritSec* lock,
                  LPCWSTR pinName);
    ~CSourceStream() override;

    // Commits the allocator and starts the thread / stops the thread and decommits.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Always this pin's own CSourceAllocator, sized by DecideBufferSize.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;

    // Thread control for the filter. StartThread joins a finished thread first.
    HRESULT StartThread();
    void RequestStop() { m_stop = true; }
    void JoinThread();
    bool ThreadRunning() const { return m_thread.joinable(); }

protected:
    // What derived pins supply. FillBuffer: S_OK delivers the sample, S_FALSE ends the
    // stream, an error aborts it.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    // Called on the thread before the first sample (e.g. to deliver NewSegment) and when
    // it ends.
    virtual HRESULT OnThreadStartPlay() { return S_OK; }
    virtual void OnThreadDestroy() {}

    bool StopRequested() const { return m_stop; }
    const std::atomic<bool>& StopFlag() const { return m_stop; }
    HRESULT EnsureSampleSize(IMediaSample* sample, LONG bytes);

private:
    void ThreadProc();

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    CSourceAllocator* m_pOwnAllocator = nullptr; // the same object as m_pAllocator
};
