// Building a graph: connecting pins directly or through intermediate filters chosen from
// the filter mapper's candidates, rendering an output pin, adding a file's source.
//
// Candidates (media::ListCandidateFilters: highest merit first, built-in ones first at
// equal merit; merit MERIT_DO_NOT_USE or lower is never chosen) are tried when one of
// their registered input pin types matches a type the output pin offers (GUID_NULL
// matching any). Each is created (CoCreateInstance), added, tried, and removed again
// when the chain through it cannot be completed. At most four intermediate filters are
// chained, and a chain never holds the same class twice.
//
// Render(pin) tries, in this order: a renderer already in the graph with a free input
// pin (directly, then through intermediate filters); the default renderer of the pin's
// major type (video: CLSID_VideoRenderer, audio: CLSID_DSoundRender), directly or through
// intermediate filters; another registered renderer that takes the type directly; an
// intermediate filter whose output pins are then rendered the same way.
#include "platform/media/graph_manager.h"

#include "platform/com/runtime.h"
#include "platform/media/builtin_filters.h"
#include "platform/media/graph_pins.h"

#include <algorithm>

namespace media {

namespace {

// The source filter every file is opened with.
constexpr CLSID kFileSourceClsid{
    0xAA19308B, 0xEFD6, 0x4144, {0x8E, 0x9E, 0x52, 0x63, 0x32, 0xE5, 0x5E, 0xB3}};

constexpr int kMaxIntermediates = 4;

bool Matches(const GUID& registered, const GUID& offered) {
    return registered == GUID_NULL || offered == GUID_NULL || registered == offered;
}

bool PinTakes(const RegisteredPin& pin, const std::vector<CMediaType>& offered) {
    if (pin.types.empty() || offered.empty())
        return true; // nothing to tell by: the connection itself decides
    for (const auto& [major, minor] : pin.types)
        for (const auto& type : offered)
            if (Matches(major, type.majortype) && Matches(minor, type.subtype))
                return true;
    return false;
}

bool TakesInput(const RegisteredFilter& entry, const std::vector<CMediaType>& offered) {
    return std::any_of(entry.pins.begin(), entry.pins.end(), [&](const RegisteredPin& pin) {
        return !pin.output && PinTakes(pin, offered);
    });
}

bool HasOutput(const RegisteredFilter& entry) {
    return std::any_of(entry.pins.begin(), entry.pins.end(),
                       [](const RegisteredPin& pin) { return pin.output; });
}

bool Usable(const RegisteredFilter& entry) {
    return entry.merit > MERIT_DO_NOT_USE;
}

// A filter that may go between `offered` and what follows: usable, with an output, taking
// one of the types, and not already in the chain being built.
bool FitsAsIntermediate(const RegisteredFilter& entry, const std::vector<CMediaType>& offered,
                        const std::vector<CLSID>& chain) {
    return Usable(entry) && HasOutput(entry) && TakesInput(entry, offered) &&
           std::find(chain.begin(), chain.end(), entry.clsid) == chain.end();
}

std::vector<ComPtr<IPin>> FreePins(IBaseFilter* filter, PIN_DIRECTION direction) {
    std::vector<ComPtr<IPin>> free;
    for (auto& pin : PinsOf(filter, direction))
        if (!PinIsConnected(pin.get()))
            free.push_back(std::move(pin));
    return free;
}

std::wstring NameOfClass(REFCLSID clsid, const wchar_t* fallback) {
    for (const auto& entry : ListCandidateFilters())
        if (entry.clsid == clsid && !entry.name.empty())
            return entry.name;
    return fallback;
}

} // namespace

ComPtr<IBaseFilter> FilterGraph::CreateAndAdd(REFCLSID clsid, const std::wstring& name) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                filter.put_void())) ||
        !filter)
        return {};
    if (FAILED(AddFilter(filter.get(), name.empty() ? nullptr : name.c_str())))
        return {};
    return filter;
}

HRESULT FilterGraph::ConnectVia(IPin* out, IPin* in, int depth, std::vector<CLSID>& chain) {
    if (depth >= kMaxIntermediates)
        return VFW_E_CANNOT_CONNECT;
    const auto offered = PinMediaTypes(out);
    for (const auto& entry : ListCandidateFilters()) {
        if (!FitsAsIntermediate(entry, offered, chain))
            continue;
        auto filter = CreateAndAdd(entry.clsid, entry.name);
        if (!filter)
            continue;
        chain.push_back(entry.clsid);
        bool connected = false;
        for (const auto& filterIn : FreePins(filter.get(), PINDIR_INPUT)) {
            if (FAILED(ConnectDirect(out, filterIn.get(), nullptr)))
                continue;
            for (const auto& filterOut : FreePins(filter.get(), PINDIR_OUTPUT)) {
                if (SUCCEEDED(ConnectDirect(filterOut.get(), in, nullptr)) ||
                    SUCCEEDED(ConnectVia(filterOut.get(), in, depth + 1, chain))) {
                    connected = true;
                    break;
                }
            }
            if (connected)
                break;
            DisconnectBothSides(filterIn.get());
        }
        chain.pop_back();
        if (connected)
            return S_OK;
        RemoveFilter(filter.get());
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::Connect(IPin* out, IPin* in) {
    if (!out || !in)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!ContainsPinFilter(out) || !ContainsPinFilter(in))
        return VFW_E_NOT_IN_GRAPH;
    if (PinDirection(out) != PINDIR_OUTPUT || PinDirection(in) != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    if (PinIsConnected(out) || PinIsConnected(in))
        return VFW_E_ALREADY_CONNECTED;
    const HRESULT direct = ConnectDirect(out, in, nullptr);
    if (SUCCEEDED(direct))
        return direct;
    if (direct == VFW_E_NOT_STOPPED)
        return direct;
    std::vector<CLSID> chain;
    return ConnectVia(out, in, 0, chain);
}

HRESULT FilterGraph::TryRendererClass(IPin* out, REFCLSID clsid, const std::wstring& name,
                                      int depth, std::vector<CLSID>& chain, bool intermediates) {
    auto renderer = CreateAndAdd(clsid, name);
    if (!renderer)
        return VFW_E_CANNOT_RENDER;
    const auto inputs = FreePins(renderer.get(), PINDIR_INPUT);
    for (const auto& in : inputs)
        if (SUCCEEDED(ConnectDirect(out, in.get(), nullptr)))
            return S_OK;
    if (intermediates)
        for (const auto& in : inputs)
            if (SUCCEEDED(ConnectVia(out, in.get(), depth, chain)))
                return S_OK;
    RemoveFilter(renderer.get());
    return VFW_E_CANNOT_RENDER;
}

HRESULT FilterGraph::RenderVia(IPin* out, int depth, std::vector<CLSID>& chain) {
    const auto offered = PinMediaTypes(out);
    const GUID major = offered.empty() ? GUID_NULL : offered.front().majortype;

    // A renderer the graph holds already.
    std::vector<ComPtr<IPin>> freeInputs;
    for (const auto& filter : Filters())
        if (IsRendererFilter(filter.get()))
            for (auto& in : FreePins(filter.get(), PINDIR_INPUT))
                freeInputs.push_back(std::move(in));
    for (const auto& in : freeInputs)
        if (SUCCEEDED(ConnectDirect(out, in.get(), nullptr)))
            return S_OK;
    for (const auto& in : freeInputs)
        if (SUCCEEDED(ConnectVia(out, in.get(), depth, chain)))
            return S_OK;

    // The default renderer of the major type.
    std::vector<CLSID> tried;
    if (major == MEDIATYPE_Video || major == MEDIATYPE_Audio) {
        const bool video = major == MEDIATYPE_Video;
        const CLSID& clsid = video ? CLSID_VideoRenderer : CLSID_DSoundRender;
        tried.push_back(clsid);
        if (SUCCEEDED(TryRendererClass(
                out, clsid, NameOfClass(clsid, video ? L"Video Renderer" : L"Audio Renderer"),
                depth, chain, true)))
            return S_OK;
    }

    const auto candidates = ListCandidateFilters();
    // Another renderer that takes the type as it is.
    for (const auto& entry : candidates) {
        if (!Usable(entry) || HasOutput(entry) || !TakesInput(entry, offered) ||
            std::find(tried.begin(), tried.end(), entry.clsid) != tried.end())
            continue;
        if (SUCCEEDED(TryRendererClass(out, entry.clsid, entry.name, depth, chain, false)))
            return S_OK;
    }

    // An intermediate filter whose outputs are rendered in turn.
    if (depth >= kMaxIntermediates)
        return VFW_E_CANNOT_RENDER;
    for (const auto& entry : candidates) {
        if (!FitsAsIntermediate(entry, offered, chain))
            continue;
        auto filter = CreateAndAdd(entry.clsid, entry.name);
        if (!filter)
            continue;
        chain.push_back(entry.clsid);
        bool rendered = false;
        for (const auto& filterIn : FreePins(filter.get(), PINDIR_INPUT)) {
            if (FAILED(ConnectDirect(out, filterIn.get(), nullptr)))
                continue;
            for (const auto& filterOut : FreePins(filter.get(), PINDIR_OUTPUT))
                rendered = SUCCEEDED(RenderVia(filterOut.get(), depth + 1, chain)) || rendered;
            if (rendered)
                break;
            DisconnectBothSides(filterIn.get());
        }
        chain.pop_back();
        if (rendered)
            return S_OK;
        RemoveFilter(filter.get());
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT FilterGraph::Render(IPin* out) {
    if (!out)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!ContainsPinFilter(out))
        return VFW_E_NOT_IN_GRAPH;
    if (PinDirection(out) != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    if (PinIsConnected(out))
        return VFW_E_ALREADY_CONNECTED;
    std::vector<CLSID> chain;
    return RenderVia(out, 0, chain);
}

HRESULT FilterGraph::AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) {
    if (!fileName || !filter)
        return E_POINTER;
    *filter = nullptr;
    std::lock_guard lock(lock_);
    ComPtr<IBaseFilter> source;
    if (FAILED(CoCreateInstance(kFileSourceClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                source.put_void())) ||
        !source)
        return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    auto file = source.As<IFileSourceFilter>(IID_IFileSourceFilter);
    if (!file)
        return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    HRESULT hr = AddFilter(source.get(), filterName ? filterName : fileName);
    if (FAILED(hr))
        return hr;
    hr = file->Load(fileName, nullptr);
    if (FAILED(hr)) {
        RemoveFilter(source.get());
        return hr;
    }
    *filter = source.detach();
    return S_OK;
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR /*playList*/) {
    if (!file)
        return E_POINTER;
    std::lock_guard lock(lock_);
    ComPtr<IBaseFilter> source;
    HRESULT hr = AddSourceFilter(file, file, source.put());
    if (FAILED(hr))
        return hr;
    int rendered = 0, failed = 0;
    for (const auto& out : PinsOf(source.get(), PINDIR_OUTPUT)) {
        if (SUCCEEDED(Render(out.get())))
            ++rendered;
        else
            ++failed;
    }
    if (rendered == 0)
        return VFW_E_CANNOT_RENDER;
    return failed ? VFW_S_PARTIAL_RENDER : S_OK;
}

HRESULT FilterGraph::SetLogFile(DWORD_PTR /*file*/) {
    return S_OK;
}

HRESULT FilterGraph::Abort() {
    return S_OK;
}

HRESULT FilterGraph::ShouldOperationContinue() {
    return S_OK;
}

} // namespace media
