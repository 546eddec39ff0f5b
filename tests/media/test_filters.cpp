/*
 * Supplies the two ends of a media graph, so that a test can put a filter between them.
 * TestSource::Send fills a buffer from the connection's allocator, stamps it from SampleProps and
 * pushes it through the output pin; the sink's pin copies what arrives into a public record on its
 * TestSink. While connecting, the source fixes the buffer size, and the sink can filter types,
 * state requirements or cap the allocator it hands out. Each filter owns one pin and shares its
 * lock with it. The sink's record has no lock of its own.
 */
#include "test_filters.h"

#include <cstring>

namespace media_test {

namespace {
constexpr CLSID kTestSourceClsid{0x1, 0x2, 0x3, {0x10, 0, 0, 0, 0, 0, 0, 1}};
constexpr CLSID kTestSinkClsid{0x1, 0x2, 0x3, {0x10, 0, 0, 0, 0, 0, 0, 2}};

// The format block is not compared, so a source listing a 4x4 RGB32 type also accepts an 8x8 one
// of the same subtype.
bool SameKind(const CMediaType& a, const CMediaType& b) {
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype;
}

// An allocator that grants at most `limit` bytes per buffer.
class CappedAllocator : public CMemAllocator {
public:
    explicit CappedAllocator(LONG limit)
        : CMemAllocator(L"capped", nullptr, nullptr), limit_(limit) {}
    // The request is copied, so the caller's structure keeps the size it asked for and only
    // `actual` can tell of the cut. With a limit of 1000, a request for 4096 reaches the base
    // class as 1000.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
        if (!request)
            return E_POINTER;
        ALLOCATOR_PROPERTIES capped = *request;
        if (capped.cbBuffer > limit_)
            capped.cbBuffer = limit_;
        return CMemAllocator::SetProperties(&capped, actual);
    }

private:
    LONG limit_;
};
} // namespace

CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // A negative height marks a top-down image. The header keeps the sign, while the rectangles
    // and the image size need the plain row count.
    const LONG rows = height < 0 ? -height : height;
    vih->rcSource = RECT{0, 0, width, rows};
    vih->rcTarget = RECT{0, 0, width, rows};
    vih->dwBitRate = 1000;
    vih->AvgTimePerFrame = 333333;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = bitCount;
    vih->bmiHeader.biCompression = BI_RGB;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes. The 64-bit arithmetic keeps the product from overflowing a LONG.
    const int64_t rowBytes = (int64_t{width} * bitCount + 31) / 32 * 4;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(rowBytes * rows);
    type.SetSampleSize(vih->bmiHeader.biSizeImage);
    return type;
}

// The format type is not checked: the caller must pass a type whose block holds a VIDEOINFOHEADER.
// The reference is good only while that block lives.
const VIDEOINFOHEADER& VideoInfoOf(const AM_MEDIA_TYPE& type) {
    return *reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

std::vector<BYTE> Pattern(size_t bytes, int seed) {
    std::vector<BYTE> data(bytes);
    // The second term changes every 128 bytes, which keeps the pattern from simply repeating after
    // 256: with seed 0, byte 0 is 1 and byte 256 is 11.
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<BYTE>(i * 31 + (i >> 7) * 5 + seed * 17 + 1);
    return data;
}

class TestSource::Pin : public CBaseOutputPin {
public:
    Pin(TestSource* filter, CCritSec* lock, std::vector<CMediaType> types, LONG bufferSize)
        : CBaseOutputPin(L"source pin", filter, lock, nullptr, L"Out"), types_(std::move(types)),
          bufferSize_(bufferSize) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        for (const auto& t : types_)
            if (SameKind(t, *type))
                return S_OK;
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0)
            return E_INVALIDARG;
        // Running off the end is a success code, so an enumerating caller must compare with S_OK
        // rather than test for failure.
        if (position >= static_cast<int>(types_.size()))
            return VFW_S_NO_MORE_ITEMS;
        *type = types_[position];
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // A buffer count already requested is kept; zero becomes two.
        request->cBuffers = request->cBuffers ? request->cBuffers : 2;
        request->cbBuffer = bufferSize_;
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(request, &actual);
        if (FAILED(hr))
            return hr;
        // An allocator may succeed yet grant less, as CappedAllocator can. That has to fail here,
        // or Send would later meet buffers too small for its frames.
        return actual.cbBuffer < bufferSize_ ? E_FAIL : S_OK;
    }

private:
    std::vector<CMediaType> types_;
    LONG bufferSize_;
};

// lock_ is declared before pin_, so it is constructed before the pin receives its address and
// destroyed after the pin.
TestSource::TestSource(std::vector<CMediaType> types, LONG bufferSize)
    : CBaseFilter(L"test source", nullptr, &lock_, kTestSourceClsid),
      pin_(std::make_unique<Pin>(this, &lock_, std::move(types), bufferSize)) {}

// Defined here because unique_ptr needs the complete Pin type to delete it.
TestSource::~TestSource() = default;

CBasePin* TestSource::GetPin(int n) {
    return n == 0 ? pin_.get() : nullptr;
}

CBaseOutputPin* TestSource::Output() {
    return pin_.get();
}

HRESULT TestSource::Send(const std::vector<BYTE>& bytes, const SampleProps& props) {
    IMediaSample* sample = nullptr;
    HRESULT hr = pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The early return must release the sample, or its buffer would never go back to the
    // allocator.
    if (static_cast<LONG>(bytes.size()) > sample->GetSize()) {
        sample->Release();
        return E_INVALIDARG;
    }
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
    REFERENCE_TIME start = props.start.value_or(0), stop = props.stop.value_or(0);
    // A stop time without a start time is ignored.
    if (props.start)
        sample->SetTime(&start, props.stop ? &stop : nullptr);
    if (props.mediaTime) {
        LONGLONG ms = props.mediaTime->first, me = props.mediaTime->second;
        sample->SetMediaTime(&ms, &me);
    }
    sample->SetSyncPoint(props.sync);
    sample->SetDiscontinuity(props.discontinuity);
    sample->SetPreroll(props.preroll);
    if (props.type) {
        CMediaType type = *props.type;
        sample->SetMediaType(&type);
    }
    // Whatever delivery returned is passed on, S_FALSE included, after this method's own reference
    // is dropped.
    hr = pin_->Deliver(sample);
    sample->Release();
    return hr;
}

class TestSink::Pin : public CBaseInputPin {
public:
    Pin(TestSink* sink, CCritSec* lock)
        : CBaseInputPin(L"sink pin", sink, lock, nullptr, L"In"), sink_(sink) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        return sink_->options_.accept(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position >= static_cast<int>(sink_->options_.proposals.size()))
            return VFW_S_NO_MORE_ITEMS;
        *type = sink_->options_.proposals[position];
        return S_OK;
    }
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
        if (!sink_->options_.requirements)
            return E_NOTIMPL;
        *props = *sink_->options_.requirements;
        return S_OK;
    }
    HRESULT GetAllocator(IMemAllocator** allocator) override {
        // The capped allocator is put in place before the base call, on the first request only.
        // The extra reference keeps it alive during the query; once released, m_pAllocator holds
        // the remaining one.
        if (sink_->options_.grantAtMost > 0 && !m_pAllocator) {
            auto* capped = new CappedAllocator(sink_->options_.grantAtMost);
            capped->NonDelegatingAddRef();
            capped->NonDelegatingQueryInterface(IID_IMemAllocator,
                                                reinterpret_cast<void**>(&m_pAllocator));
            capped->NonDelegatingRelease();
        }
        const HRESULT hr = CBaseInputPin::GetAllocator(allocator);
        // Stored without a reference, for comparing pointers while the pin still holds the
        // allocator.
        sink_->ownAllocator = m_pAllocator;
        return hr;
    }
    HRESULT Receive(IMediaSample* sample) override {
        const HRESULT hr = CBaseInputPin::Receive(sample);
        // S_FALSE also ends here, so samples refused during a flush are not recorded.
        if (hr != S_OK)
            return hr;
        Received r;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        r.actualLength = sample->GetActualDataLength();
        r.size = sample->GetSize();
        // Copied now, because the buffer can be reused once the sample is released.
        r.data.assign(data, data + r.actualLength);
        r.timeResult = sample->GetTime(&r.start, &r.stop);
        r.mediaTimeResult = sample->GetMediaTime(&r.mediaStart, &r.mediaStop);
        r.sync = sample->IsSyncPoint() == S_OK;
        r.discontinuity = sample->IsDiscontinuity() == S_OK;
        r.preroll = sample->IsPreroll() == S_OK;
        sink_->received.push_back(std::move(r));
        return S_OK;
    }
    HRESULT EndOfStream() override {
        // Only counted; the base class is not called.
        ++sink_->endOfStreams;
        return S_OK;
    }
    HRESULT BeginFlush() override {
        ++sink_->beginFlushes;
        return CBaseInputPin::BeginFlush();
    }
    HRESULT EndFlush() override {
        ++sink_->endFlushes;
        return CBaseInputPin::EndFlush();
    }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        sink_->segments.emplace_back(start, stop, rate);
        return CBaseInputPin::NewSegment(start, stop, rate);
    }

private:
    TestSink* sink_;
};

TestSink::TestSink(SinkOptions options)
    : CBaseFilter(L"test sink", nullptr, &lock_, kTestSinkClsid), options_(std::move(options)),
      pin_(std::make_unique<Pin>(this, &lock_)) {}

TestSink::~TestSink() = default;

CBasePin* TestSink::GetPin(int n) {
    return n == 0 ? pin_.get() : nullptr;
}

CBaseInputPin* TestSink::Input() {
    return pin_.get();
}

// Stops at the first failure and leaves the filters before it paused.
HRESULT PauseAll(std::initializer_list<CBaseFilter*> downstreamFirst) {
    for (CBaseFilter* filter : downstreamFirst) {
        const HRESULT hr = filter->Pause();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Goes on after a failure so that every filter is asked to stop, and returns the first error.
HRESULT StopAll(std::initializer_list<CBaseFilter*> upstreamFirst) {
    HRESULT result = S_OK;
    for (CBaseFilter* filter : upstreamFirst) {
        const HRESULT hr = filter->Stop();
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

} // namespace media_test

namespace media_test {
void DisconnectBoth(IPin* pin) {
    IPin* peer = nullptr;
    // The peer is fetched first, since the pin no longer knows it once disconnected. ConnectedTo
    // adds a reference, released here.
    if (pin->ConnectedTo(&peer) == S_OK) {
        peer->Disconnect();
        peer->Release();
    }
    pin->Disconnect();
}
} // namespace media_test
