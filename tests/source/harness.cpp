/*
 * Creates filters by class id, looks up their pins and wires them into chains that end in sinks. A
 * Chain constructor loads or takes a source, lists its output pins and connects them; the test
 * then pauses, seeks and stops the chain through the source's own interfaces. State changes go
 * from the sinks up to the source, and the destructor stops everything before it disconnects.
 */
#include "harness.h"

#include "platform/com/runtime.h"
#include "platform/media/registration.h"
#include "platform/media/task_memory.h"

#include <gtest/gtest.h>

namespace source_test {

// Runs on every Create and keeps no flag of its own, so RegisterBuiltinClasses gets each of those
// calls.
void RegisterOnce() {
    media::RegisterBuiltinClasses();
}

ComPtr<IBaseFilter> Create(REFCLSID clsid) {
    RegisterOnce();
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.put_void()),
        S_OK);
    return filter;
}

// The source comes back even when Load fails, so a test can examine it in that state; only *result
// tells the two apart.
ComPtr<IBaseFilter> LoadSource(const std::string& path, HRESULT* result) {
    ComPtr<IBaseFilter> source = Create(CLSID_QuenloFileSource);
    auto file = Query<IFileSourceFilter>(source.get(), IID_IFileSourceFilter);
    *result = file ? file->Load(media::Utf8ToWide(path).c_str(), nullptr) : E_NOINTERFACE;
    return source;
}

std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION direction) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> all;
    if (filter->EnumPins(all.put()) != S_OK)
        return pins;
    for (;;) {
        // Declared inside the loop so that each Next writes into an empty pointer; pins keep the
        // enumerator's order.
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (all->Next(1, pin.put(), &fetched) != S_OK)
            break;
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        if (dir == direction)
            pins.push_back(std::move(pin));
    }
    return pins;
}

std::wstring PinName(IPin* pin) {
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    // QueryPinInfo hands out a counted reference to the filter, which would keep it alive if not
    // released here.
    if (info.pFilter)
        info.pFilter->Release();
    return info.achName;
}

// Gives a default-constructed type when the pin offers none. The enumerator's structure belongs to
// the caller, hence the delete after the assignment.
CMediaType OfferedType(IPin* pin) {
    CMediaType type;
    ComPtr<IEnumMediaTypes> types;
    if (pin->EnumMediaTypes(types.put()) != S_OK)
        return type;
    AM_MEDIA_TYPE* first = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &first, &fetched) == S_OK && first) {
        type = *first;
        DeleteMediaType(first);
    }
    return type;
}

Chain::Chain(const std::string& path) {
    HRESULT hr = E_FAIL;
    source = LoadSource(path, &hr);
    EXPECT_EQ(hr, S_OK) << path;
    loaded = SUCCEEDED(hr);
    for (auto& pin : Pins(source.get(), PINDIR_OUTPUT)) {
        sinks.push_back(media_test::MakeRef<StreamSink>());
        // An empty entry keeps middles and sinks under the same index as the source pin; Pause,
        // Stop and the destructor skip it.
        middles.emplace_back();
        EXPECT_EQ(pin->Connect(sinks.back()->Input(), nullptr), S_OK);
    }
}

// In the initialisers std::move(loaded) means the parameter, while loaded(true) sets the member of
// the same name.
Chain::Chain(ComPtr<IBaseFilter> loaded) : source(std::move(loaded)), loaded(true) {
    for (auto& pin : Pins(source.get(), PINDIR_OUTPUT)) {
        sinks.push_back(media_test::MakeRef<StreamSink>());
        middles.emplace_back();
        EXPECT_EQ(pin->Connect(sinks.back()->Input(), nullptr), S_OK);
    }
}

Chain::Chain(const std::string& path, REFCLSID middle) {
    HRESULT hr = E_FAIL;
    source = LoadSource(path, &hr);
    EXPECT_EQ(hr, S_OK) << path;
    loaded = SUCCEEDED(hr);
    auto pins = Pins(source.get(), PINDIR_OUTPUT);
    if (pins.empty())
        return;
    middles.push_back(Create(middle));
    sinks.push_back(media_test::MakeRef<StreamSink>());
    auto in = Pins(middles[0].get(), PINDIR_INPUT);
    auto out = Pins(middles[0].get(), PINDIR_OUTPUT);
    // The input is connected first, since a transform commonly derives its output types from the
    // input type. Other source pins stay unconnected.
    EXPECT_EQ(pins[0]->Connect(in.at(0).get(), nullptr), S_OK);
    EXPECT_EQ(out.at(0)->Connect(sinks[0]->Input(), nullptr), S_OK);
}

Chain::~Chain() {
    // Connected pins hold references to each other and refuse to disconnect while their filter is
    // active, so stopping comes first.
    Stop();
    const auto breakUp = [](IBaseFilter* filter) {
        for (auto dir : {PINDIR_INPUT, PINDIR_OUTPUT})
            for (auto& pin : Pins(filter, dir))
                media_test::DisconnectBoth(pin.get());
    };
    for (auto& middle : middles)
        if (middle)
            breakUp(middle.get());
    if (source)
        breakUp(source.get());
}

// Sinks must be ready before the source starts to deliver. The first failure returns at once and
// leaves the filters already paused as they are.
HRESULT Chain::Pause() {
    for (auto& sink : sinks) {
        const HRESULT hr = sink->Pause();
        if (FAILED(hr))
            return hr;
    }
    for (auto& middle : middles) {
        const HRESULT hr = middle ? middle->Pause() : S_OK;
        if (FAILED(hr))
            return hr;
    }
    return source->Pause();
}

// A stopped sink no longer holds up a delivery, which lets the source's streaming end. Only the
// source's result is returned.
HRESULT Chain::Stop() {
    for (auto& sink : sinks)
        sink->Stop();
    for (auto& middle : middles)
        if (middle)
            middle->Stop();
    return source ? source->Stop() : S_OK;
}

ComPtr<IMediaSeeking> Chain::Seeking() {
    return Query<IMediaSeeking>(source.get(), IID_IMediaSeeking);
}

HRESULT Chain::Seek(REFERENCE_TIME target) {
    // SetPositions takes the position by pointer, so it gets a local copy; NoPositioning leaves
    // the stop position alone.
    LONGLONG at = target;
    return Seeking()->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning);
}

} // namespace source_test
