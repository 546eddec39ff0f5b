/*
 * Implements a capture graph builder that holds at most one filter graph and can add an AVI
 * multiplexer with its output file to it. The graph is either given by the client or created on
 * demand by EnsureGraphLocked, and once bound it is not replaced, so a client with its own graph
 * has to call SetFiltergraph first. The registration function makes both the builder and the
 * multiplexer creatable, and the builder relies on the latter when it sets up a file.
 */
#include "platform/media/capture_graph_builder.h"

#include "platform/com/runtime.h"
#include "platform/media/avi_mux.h"
#include "platform/media/builtin_filters.h"
#include "platform/media/com_object.h"
#include "platform/media/com_ptr.h"
#include "platform/media/media_guids.h"

#include <mutex>
#include <new>

namespace media {

namespace {

class CaptureGraphBuilder final : public CUnknown, public ICaptureGraphBuilder2 {
public:
    explicit CaptureGraphBuilder(IUnknown* outer) : CUnknown(L"Capture Graph Builder", outer) {}

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_ICaptureGraphBuilder2)
            return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT SetFiltergraph(IGraphBuilder* graph) override {
        if (!graph)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        // A graph the builder made itself counts as bound too, so this also fails after
        // GetFiltergraph or SetOutputFileName has created one.
        if (graph_)
            return E_UNEXPECTED;
        graph_ = ComPtr<IGraphBuilder>(graph);
        return S_OK;
    }

    HRESULT GetFiltergraph(IGraphBuilder** graph) override {
        if (!graph)
            return E_POINTER;
        *graph = nullptr;
        std::lock_guard lock(mutex_);
        // The pointer copied below takes a reference of its own, which detach passes to the
        // caller; graph_ keeps the builder's.
        const HRESULT hr = EnsureGraphLocked();
        if (FAILED(hr))
            return hr;
        *graph = ComPtr<IGraphBuilder>(graph_).detach();
        return S_OK;
    }

    HRESULT SetOutputFileName(const GUID* type, LPCOLESTR fileName, IBaseFilter** mux,
                              IFileSinkFilter** sink) override {
        // Both results are cleared before the arguments are checked and filled in at the very end,
        // so a failed call leaves them null. The sink may be left out, the mux may not.
        if (mux)
            *mux = nullptr;
        if (sink)
            *sink = nullptr;
        if (!type || !fileName || !mux)
            return E_POINTER;
        if (*type != MEDIASUBTYPE_Avi)
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        // A graph created here stays bound even when a later step fails.
        HRESULT hr = EnsureGraphLocked();
        if (FAILED(hr))
            return hr;

        ComPtr<IBaseFilter> filter;
        hr = CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              filter.put_void());
        if (FAILED(hr))
            return hr;
        auto fileSink = filter.As<IFileSinkFilter>(IID_IFileSinkFilter);
        if (!fileSink)
            return E_NOINTERFACE;
        // The file name is set before the filter joins the graph, so a refused name leaves nothing
        // to remove. Adding the filter is the last step that can fail.
        hr = fileSink->SetFileName(fileName, nullptr);
        if (FAILED(hr))
            return hr;
        hr = graph_->AddFilter(filter.get(), L"AVI Mux");
        if (FAILED(hr))
            return hr;
        *mux = filter.detach();
        if (sink)
            *sink = fileSink.detach();
        return S_OK;
    }

    HRESULT FindInterface(const GUID*, const GUID*, IBaseFilter*, REFIID, void** ppv) override {
        if (ppv)
            *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT RenderStream(const GUID*, const GUID*, IUnknown*, IBaseFilter*, IBaseFilter*) override {
        return E_NOTIMPL;
    }
    HRESULT ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*,
                          WORD, WORD) override {
        return E_NOTIMPL;
    }
    HRESULT AllocCapFile(LPCOLESTR, DWORDLONG) override { return E_NOTIMPL; }
    HRESULT CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) override {
        return E_NOTIMPL;
    }
    HRESULT FindPin(IUnknown*, PIN_DIRECTION, const GUID*, const GUID*, BOOL, int,
                    IPin** pin) override {
        if (pin)
            *pin = nullptr;
        return E_NOTIMPL;
    }

private:
    // The caller holds mutex_; without it two threads could each create a graph.
    HRESULT EnsureGraphLocked() {
        if (graph_)
            return S_OK;
        return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph_.put_void());
    }

    std::mutex mutex_;
    ComPtr<IGraphBuilder> graph_;
};

} // namespace

void RegisterCaptureClasses() {
    com::RegisterBuiltinClass(CLSID_CaptureGraphBuilder2,
                              [](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
                                  // The constructor reports no error of its own, so the HRESULT is
                                  // ignored and a failed allocation shows as a null object.
                                  return CreateComObject(outer, riid, ppv, [&](HRESULT*) {
                                      return new (std::nothrow) CaptureGraphBuilder(outer);
                                  });
                              });
    // Never chosen by Connect or Render: a client asks for it by name.
    BuiltinFilter mux;
    mux.entry.clsid = CLSID_AviDest;
    mux.entry.name = L"AVI Mux";
    mux.entry.merit = MERIT_DO_NOT_USE;
    RegisteredPin input;
    input.name = L"Input 01";
    input.rendered = true;
    input.many = true;
    // In DirectShow pin registration a null subtype is a wildcard, so the pin is listed for video
    // and audio of whatever subtype.
    input.types = {{MEDIATYPE_Video, GUID_NULL}, {MEDIATYPE_Audio, GUID_NULL}};
    mux.entry.pins = {input};
    mux.factory = CreateAviMux;
    // This also registers CLSID_AviDest as a class, which the CoCreateInstance call in
    // SetOutputFileName needs.
    RegisterBuiltinFilter(std::move(mux));
}

} // namespace media
