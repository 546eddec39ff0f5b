// An output pin that delivers samples to a downstream IMemInputPin, from an allocator
// agreed with that pin when connecting.
#pragma once

#include "platform/media/base_pin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCWSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                   LPCWSTR pinName);
    ~CBaseOutputPin() override;

    // Needs the peer's IMemInputPin (VFW_E_NO_TRANSPORT without one).
    HRESULT CheckConnect(IPin* pin) override;
    // Agrees the allocator (DecideAllocator).
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // Commits the allocator / decommits it.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Output pins receive no stream notifications (E_UNEXPECTED).
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // The allocator handshake: the downstream pin's requirements, then its allocator,
    // else our own CMemAllocator; each sized by DecideBufferSize and handed to the
    // downstream pin with NotifyAllocator.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT InitAllocator(IMemAllocator** allocator);

    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* end, DWORD flags);
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* PeekAllocator() const { return m_pAllocator; }
    IMemInputPin* PeekInputPin() const { return m_pInputPin; }

protected:
    IMemAllocator* m_pAllocator = nullptr;
    IMemInputPin* m_pInputPin = nullptr;
};
