/*
 * Connects an input pin, an output pin and a filter so that each sample received upstream leaves
 * downstream either as it is or as a newly made output sample. The pins forward type checks,
 * connection steps and stream calls to the filter's virtual methods, which derived filters
 * override. A sample enters through the input pin's Receive, which takes the receive lock and
 * calls the filter's Receive; that one tries PassThrough, then falls back to
 * InitializeOutputSample, Transform and delivery. Where both locks are needed, the filter lock is
 * taken before the receive lock. The size agreed in DecideBufferSize decides later which samples
 * may pass through.
 */
#include "platform/media/transform_filter.h"

#include "platform/media/allocator.h"
#include "platform/media/media_type.h"

#include <algorithm>
#include <new>

namespace {

// The input pin's allocator: an ordinary one, whose GetBuffer takes the output
// allocator's buffer instead while the filter passes its samples through.
//
class CPassThroughAllocator : public CUnknown, public IMemAllocator {
public:
    CPassThroughAllocator(CTransformFilter* filter, IMemAllocator* own, HRESULT* phr)
        : CUnknown(L"pass-through allocator", nullptr, phr), m_filter(filter), m_own(own) {
        m_own->AddRef();
    }
    ~CPassThroughAllocator() override { m_own->Release(); }

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IMemAllocator)
            return GetInterface(static_cast<IMemAllocator*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // Properties, Commit and Decommit concern our own allocator even while buffers are lent from
    // downstream, so the fallback in GetBuffer is ready whenever lending fails.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
        return m_own->SetProperties(request, actual);
    }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override {
        return m_own->GetProperties(props);
    }
    HRESULT Commit() override { return m_own->Commit(); }
    HRESULT Decommit() override { return m_own->Decommit(); }
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                      DWORD flags) override {
        if (!sample)
            return E_POINTER;
        // A downstream allocator that is stopped, flushing, too small or has too few
        // buffers leaves the sample to our own buffers, as without it.
        ALLOCATOR_PROPERTIES mine{}, theirs{};
        // The size agreed with upstream is the measure: a lent buffer must hold at least as much,
        // since upstream will fill it as if it were one of ours.
        if (SUCCEEDED(m_own->GetProperties(&mine))) {
            IMemAllocator* downstream = m_filter->AllocatorToPassThrough(mine.cbBuffer);
            if (downstream && SUCCEEDED(downstream->GetProperties(&theirs)) &&
                theirs.cbBuffer >= mine.cbBuffer && theirs.cBuffers >= kLentBuffersLeast &&
                SUCCEEDED(downstream->GetBuffer(sample, start, end, flags)))
                return S_OK;
        }
        return m_own->GetBuffer(sample, start, end, flags);
    }
    // Samples go back to the allocator that made them.
    HRESULT ReleaseBuffer(IMediaSample* sample) override { return m_own->ReleaseBuffer(sample); }

private:
    CTransformFilter* m_filter;
    IMemAllocator* m_own;
};

} // namespace

// Both pins use the filter's m_csFilter as their lock, so that connecting a pin and changing the
// filter's state exclude each other.
CTransformInputPin::CTransformInputPin(LPCWSTR objectName, CTransformFilter* filter, HRESULT* phr,
                                       LPCWSTR name)
    : CBaseInputPin(objectName, filter, &filter->m_csFilter, phr, name),
      m_pTransformFilter(filter) {}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect() {
    // The hook's result is not looked at: a filter can refuse a connection but not its end.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type) {
    const HRESULT hr = m_pTransformFilter->CheckInputType(type);
    // S_FALSE counts as a refusal too and goes back unchanged, without asking CheckTransform.
    if (hr != S_OK)
        return hr;
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (output && output->IsConnected())
        return m_pTransformFilter->CheckTransform(type, &output->CurrentMediaType());
    return hr;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type) {
    const HRESULT hr = CBasePin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    if (!props)
        return E_POINTER;
    return m_pTransformFilter->GetInputAllocatorRequirements(props);
}

HRESULT CTransformInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator)
        return E_POINTER;
    {
        CAutoLock lock(m_pLock);
        // Made on the first request only; an allocator already set on the pin is kept.
        if (!m_pAllocator) {
            HRESULT hr = S_OK;
            CUnknown* own = CMemAllocator::CreateInstance(nullptr, &hr);
            if (!own)
                return FAILED(hr) ? hr : E_OUTOFMEMORY;
            own->NonDelegatingAddRef();
            IMemAllocator* ownAllocator = nullptr;
            hr = own->NonDelegatingQueryInterface(IID_IMemAllocator,
                                                  reinterpret_cast<void**>(&ownAllocator));
            own->NonDelegatingRelease();
            if (FAILED(hr))
                return hr;
            auto* made =
                new (std::nothrow) CPassThroughAllocator(m_pTransformFilter, ownAllocator, &hr);
            // The wrapper took its own reference in its constructor, so the local one can go.
            // Releasing before the null check also frees the inner allocator when the wrapper
            // could not be made.
            ownAllocator->Release();
            if (!made)
                return E_OUTOFMEMORY;
            made->NonDelegatingAddRef();
            hr = made->NonDelegatingQueryInterface(IID_IMemAllocator,
                                                   reinterpret_cast<void**>(&m_pAllocator));
            made->NonDelegatingRelease();
            if (FAILED(hr))
                return hr;
        }
    }
    return CBaseInputPin::GetAllocator(allocator);
}

HRESULT CTransformInputPin::CheckStreaming() {
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (!output || !output->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseInputPin::CheckStreaming();
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample) {
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    // Anything but S_OK, S_FALSE included, goes straight back upstream and the filter does not see
    // the sample. The receive lock stays held through delivery downstream, which is what lets Stop
    // wait for a sample in progress.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_pTransformFilter->Receive(sample);
}

HRESULT CTransformInputPin::EndOfStream() {
    // Waits for a sample still being handled, so the end of the stream cannot overtake it.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pTransformFilter->EndOfStream();
}

// Flushing takes only the filter lock: the streaming thread may be blocked downstream
// holding the receive lock, and the flush passed downstream is what releases it.
HRESULT CTransformInputPin::BeginFlush() {
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    // The output needs no null test: GetPin makes both pins or neither, and this input pin exists.
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // This pin goes into flushing before downstream is told, so that it takes no new samples while
    // downstream throws away the old ones.
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush() {
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The reverse of BeginFlush: downstream leaves the flush first, and only then does this pin
    // accept samples that would be delivered there.
    const HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    return m_pTransformFilter->NewSegment(start, stop, rate);
}

CTransformOutputPin::CTransformOutputPin(LPCWSTR objectName, CTransformFilter* filter, HRESULT* phr,
                                         LPCWSTR name)
    : CBaseOutputPin(objectName, filter, &filter->m_csFilter, phr, name),
      m_pTransformFilter(filter) {}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
    // The output's types are worked out from the input's, so the input has to be connected first.
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input || !input->IsConnected())
        return E_UNEXPECTED;
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type) {
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input || !input->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type) {
    const HRESULT hr = CBasePin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type) {
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input || !input->IsConnected())
        return E_UNEXPECTED;
    return m_pTransformFilter->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator,
                                              ALLOCATOR_PROPERTIES* request) {
    return m_pTransformFilter->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::Notify(IBaseFilter* /*self*/, Quality q) {
    const HRESULT hr = m_pTransformFilter->AlterQuality(q);
    // S_FALSE alone passes the message on; a success or an error from AlterQuality ends it here.
    // With no sink set, the sender gets the S_FALSE.
    if (hr != S_FALSE)
        return hr;
    // Not handled here: the upstream filter may act on it.
    if (m_pQSink)
        return m_pQSink->Notify(m_pTransformFilter, q);
    return S_FALSE;
}

// The base receives the address of m_csFilter before that member is constructed, so its
// constructor may keep the pointer but must not lock it.
CTransformFilter::CTransformFilter(LPCWSTR name, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
    // The filter owns its pins directly. Both pointers are null if no pin was ever asked for,
    // which delete accepts.
    delete m_pInput;
    delete m_pOutput;
}

int CTransformFilter::GetPinCount() {
    return 2;
}

CBasePin* CTransformFilter::GetPin(int n) {
    // m_pInput stands for both pins: after this block either both exist or neither does. Stop,
    // Pause and the flush methods rely on that when they test the input and then use m_pOutput.
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput =
            new (std::nothrow) CTransformInputPin(L"Transform input pin", this, &hr, L"XForm In");
        if (m_pInput && SUCCEEDED(hr))
            m_pOutput = new (std::nothrow)
                CTransformOutputPin(L"Transform output pin", this, &hr, L"XForm Out");
        // If either pin fails, both are removed, so the next call starts afresh instead of finding
        // half a filter.
        if (!m_pInput || !m_pOutput || FAILED(hr)) {
            delete m_pInput;
            delete m_pOutput;
            m_pInput = nullptr;
            m_pOutput = nullptr;
            return nullptr;
        }
    }
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT CTransformFilter::FindPin(LPCWSTR id, IPin** ppPin) {
    if (!id || !ppPin)
        return E_POINTER;
    // The comparison is exact, case included. An unknown id also sets *ppPin to null.
    const std::wstring_view name(id);
    CBasePin* pin = name == L"In" ? GetPin(0) : name == L"Out" ? GetPin(1) : nullptr;
    *ppPin = pin;
    if (!pin)
        return VFW_E_NOT_FOUND;
    pin->AddRef();
    return S_OK;
}

HRESULT CTransformFilter::Stop() {
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    // StopStreaming is skipped here because Pause calls StartStreaming only when both pins are
    // connected.
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
        return S_OK;
    }
    // No more samples in, then wait for the one being handled before the output goes.
    m_pInput->Inactive();
    // Held until the return, so neither the output's Inactive nor StopStreaming runs beside
    // Receive.
    CAutoLock receive(&m_csReceive);
    m_pOutput->Inactive();
    const HRESULT hr = StopStreaming();
    // The filter counts as stopped even when StopStreaming failed; the caller still gets the
    // error. Clearing m_bEOSDelivered lets the next Pause send end of stream again.
    m_State = State_Stopped;
    m_bEOSDelivered = false;
    return hr;
}

HRESULT CTransformFilter::Pause() {
    CAutoLock lock(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused)
        return S_OK;
    if (!m_pInput || !m_pInput->IsConnected()) {
        // Nothing will ever come in: tell downstream so that it does not wait.
        if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = true;
        }
    } else if (m_pOutput->IsConnected() && m_State == State_Stopped) {
        // Taken only when coming from Stopped. Pausing a running filter skips it, since the
        // streaming thread may hold this lock for as long as downstream keeps it waiting.
        CAutoLock receive(&m_csReceive);
        hr = StartStreaming();
    }
    // StartStreaming comes first, so if it fails the base's Pause is not called and the error is
    // returned.
    if (SUCCEEDED(hr))
        hr = CBaseFilter::Pause();
    m_bSampleSkipped = false;
    m_bQualityChanged = false;
    return hr;
}

HRESULT CTransformFilter::DecideBufferSize(IMemAllocator* allocator,
                                           ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request)
        return E_POINTER;
    OutputBufferSize size;
    HRESULT hr = GetOutputBufferSize(&size);
    if (FAILED(hr))
        return hr;
    if (size.bytes <= 0)
        return E_FAIL;
    // Each value is the larger of downstream's ask and the filter's own. An ask of 1 buffer of
    // 1000 bytes against a filter wanting 2 of 1500 becomes 2 of 1500.
    request->cBuffers = std::max<LONG>({request->cBuffers, size.count, 1});
    request->cbBuffer = std::max(request->cbBuffer, size.bytes);
    request->cbAlign = std::max<LONG>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // With bytes 1500 and leastBytes 1200, a grant of 1300 is accepted and one of 1100 fails.
    const LONG least = size.leastBytes > 0 ? size.leastBytes : size.bytes;
    if (actual.cbBuffer < least || actual.cBuffers < 1)
        return E_FAIL;
    // Keeps the smallest workable size, not the granted one; CanPassThrough and
    // AllocatorToPassThrough compare input buffers with it.
    m_outputBufferBytes = least;
    return S_OK;
}

// Reached when a sample is not passed through and the derived filter has no Transform of its own;
// the error then goes back upstream.
HRESULT CTransformFilter::Transform(IMediaSample* /*in*/, IMediaSample* /*out*/) {
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* sample, IMediaSample** outSample) {
    *outSample = nullptr;
    REFERENCE_TIME start = 0, end = 0;
    // There are three cases: S_OK gives both times, another success code gives a start without a
    // stop, and a failure gives neither. The two flags below keep them apart for the calls that
    // follow.
    const HRESULT timeResult = sample->GetTime(&start, &end);
    const bool timed = SUCCEEDED(timeResult);
    const bool stopTimed = timeResult == S_OK;
    DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (sample->IsSyncPoint() != S_OK)
        flags |= AM_GBF_NOTASYNCPOINT;
    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, timed ? &start : nullptr,
                                              stopTimed ? &end : nullptr, flags);
    if (FAILED(hr))
        return hr;
    if (timed)
        out->SetTime(&start, stopTimed ? &end : nullptr);
    out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
    // After a dropped frame the output has a gap even if the input had none, so m_bSampleSkipped
    // also marks a discontinuity.
    out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK || m_bSampleSkipped);
    out->SetPreroll(sample->IsPreroll() == S_OK);
    LONGLONG mediaStart = 0, mediaEnd = 0;
    // Buffers are used again and again, so media times are cleared when the input has none;
    // otherwise those of an earlier sample could remain.
    if (sample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK)
        out->SetMediaTime(&mediaStart, &mediaEnd);
    else
        out->SetMediaTime(nullptr, nullptr);
    // A type change on the input describes the input; the output keeps the type its own
    // allocator gave it.
    *outSample = out;
    return S_OK;
}

IMemAllocator* CTransformFilter::AllocatorToPassThrough(LONG upstreamBufferBytes) const {
    // Only where upstream's own buffers would go on as they are too: which samples pass
    // through stays as it was, only whose memory they are in changes.
    if (!PassesEverySampleThrough() || upstreamBufferBytes < m_outputBufferBytes || !m_pOutput ||
        !m_pOutput->IsConnected())
        return nullptr;
    // Lent, not given: CPassThroughAllocator::GetBuffer uses the pointer without releasing it.
    return m_pOutput->PeekAllocator();
}

bool CTransformFilter::CanPassThrough(IMediaSample* in) const {
    // GetSize is the buffer's capacity, not the length of its data. With 1200 bytes agreed, a
    // sample in a 1000-byte buffer takes the Transform path however little it holds.
    if (in->GetSize() < m_outputBufferBytes)
        return false;
    // A type change describes the input; downstream keeps the output's type.
    AM_MEDIA_TYPE* type = nullptr;
    // S_OK hands over a copy of the type that must be freed, even though only its presence matters
    // here.
    if (in->GetMediaType(&type) == S_OK) {
        DeleteMediaType(type);
        return false;
    }
    return true;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
    if (CanPassThrough(sample)) {
        const HRESULT hr = PassThrough(sample);
        if (FAILED(hr))
            return hr;
        // S_FALSE falls through to the Transform path below with the same sample.
        if (hr == S_OK) {
            // No output sample exists on this path, so the gap left by a dropped frame is marked
            // on the input sample itself.
            if (m_bSampleSkipped)
                sample->SetDiscontinuity(TRUE);
            m_bSampleSkipped = false;
            return m_pOutput->Deliver(sample);
        }
    }
    IMediaSample* out = nullptr;
    HRESULT hr = InitializeOutputSample(sample, &out);
    if (FAILED(hr))
        return hr;
    hr = Transform(sample, out);
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(out);
        // Cleared only now, because InitializeOutputSample has already read it for this sample. An
        // error from Transform leaves it as it was.
        m_bSampleSkipped = false;
    } else if (hr == S_FALSE) {
        // Dropped on purpose (quality): the next frame starts a discontinuity.
        m_bSampleSkipped = true;
        // The graph is told once, at the first dropped frame; Pause resets the flag.
        if (!m_bQualityChanged) {
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
            m_bQualityChanged = true;
        }
        // Upstream must not see S_FALSE, which from Receive means that no more samples are wanted.
        hr = S_OK;
    }
    // Drops the reference from GetDeliveryBuffer on every outcome: delivered, skipped or failed.
    out->Release();
    return hr;
}

// Called under the receive lock, so an override can still deliver output it held back before
// passing the end on.
HRESULT CTransformFilter::EndOfStream() {
    return m_pOutput ? m_pOutput->DeliverEndOfStream() : S_OK;
}

// Called under the filter lock alone. An override must not wait for the receive lock, because the
// streaming thread may hold it until downstream has been told to flush.
HRESULT CTransformFilter::BeginFlush() {
    return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush() {
    return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK;
}

// The input pin calls this without taking either lock, so an override that touches state shared
// with Receive has to guard it itself.
HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_pOutput ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}
