// Doubles and helpers for the renderer tests: clocks of the test's own making, a graph
// that records the events its filters send, a GUI application per test, and sending
// samples from a thread of their own (a renderer's Receive may block).
#pragma once

#include "platform/media/com_ptr.h"
#include "test_filters.h"

#include "platform/com/runtime.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/registration.h"
#include "platform/media/renderer_probe.h"
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

namespace renderer_test {

template <typename T> using ComPtr = media::ComPtr<T>;

// A clock the test sets by hand.
class ManualClock : public IReferenceClock {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IReferenceClock) {
            *ppv = static_cast<IReferenceClock*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTime(REFERENCE_TIME* time) override {
        *time = now;
        return S_OK;
    }
    HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

    std::atomic<REFERENCE_TIME> now{0};
};

// The monotonic clock in 100 ns units.
class SteadyClock : public ManualClock {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override {
        *time = Now();
        return S_OK;
    }
    static REFERENCE_TIME Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count() /
               100;
    }
};

struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
    std::chrono::steady_clock::time_point at;
};

// A graph as far as filters see it: where they send their events.
class RecordingGraph : public IFilterGraph, public IMediaEventSink {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IFilterGraph) {
            *ppv = static_cast<IFilterGraph*>(this);
            return S_OK;
        }
        if (riid == IID_IMediaEventSink) {
            *ppv = static_cast<IMediaEventSink*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }

    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({code, param1, param2, std::chrono::steady_clock::now()});
        }
        changed_.notify_all();
        return S_OK;
    }

    std::vector<Event> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int Count(LONG code) {
        int n = 0;
        for (const Event& e : Events())
            n += e.code == code;
        return n;
    }
    // Waits up to `timeout` for an event with `code`.
    bool WaitFor(LONG code, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const Event& e : events_)
                if (e.code == code)
                    return true;
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

inline ComPtr<IBaseFilter> MakeFilter(REFCLSID clsid) {
    media::RegisterBuiltinClasses();
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.put_void()),
        S_OK);
    return filter;
}

template <typename T> ComPtr<T> Query(IUnknown* object, REFIID iid) {
    ComPtr<T> result;
    EXPECT_EQ(object->QueryInterface(iid, result.put_void()), S_OK);
    return result;
}

inline ComPtr<IPin> InputOf(IBaseFilter* filter) {
    ComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(L"In", pin.put()), S_OK);
    return pin;
}

// One sample sent on a thread of its own; the future answers Receive's result.
inline std::future<HRESULT> SendAsync(media_test::TestSource* source, std::vector<BYTE> bytes,
                                      media_test::SampleProps props = {}) {
    return std::async(std::launch::async, [source, bytes = std::move(bytes), props] {
        return source->Send(bytes, props);
    });
}

inline media_test::SampleProps At(REFERENCE_TIME start, REFERENCE_TIME duration = 400'000) {
    media_test::SampleProps props;
    props.start = start;
    props.stop = start + duration;
    return props;
}

inline bool Finishes(std::future<HRESULT>& f, std::chrono::milliseconds within) {
    return f.wait_for(within) == std::future_status::ready;
}

constexpr REFERENCE_TIME kMs = 10'000; // one millisecond in 100 ns units

// A GUI application for each test; the filters it makes go before it.
class RendererTest : public ::testing::Test {
protected:
    ui::Application app;
    RecordingGraph graph;
};

} // namespace renderer_test
