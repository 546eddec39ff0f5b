// The sample grabber: one input, one output of the same type; every sample passes through
// unchanged (the very sample is delivered downstream) after the callback has seen it, on
// the streaming thread: BufferCB(time, bytes, length) or SampleCB(time, sample), the time
// in seconds of the stream (the sample's start plus the segment start; 0 when untimed).
//
// SetMediaType limits the input to types matching its major type, subtype and format type
// (GUID_NULL: any). With SetBufferSamples(TRUE) the last sample's bytes are kept for
// GetCurrentBuffer. SetOneShot(TRUE): after the first sample the grabber delivers end of
// stream and refuses further samples until the next flush or start.
#pragma once

#include "platform/media/graph_interfaces.h"
#include "platform/media/transform_filter.h"

#include <mutex>
#include <optional>
#include <vector>

class CSampleGrabber : public CTransformFilter, public ISampleGrabber {
public:
    CSampleGrabber(IUnknown* outer, HRESULT* phr);
    ~CSampleGrabber() override;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT GetOutputBufferSize(OutputBufferSize* size) override;
    HRESULT StartStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndFlush() override;

    // ISampleGrabber.
    HRESULT SetOneShot(BOOL oneShot) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT SetBufferSamples(BOOL buffer) override;
    // With a null buffer: the size needed in *bufferSize. E_OUTOFMEMORY when *bufferSize is
    // too small, E_INVALIDARG when not buffering, VFW_E_WRONG_STATE before any sample.
    HRESULT GetCurrentBuffer(LONG* bufferSize, LONG* buffer) override;
    HRESULT GetCurrentSample(IMediaSample** sample) override; // E_NOTIMPL
    HRESULT SetCallback(ISampleGrabberCB* callback, LONG whichMethod) override;

    using CTransformFilter::SetMediaType;

private:
    std::mutex m_mutex; // the settings, the callback and the kept bytes
    std::optional<CMediaType> m_accepted;
    bool m_oneShot = false;
    bool m_oneShotDone = false;
    bool m_buffering = false;
    bool m_haveBuffer = false;
    std::vector<BYTE> m_buffer;
    ISampleGrabberCB* m_callback = nullptr;
    LONG m_whichMethod = 0;
};
