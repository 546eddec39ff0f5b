// Building blocks of the source tests: a source filter made by class id and loaded, its
// pins, and chains from each pin (through optional middle filters) to a StreamSink, with
// the state changes a graph makes (downstream first) and a teardown that breaks them up.
#pragma once

#include "fixtures.h"
#include "platform/media/com_ptr.h"
#include "stream_sink.h"
#include "test_filters.h"

#include "platform/media/file_source.h"

#include <string>
#include <utility>
#include <vector>

namespace source_test {

using media_test::Ref;

template <typename T> using ComPtr = media::ComPtr<T>;

constexpr REFERENCE_TIME kSecond = 10'000'000;

// The built-in classes, registered once per program.
void RegisterOnce();

// A filter by class id.
ComPtr<IBaseFilter> Create(REFCLSID clsid);
// A file source with `path` loaded (the Load result in *result).
ComPtr<IBaseFilter> LoadSource(const std::string& path, HRESULT* result);

std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION direction);
std::wstring PinName(IPin* pin);
// The first type a pin offers.
CMediaType OfferedType(IPin* pin);

template <typename T> ComPtr<T> Query(IUnknown* object, REFIID iid) {
    ComPtr<T> out;
    object->QueryInterface(iid, out.put_void());
    return out;
}

struct Chain {
    ComPtr<IBaseFilter> source;
    std::vector<ComPtr<IBaseFilter>> middles; // by source pin, or empty
    std::vector<Ref<StreamSink>> sinks;       // by source pin

    // Loads `path` and connects every output pin straight to a sink.
    explicit Chain(const std::string& path);
    // The same with a source loaded already.
    explicit Chain(ComPtr<IBaseFilter> loaded);
    // Loads `path` and connects its first pin to `middle` (by class id) and that to a sink.
    Chain(const std::string& path, REFCLSID middle);
    ~Chain();

    HRESULT Pause(); // sinks, middles, source
    HRESULT Stop();  // the same order
    ComPtr<IMediaSeeking> Seeking();
    HRESULT Seek(REFERENCE_TIME target);
    StreamSink& Sink(size_t n = 0) { return *sinks.at(n); }
    bool loaded = false;
};

} // namespace source_test
