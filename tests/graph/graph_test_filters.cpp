/*
 * Drives a small playing graph from one pushing thread: PushSource::Push fills numbered samples
 * and delivers them downstream, and with HoldingRenderer at the end the same thread blocks inside
 * Render until the sample is due, flushed or stopped. Control calls steer that thread through
 * shared flags, stopping_ in the source and mirror_ and flushing_ in the renderer. A seek or a
 * stop therefore has to release the blocked thread before it joins it. TestTransform can sit
 * between the two, and RegisterTestFilters has to run before it or the file source can be created
 * by class id.
 */
#include "graph_test_filters.h"
#include "deadline.h"

#include "platform/media/builtin_filters.h"
#include "platform/media/system_clock.h"

#include <chrono>
#include <cstring>
#include <new>
#include <string>

namespace graph_test {

namespace {
// The last byte keeps these ids apart; 1 is already taken by kTransformClsid.
constexpr CLSID kPushSourceClsid{0x5E1A7C01, 0x1111, 0x4A4A, {0x90, 1, 0, 0, 0, 0, 0, 2}};
constexpr CLSID kRendererClsid{0x5E1A7C01, 0x1111, 0x4A4A, {0x90, 1, 0, 0, 0, 0, 0, 3}};
constexpr CLSID kClockFilterClsid{0x5E1A7C01, 0x1111, 0x4A4A, {0x90, 1, 0, 0, 0, 0, 0, 4}};
constexpr CLSID kVolumeFilterClsid{0x5E1A7C01, 0x1111, 0x4A4A, {0x90, 1, 0, 0, 0, 0, 0, 5}};
// Shared by the media type, the source's allocator request and the transform's output size, so the
// three agree. It must be at least sizeof(int), because Push stores the sample's index in the
// buffer.
constexpr LONG kSampleBytes = 16;
} // namespace

CMediaType TypeOf(const GUID& major, const GUID& subtype) {
    CMediaType type(&major);
    type.SetSubtype(&subtype);
    type.SetFormatType(&GUID_NULL);
    type.SetSampleSize(kSampleBytes);
    return type;
}

// ---- PushSource ----

class PushSource::Pin : public CBaseOutputPin {
public:
    Pin(PushSource* filter, CCritSec* lock, std::vector<CMediaType> types)
        : CBaseOutputPin(L"push pin", filter, lock, nullptr, L"Out"), source_(filter),
          types_(std::move(types)) {}

    // Only the major type and subtype are compared; format and sample size play no part in the
    // match.
    HRESULT CheckMediaType(const CMediaType* type) override {
        for (const auto& t : types_)
            if (t.majortype == type->majortype && t.subtype == type->subtype)
                return S_OK;
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position >= static_cast<int>(types_.size()))
            return VFW_S_NO_MORE_ITEMS;
        *type = types_[position];
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = 2;
        request->cbBuffer = kSampleBytes;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    // The thread starts only after the base class has committed the allocator; before that
    // GetDeliveryBuffer fails and Push would end at once.
    HRESULT Active() override {
        const HRESULT hr = CBaseOutputPin::Active();
        if (SUCCEEDED(hr))
            source_->StartThread();
        return hr;
    }
    HRESULT Inactive() override {
        source_->stopping_ = true;
        // Decommitting first wakes a thread waiting for a buffer.
        const HRESULT hr = CBaseOutputPin::Inactive();
        // This joins the thread, so a downstream filter still blocking in Receive must let go
        // first. HoldingRenderer::Stop does that by waking Render.
        source_->StopThread();
        return hr;
    }

private:
    PushSource* source_;
    std::vector<CMediaType> types_;
};

PushSource::PushSource(std::vector<CMediaType> types, int count, REFERENCE_TIME frame)
    : CBaseFilter(L"push source", nullptr, &lock_, kPushSourceClsid),
      pin_(std::make_unique<Pin>(this, &lock_, std::move(types))), count_(count), frame_(frame) {
    // The gate starts open, so samples flow unless a test calls HoldFirstSample before the thread
    // starts.
    gate_.Set();
}

PushSource::~PushSource() {
    // A std::thread destroyed while still joinable terminates the process, so the thread is joined
    // before the members go.
    StopThread();
}

CUnknown* PushSource::Create(IUnknown* /*outer*/, HRESULT* /*phr*/) {
    // 20 samples of 100000 units (10 ms) give a stream of 2000000 units, or 200 ms.
    return new PushSource({TypeOf(MEDIATYPE_Video, kDecoded)}, 20, 100000);
}

HRESULT PushSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    if (riid == IID_IFileSourceFilter)
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* PushSource::GetPin(int n) {
    return n == 0 ? pin_.get() : nullptr;
}

IPin* PushSource::Output() {
    return pin_.get();
}

void PushSource::HoldFirstSample() {
    gate_.Reset();
}

void PushSource::ReleaseFirstSample() {
    gate_.Set();
}

std::vector<REFERENCE_TIME> PushSource::Seeks() {
    std::lock_guard lock(seekMutex_);
    return seeks_;
}

// Does nothing while a thread object is still held, even if its Push has already returned. The
// start position is copied under the mutex, so a later seek cannot change it under the running
// thread.
void PushSource::StartThread() {
    std::lock_guard lock(seekMutex_);
    if (thread_.joinable())
        return;
    stopping_ = false;
    const REFERENCE_TIME start = start_;
    thread_ = std::thread([this, start] { Push(start); });
}

void PushSource::StopThread() {
    // The thread is moved out under the mutex and joined outside it, so GetCurrentPosition and
    // Seeks need not wait for the join, and a second caller finds nothing to join.
    std::thread thread;
    {
        std::lock_guard lock(seekMutex_);
        stopping_ = true;
        thread = std::move(thread_);
    }
    // Frees a thread held at its first sample. The gate stays open afterwards, so a hold does not
    // carry over a stop or a seek and has to be requested again.
    gate_.Set();
    if (thread.joinable())
        thread.join();
}

void PushSource::Push(REFERENCE_TIME start) {
    pin_->DeliverNewSegment(start, count_ * frame_, 1.0);
    // Integer division picks the sample at or before the start. With frame 100000 and start
    // 250000, first is 2: its times are -50000 to 50000, so it is preroll, and sample 3 begins at
    // 50000.
    int first = static_cast<int>(start / frame_);
    bool discontinuity = true;
    for (int n = first; n < count_ && !stopping_; ++n) {
        // The hold applies to the first sample of each run of the thread, after the new segment
        // has gone out. Waiting in 5 ms steps lets stopping_ end it as well.
        if (n == first)
            while (!gate_.Wait(5))
                if (stopping_)
                    return;
        IMediaSample* sample = nullptr;
        if (FAILED(pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
            return;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memset(data, 0, kSampleBytes);
        // The buffer carries the sample's index in its first bytes and zeros after it, so a
        // receiver can tell samples apart.
        std::memcpy(data, &n, sizeof n);
        sample->SetActualDataLength(kSampleBytes);
        REFERENCE_TIME begin = n * frame_ - start, end = begin + frame_;
        sample->SetTime(&begin, &end);
        sample->SetSyncPoint(TRUE);
        // Only the first sample after a start or seek is marked, since the ones after it follow on
        // without a gap.
        sample->SetDiscontinuity(discontinuity);
        sample->SetPreroll(begin < 0);
        discontinuity = false;
        const HRESULT hr = pin_->Deliver(sample);
        // Releases the reference from GetDeliveryBuffer on success and failure alike; otherwise
        // the buffer would not return to the allocator.
        sample->Release();
        if (hr != S_OK)
            return; // flushing or stopping
        // Counts samples accepted downstream, preroll included, and keeps adding up across seeks
        // and restarts.
        ++delivered_;
    }
    // A stopped thread must not report the end, or a seek would look like a finished stream.
    if (!stopping_)
        pin_->DeliverEndOfStream();
}

HRESULT PushSource::GetCapabilities(DWORD* capabilities) {
    *capabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                    AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetDuration;
    return S_OK;
}
HRESULT PushSource::GetDuration(LONGLONG* duration) {
    *duration = count_ * frame_;
    return S_OK;
}
HRESULT PushSource::GetStopPosition(LONGLONG* stop) {
    return GetDuration(stop);
}
HRESULT PushSource::GetCurrentPosition(LONGLONG* current) {
    std::lock_guard lock(seekMutex_);
    *current = start_;
    return S_OK;
}
HRESULT PushSource::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* /*stop*/,
                                 DWORD /*stopFlags*/) {
    // Anything but an absolute position leaves the stream untouched and still succeeds; the stop
    // position is not used.
    if ((currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning)
        return S_OK;
    // The duration itself is allowed: Push then starts at index count_, sends no sample and goes
    // straight to end of stream.
    if (*current > count_ * frame_)
        return E_INVALIDARG;
    bool running = false;
    {
        std::lock_guard lock(seekMutex_);
        seeks_.push_back(*current);
        // A thread that has finished pushing stays joinable until it is joined, so a seek after
        // end of stream also flushes and restarts.
        running = thread_.joinable();
    }
    if (running) {
        // The order matters. The flag keeps the thread from going on, the flush frees it if it is
        // blocked downstream, the join ensures that no old sample is still on its way, and only
        // then does the flush end. seekMutex_ is not held here because StopThread locks it.
        stopping_ = true;
        pin_->DeliverBeginFlush();
        StopThread();
        pin_->DeliverEndFlush();
    }
    {
        std::lock_guard lock(seekMutex_);
        start_ = *current;
    }
    if (running)
        StartThread();
    return S_OK;
}
// No file is opened; the name is only kept for GetCurFile.
HRESULT PushSource::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* /*type*/) {
    if (!fileName)
        return E_POINTER;
    if (std::wstring(fileName).find(L"missing") != std::wstring::npos)
        return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    file_ = fileName;
    return S_OK;
}

HRESULT PushSource::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* /*type*/) {
    *fileName = media::DuplicateWide(file_);
    return S_OK;
}

// ---- HoldingRenderer ----

class HoldingRenderer::Pin : public CBaseInputPin {
public:
    Pin(HoldingRenderer* filter, CCritSec* lock)
        : CBaseInputPin(L"holding pin", filter, lock, nullptr, L"In"), renderer_(filter) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        return renderer_->accept_(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Receive(IMediaSample* sample) override {
        // The base class decides first whether the pin may take the sample. Any result other than
        // S_OK goes back to the source, where it ends Push.
        const HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        return renderer_->Render(sample);
    }
    HRESULT EndOfStream() override {
        renderer_->EndOfStreamReached();
        return S_OK;
    }
    HRESULT BeginFlush() override {
        // The base class goes first so that new samples are refused before Render is woken;
        // EndFlush undoes the two in reverse.
        CBaseInputPin::BeginFlush();
        renderer_->BeginFlush();
        return S_OK;
    }
    HRESULT EndFlush() override {
        renderer_->EndFlush();
        return CBaseInputPin::EndFlush();
    }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        {
            std::lock_guard lock(renderer_->mutex_);
            renderer_->segments_.emplace_back(start, stop, rate);
        }
        return CBaseInputPin::NewSegment(start, stop, rate);
    }

private:
    HoldingRenderer* renderer_;
};

HoldingRenderer::HoldingRenderer(std::function<bool(const CMediaType&)> accept)
    : CBaseFilter(L"holding renderer", nullptr, &lock_, kRendererClsid),
      pin_(std::make_unique<Pin>(this, &lock_)), accept_(std::move(accept)) {}

HoldingRenderer::~HoldingRenderer() = default;

CUnknown* HoldingRenderer::CreateDecodedOnly(IUnknown* /*outer*/, HRESULT* /*phr*/) {
    return new HoldingRenderer([](const CMediaType& t) { return t.subtype == kDecoded; });
}

CBasePin* HoldingRenderer::GetPin(int n) {
    return n == 0 ? pin_.get() : nullptr;
}

IPin* HoldingRenderer::Input() {
    return pin_.get();
}

// Waking Render before the base class stops the pins lets a held sample return S_FALSE, which a
// source joining its thread depends on.
HRESULT HoldingRenderer::Stop() {
    {
        std::lock_guard lock(mutex_);
        mirror_ = State_Stopped;
        ready_ = eos_ = false;
        changed_.notify_all();
    }
    return CBaseFilter::Stop();
}

HRESULT HoldingRenderer::Pause() {
    const HRESULT hr = CBaseFilter::Pause();
    std::lock_guard lock(mutex_);
    // Only a pause from stopped starts afresh. Coming from running, an end of stream already
    // reached still counts, so GetState need not wait for another sample.
    if (mirror_ == State_Stopped)
        ready_ = eos_ = false;
    mirror_ = State_Paused;
    changed_.notify_all();
    return hr;
}

HRESULT HoldingRenderer::Run(REFERENCE_TIME start) {
    // The base class stores the start time before mirror_ turns to running, because Render reads
    // m_tStart as soon as it sees that state.
    const HRESULT hr = CBaseFilter::Run(start);
    bool complete = false;
    {
        std::lock_guard lock(mutex_);
        mirror_ = State_Running;
        // An end of stream that arrived while paused was not reported then, so it is reported now.
        // The event goes out after the mutex is released, so its handling cannot block on it.
        complete = eos_;
        if (complete)
            ++completes_;
        changed_.notify_all();
    }
    if (complete)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    return hr;
}

HRESULT HoldingRenderer::GetState(DWORD milliSecsTimeout, FILTER_STATE* state) {
    if (!state)
        return E_POINTER;
    std::unique_lock lock(mutex_);
    *state = mirror_;
    if (mirror_ != State_Paused)
        return S_OK;
    // Leaving the paused state also ends the wait, so a stop or run from another thread does not
    // leave the caller waiting for a sample.
    auto settled = [this] { return ready_ || mirror_ != State_Paused; };
    if (milliSecsTimeout == 0xFFFFFFFF)
        changed_.wait(lock, settled);
    else
        changed_.wait_for(lock, std::chrono::milliseconds(milliSecsTimeout), settled);
    return settled() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT HoldingRenderer::Render(IMediaSample* sample) {
    REFERENCE_TIME start = 0, end = 0;
    sample->GetTime(&start, &end);
    const bool discontinuity = sample->IsDiscontinuity() == S_OK;
    std::unique_lock lock(mutex_);
    ++received_;
    // Preroll samples are counted but neither held nor presented, so they do not complete a pause:
    // after a seek to 250000 with frame 100000, the held sample is number 3.
    if (sample->IsPreroll() == S_OK)
        return S_OK;
    // Each wake-up re-examines the state from the top, so a sample can go from held to waiting on
    // the clock and back to held before it is presented or dropped.
    for (;;) {
        if (flushing_ || mirror_ == State_Stopped)
            return S_FALSE;
        if (mirror_ == State_Paused) {
            ready_ = true;
            changed_.notify_all();
            changed_.wait(lock);
            continue;
        }
        // Running: wait on the clock for the sample's time (at once without a clock).
        lock.unlock();
        ComPtr<IReferenceClock> clock;
        REFERENCE_TIME runStart = 0;
        {
            CAutoLock filterLock(&lock_);
            clock = ComPtr<IReferenceClock>(m_pClock);
            runStart = m_tStart;
        }
        lock.lock();
        if (!clock)
            break;
        media::Event due;
        DWORD_PTR cookie = 0;
        // The sample is due at runStart + start: a run started at 5000000 presents a sample
        // stamped 50000 at 5050000. If the clock refuses, as ClockFilter does with E_NOTIMPL, the
        // sample is presented at once.
        if (FAILED(clock->AdviseTime(runStart, start, due.Handle(), &cookie)))
            break;
        bool reached = false;
        // Flushes and state changes do not signal the clock's event, so the wait is cut into 5 ms
        // steps with the mutex released to let them in.
        while (!reached && !flushing_ && mirror_ == State_Running) {
            lock.unlock();
            reached = due.Wait(5);
            lock.lock();
        }
        clock->Unadvise(cookie);
        if (reached)
            break;
    }
    presented_.push_back({start, discontinuity});
    changed_.notify_all();
    return S_OK;
}

void HoldingRenderer::EndOfStreamReached() {
    bool complete = false;
    {
        std::lock_guard lock(mutex_);
        // An end of stream that arrives during a flush belongs to the data being thrown away.
        if (flushing_)
            return;
        // Setting ready_ lets a pause complete on a stream that ends without a sample to hold.
        // While paused, the completion is left to Run.
        eos_ = ready_ = true;
        complete = mirror_ == State_Running;
        if (complete)
            ++completes_;
        changed_.notify_all();
    }
    if (complete)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
}

void HoldingRenderer::BeginFlush() {
    std::lock_guard lock(mutex_);
    flushing_ = true;
    // The held sample is gone, so a paused renderer is unsettled again until new data or an end of
    // stream arrives.
    ready_ = eos_ = false;
    ++flushes_;
    changed_.notify_all();
}

void HoldingRenderer::EndFlush() {
    std::lock_guard lock(mutex_);
    flushing_ = false;
}

// This and the accessors below copy under the mutex, so tests can read them while samples are
// still arriving.
std::vector<Presented> HoldingRenderer::PresentedSamples() {
    std::lock_guard lock(mutex_);
    return presented_;
}
int HoldingRenderer::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}
int HoldingRenderer::CompletesSent() {
    std::lock_guard lock(mutex_);
    return completes_;
}
int HoldingRenderer::Flushes() {
    std::lock_guard lock(mutex_);
    return flushes_;
}
std::vector<std::tuple<REFERENCE_TIME, REFERENCE_TIME, double>> HoldingRenderer::Segments() {
    std::lock_guard lock(mutex_);
    return segments_;
}
// Returns false when the deadline passes. Flushes do not clear presented_, so n counts all samples
// since construction, not since the last seek.
bool HoldingRenderer::WaitPresented(size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, test_support::kDeadline, [&] { return presented_.size() >= n; });
}

// ---- TestTransform ----

TestTransform::TestTransform() : CTransformFilter(L"test transform", nullptr, kTransformClsid) {}

CUnknown* TestTransform::Create(IUnknown* /*outer*/, HRESULT* /*phr*/) {
    return new TestTransform;
}

HRESULT TestTransform::CheckInputType(const CMediaType* in) {
    return in->subtype == kCompressed ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TestTransform::CheckTransform(const CMediaType* in, const CMediaType* out) {
    return in->subtype == kCompressed && out->subtype == kDecoded ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TestTransform::GetOutputBufferSize(OutputBufferSize* size) {
    size->bytes = kSampleBytes;
    size->count = 2;
    return S_OK;
}

HRESULT TestTransform::GetMediaType(int position, CMediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = TypeOf(MEDIATYPE_Video, kDecoded);
    return S_OK;
}

// The output buffer is kSampleBytes long, so the input's actual length must not exceed that;
// PushSource sends exactly that many bytes.
HRESULT TestTransform::Transform(IMediaSample* in, IMediaSample* out) {
    BYTE *src = nullptr, *dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    std::memcpy(dst, src, static_cast<size_t>(in->GetActualDataLength()));
    out->SetActualDataLength(in->GetActualDataLength());
    return S_OK;
}

namespace {
template <typename T> com::BuiltinFactory Factory(CUnknown* (*create)(IUnknown*, HRESULT*)) {
    return [create](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
        HRESULT hr = S_OK;
        CUnknown* made = create(outer, &hr);
        // The temporary reference keeps the object alive during the query. If the query fails, the
        // release below drops the last reference and destroys the object.
        made->NonDelegatingAddRef();
        hr = made->NonDelegatingQueryInterface(riid, ppv);
        made->NonDelegatingRelease();
        return hr;
    };
}
} // namespace

void RegisterTestFilters() {
    media::BuiltinFilter transform;
    transform.entry.clsid = kTransformClsid;
    transform.entry.name = L"Test Transform";
    transform.entry.merit = MERIT_NORMAL;
    media::RegisteredPin in;
    in.name = L"In";
    in.types = {{MEDIATYPE_Video, kCompressed}};
    media::RegisteredPin out;
    out.name = L"Out";
    out.output = true;
    out.types = {{MEDIATYPE_Video, kDecoded}};
    transform.entry.pins = {in, out};
    transform.factory = Factory<TestTransform>(TestTransform::Create);
    media::RegisterBuiltinFilter(std::move(transform));
    // Registered by class id alone, without the merit and pin types that the transform gets.
    com::RegisterBuiltinClass(kFileSourceClsid, Factory<PushSource>(PushSource::Create));
}

// ---- ClockFilter, VolumeFilter ----

ClockFilter::ClockFilter() : CBaseFilter(L"clock filter", nullptr, &lock_, kClockFilterClsid) {}

HRESULT ClockFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv && riid == IID_IReferenceClock)
        return GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Steady clock nanoseconds divided by 100 give 100 ns units, so 1234567 ns becomes 12345. The
// value does not run backwards when the system time is changed.
HRESULT ClockFilter::GetTime(REFERENCE_TIME* time) {
    *time = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count() /
            100;
    return S_OK;
}

VolumeFilter::VolumeFilter() : CBaseFilter(L"volume filter", nullptr, &lock_, kVolumeFilterClsid) {}

HRESULT VolumeFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv && riid == IID_IBasicAudio)
        return GetInterface(static_cast<IBasicAudio*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT VolumeFilter::put_Volume(LONG value) {
    volume = value;
    return S_OK;
}

HRESULT VolumeFilter::get_Volume(LONG* value) {
    *value = volume;
    return S_OK;
}

} // namespace graph_test
