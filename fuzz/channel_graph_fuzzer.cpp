// Fuzzes a channel file through the chain the player plays it with: the file source and
// its ASF demuxer, the codec pack's MPEG-4 decoder module (loaded through the registry)
// and a null renderer, in a graph run without a clock until it completes, or for two
// seconds at most, then stopped and torn down.
#include "fuzz_scratch.h"
#include "platform/com/runtime.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/registration.h"
#include "platform/media/wide_string.h"
#include "player/engine/pin_functions.h"

#include <cstdlib>
#include <string>

namespace {

// {04FE9017-F873-410E-871E-AB91661A4EF7}, as the player asks for it.
constexpr CLSID kMpeg4Decoder{
    0x04FE9017, 0xF873, 0x410E, {0x87, 0x1E, 0xAB, 0x91, 0x66, 0x1A, 0x4E, 0xF7}};

template <typename T> struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p != nullptr) {
            p->Release();
        }
    }
    void** out() { return reinterpret_cast<void**>(&p); }
};

void Play(const std::string& file) {
    Ref<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.out()))) {
        std::abort();
    }
    Ref<IBaseFilter> source, decoder, sink;
    if (FAILED(graph.p->AddSourceFilter(media::Utf8ToWide(file).c_str(), L"Source",
                                        reinterpret_cast<IBaseFilter**>(source.out())))) {
        return;
    }
    if (FAILED(CoCreateInstance(kMpeg4Decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                decoder.out())) ||
        FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                sink.out()))) {
        std::abort(); // the set-up is broken, not the input
    }
    graph.p->AddFilter(decoder.p, L"Decoder");
    graph.p->AddFilter(sink.p, L"Null Renderer");
    if (SUCCEEDED(ConnectFilters(graph.p, source.p, decoder.p)) &&
        SUCCEEDED(ConnectFilters(graph.p, decoder.p, sink.p))) {
        Ref<IMediaFilter> filter;
        Ref<IMediaControl> control;
        Ref<IMediaEvent> events;
        graph.p->QueryInterface(IID_IMediaFilter, filter.out());
        graph.p->QueryInterface(IID_IMediaControl, control.out());
        graph.p->QueryInterface(IID_IMediaEvent, events.out());
        if (filter.p != nullptr && control.p != nullptr && events.p != nullptr) {
            filter.p->SetSyncSource(nullptr);
            if (SUCCEEDED(control.p->Run())) {
                LONG code = 0;
                events.p->WaitForCompletion(2000, &code);
            }
            control.p->Stop();
        }
    }
    graph.p->RemoveFilter(sink.p);
    graph.p->RemoveFilter(decoder.p);
    graph.p->RemoveFilter(source.p);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Initialize();
    // A registry of this run's own with the decoder module registered in it.
    const std::string registry = fuzz::OutputFolder() + "/../registry.ini";
    setenv("QUENLO_REGISTRY", registry.c_str(), 1);
    const std::string command =
        std::string("'") + QUENLO_REGSVR + "' '" + CODECPACK_MODULE + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::abort();
    }
    CoInitialize(nullptr);
    media::RegisterBuiltinClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Named as a channel file of a work folder: read by the ASF demuxer.
    Play(fuzz::WriteInput(data, size));
    return 0;
}
