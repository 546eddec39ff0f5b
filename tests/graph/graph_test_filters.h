// Test doubles of a playing graph: a source that pushes timestamped samples on its own
// thread and seeks as a file source does, a renderer that holds a sample while paused
// and presents samples on the clock, a transform the mapper can choose, and small
// filters exposing a clock or an audio interface.
#pragma once

#include "platform/media/base_filter.h"
#include "platform/media/com_ptr.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/input_pin.h"
#include "platform/media/media_guids.h"
#include "platform/media/media_time_seeking.h"
#include "platform/media/output_pin.h"
#include "platform/media/task_memory.h"
#include "platform/media/transform_filter.h"
#include "platform/media/wait_objects.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace graph_test {

using media::ComPtr;

inline constexpr GUID kCompressed = {
    0x43505254, 0x0000, 0x0010, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
inline constexpr GUID kDecoded = {
    0x43454454, 0x0000, 0x0010, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
inline constexpr CLSID kTransformClsid{
    0x5E1A7C01, 0x1111, 0x4A4A, {0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline constexpr CLSID kFileSourceClsid{
    0xAA19308B, 0xEFD6, 0x4144, {0x8E, 0x9E, 0x52, 0x63, 0x32, 0xE5, 0x5E, 0xB3}};

CMediaType TypeOf(const GUID& major, const GUID& subtype);

// A source that pushes `count` samples, one per `frame` (100 ns units), on its own thread
// while paused or running; sample n is at n × frame in the stream and is stamped
// relative to the current segment start. Seeking flushes downstream and starts again
// from the sample at or before the target (the earlier ones marked preroll).
class PushSource : public CBaseFilter, public media::MediaTimeSeeking, public IFileSourceFilter {
public:
    PushSource(std::vector<CMediaType> types, int count, REFERENCE_TIME frame);
    ~PushSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    static CUnknown* Create(IUnknown* outer, HRESULT* phr);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    IPin* Output();

    // Until Release(), the thread waits before its first sample.
    void HoldFirstSample();
    void ReleaseFirstSample();

    std::vector<REFERENCE_TIME> Seeks();
    int Delivered() const { return delivered_; }

    // IMediaSeeking (the time formats are media::MediaTimeSeeking's).
    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                         DWORD stopFlags) override;

    // IFileSourceFilter: a path containing "missing" is a file that is not there.
    HRESULT Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

private:
    class Pin;
    friend class Pin;
    void StartThread();
    void StopThread();
    void Push(REFERENCE_TIME start);

    CCritSec lock_;
    std::unique_ptr<Pin> pin_;
    int count_;
    REFERENCE_TIME frame_;
    std::mutex seekMutex_; // start position and the thread
    REFERENCE_TIME start_ = 0;
    std::vector<REFERENCE_TIME> seeks_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    media::Event gate_{true};
    std::atomic<int> delivered_{0};
    std::wstring file_;
};

struct Presented {
    REFERENCE_TIME start;
    bool discontinuity;
};

// A renderer: while paused it holds the first sample it gets (GetState answers
// intermediate until then or until end of stream); while running it presents each
// sample at the run's start time plus the sample's time on the graph's clock (at once
// without a clock). End of stream while running, or running after it, sends EC_COMPLETE.
class HoldingRenderer : public CBaseFilter {
public:
    explicit HoldingRenderer(std::function<bool(const CMediaType&)> accept);
    ~HoldingRenderer() override;
    static CUnknown* CreateDecodedOnly(IUnknown* outer, HRESULT* phr);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    IPin* Input();

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliSecsTimeout, FILTER_STATE* state) override;

    std::vector<Presented> PresentedSamples();
    int Received();
    int CompletesSent();
    int Flushes();
    std::vector<std::tuple<REFERENCE_TIME, REFERENCE_TIME, double>> Segments();
    // Waits (up to the tests' deadline) for `n` presented samples.
    bool WaitPresented(size_t n);

private:
    class Pin;
    friend class Pin;
    HRESULT Render(IMediaSample* sample);
    void EndOfStreamReached();
    void BeginFlush();
    void EndFlush();

    CCritSec lock_;
    std::unique_ptr<Pin> pin_;
    std::function<bool(const CMediaType&)> accept_;
    std::mutex mutex_;
    std::condition_variable changed_;
    FILTER_STATE mirror_ = State_Stopped; // the state as the streaming thread sees it
    bool flushing_ = false;
    bool ready_ = false; // a sample or end of stream while paused
    bool eos_ = false;
    int received_ = 0;
    int completes_ = 0;
    int flushes_ = 0;
    std::vector<Presented> presented_;
    std::vector<std::tuple<REFERENCE_TIME, REFERENCE_TIME, double>> segments_;
};

// kCompressed in, kDecoded out, the bytes copied.
class TestTransform : public CTransformFilter {
public:
    TestTransform();
    static CUnknown* Create(IUnknown* outer, HRESULT* phr);
    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetOutputBufferSize(OutputBufferSize* size) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
};

// Registers TestTransform with its mapper data (merit MERIT_NORMAL) and the file source
// class (a PushSource) under the file source's class id.
void RegisterTestFilters();

// A pinless filter that is a clock.
class ClockFilter : public CBaseFilter, public IReferenceClock {
public:
    ClockFilter();
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    HRESULT GetTime(REFERENCE_TIME* time) override;
    HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

private:
    CCritSec lock_;
};

// A pinless filter with a volume.
class VolumeFilter : public CBaseFilter, public IBasicAudio {
public:
    VolumeFilter();
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* volume) override;
    HRESULT put_Balance(LONG) override { return E_NOTIMPL; }
    HRESULT get_Balance(LONG*) override { return E_NOTIMPL; }

    std::atomic<LONG> volume{0};

private:
    CCritSec lock_;
};

// A new filter held by one reference, and the object itself (alive while it is held).
template <typename T> struct Held {
    ComPtr<IBaseFilter> filter;
    T* object = nullptr;
    T* operator->() const { return object; }
    IBaseFilter* get() const { return filter.get(); }
};
template <typename T, typename... Args> Held<T> MakeFilter(Args&&... args) {
    Held<T> held;
    held.object = new T(std::forward<Args>(args)...);
    held.object->NonDelegatingAddRef();
    held.object->NonDelegatingQueryInterface(IID_IBaseFilter, held.filter.put_void());
    held.object->NonDelegatingRelease();
    return held;
}

} // namespace graph_test
