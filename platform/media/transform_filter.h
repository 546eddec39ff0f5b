// A filter with one input and one output pin that makes one output sample from each input
// sample. Derived filters supply the type rules (CheckInputType, CheckTransform,
// GetMediaType), what an output buffer must hold (GetOutputBufferSize) and Transform.
//
// A transform that may leave a frame as it is (a rotation set upright) says so in
// PassThrough: such an input sample goes downstream itself, with no output buffer and no
// copy, as long as it is as large as the output's buffers; GetInputAllocatorRequirements
// lets it ask upstream for buffers that large. One that passes every frame through says
// so in PassesEverySampleThrough: upstream then writes into the output allocator's
// buffers (when it has three or more, as large), which go downstream anyway.
//
// The input pin's type check is CheckInputType and, while the output is connected, also
// CheckTransform against the output's type. The output pin refuses every type and offers
// none while the input is unconnected; otherwise it checks with CheckTransform against the
// input's type and offers GetMediaType's types. Receive runs under the receive lock on the
// upstream streaming thread; connections and state changes under the filter lock.
#pragma once

#include "platform/media/base_filter.h"
#include "platform/media/input_pin.h"
#include "platform/media/output_pin.h"

#include <atomic>

class CTransformFilter;

// What the output allocator must give, as a filter states it once its output type is set.
// The allocator handshake itself is the base's: downstream's asks stand where they are larger.
struct OutputBufferSize {
    LONG bytes = 0;      // each buffer
    LONG count = 1;      // buffers, at the least
    LONG leastBytes = 0; // the smallest grant the filter still works with; 0: `bytes`
};

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(LPCWSTR objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name);

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    // An allocator of its own that, while the filter passes every sample through, hands
    // upstream the buffers of the output's allocator instead (those samples go there
    // anyway), whenever they are as large and can be had.
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    // Also needs a connected output pin.
    HRESULT CheckStreaming() override;

    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

protected:
    CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(LPCWSTR objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name);

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    HRESULT Notify(IBaseFilter* self, Quality q) override;

protected:
    CTransformFilter* m_pTransformFilter;
};

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(LPCWSTR name, IUnknown* outer, REFCLSID clsid);
    ~CTransformFilter() override;

    // The two pins, made together on the first request.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // "In" and "Out" name the input and the output pin.
    HRESULT FindPin(LPCWSTR id, IPin** ppPin) override;

    // Stop makes the input inactive first, then (under the receive lock) the output, then
    // calls StopStreaming. Pause from stopped calls StartStreaming; with the input
    // unconnected it sends end of stream downstream once.
    HRESULT Stop() override;
    HRESULT Pause() override;

    // What derived filters supply.
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);
    virtual HRESULT CheckInputType(const CMediaType* in) = 0;
    virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    virtual HRESULT GetOutputBufferSize(OutputBufferSize* size) = 0;

    // Asks the allocator for GetOutputBufferSize's buffers, aligned at least to 1, and
    // fails when it grants fewer bytes than the filter works with.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);

    // Optional hooks; these all succeed doing nothing (AlterQuality: S_FALSE, not handled).
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    virtual HRESULT AlterQuality(Quality /*q*/) { return S_FALSE; }
    // Streaming thread, before an output buffer is taken: S_OK delivers `in` itself (the
    // filter may mark it first), S_FALSE has Transform make an output sample, an error
    // goes back upstream. Asked only of a sample as large as the output's buffers and
    // without a type change.
    virtual HRESULT PassThrough(IMediaSample* /*in*/) { return S_FALSE; }
    // Streaming thread, as upstream takes a buffer: whether PassThrough will deliver
    // every sample as it is until the filter stops (so that upstream may write straight
    // into the output allocator's buffers).
    virtual bool PassesEverySampleThrough() const { return false; }
    // What the input pin asks of upstream's allocator; E_NOTIMPL: no preference.
    virtual HRESULT GetInputAllocatorRequirements(ALLOCATOR_PROPERTIES* /*props*/) {
        return E_NOTIMPL;
    }
    virtual HRESULT SetMediaType(PIN_DIRECTION /*direction*/, const CMediaType* /*type*/) {
        return S_OK;
    }
    virtual HRESULT CheckConnect(PIN_DIRECTION /*direction*/, IPin* /*pin*/) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION /*direction*/) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION /*direction*/, IPin* /*receivePin*/) {
        return S_OK;
    }

    // The streaming path: a delivery buffer with the input's properties, Transform,
    // delivery on S_OK; S_FALSE skips the frame (the next is marked a discontinuity);
    // an error goes back upstream.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    CCritSec* ReceiveLock() { return &m_csReceive; }
    // Streaming thread: the output pin's allocator, for upstream buffers of this size to
    // be taken from while the filter passes every sample through; null otherwise.
    IMemAllocator* AllocatorToPassThrough(LONG upstreamBufferBytes) const;

protected:
    // Gets a delivery buffer and copies the input sample's times, media times and sync,
    // discontinuity and preroll flags onto it.
    virtual HRESULT InitializeOutputSample(IMediaSample* sample, IMediaSample** outSample);

    friend class CTransformInputPin;
    friend class CTransformOutputPin;

    // Whether `in` may go downstream as it is (see PassThrough).
    bool CanPassThrough(IMediaSample* in) const;

    bool m_bEOSDelivered = false;
    // The smallest output buffer the filter works with, as agreed when the output connected.
    LONG m_outputBufferBytes = 0;
    // Set on the streaming thread, reset by Pause (which must not wait for the receive lock
    // while a renderer downstream holds a sample).
    std::atomic<bool> m_bSampleSkipped{false};
    std::atomic<bool> m_bQualityChanged{false};
    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CTransformInputPin* m_pInput = nullptr;
    CTransformOutputPin* m_pOutput = nullptr;
};
