/*
 * Counts samples and bytes instead of drawing them, leaving timing, state changes and end of
 * stream to CBaseRenderer. A sample gets to DoRenderSample through the base class's ProcessSample,
 * so one that is dropped for lateness or flushed before its turn is not counted. The totals are
 * read through IRendererProbe, and stopping or flushing does not reset them.
 */
#include "platform/media/null_renderer.h"

#include "platform/media/graph_interfaces.h"
#include "platform/media/renderer_base.h"
#include "platform/media/renderer_probe.h"

#include <atomic>
#include <new>

namespace media {

namespace {

class CNullRenderer : public CBaseRenderer, public IRendererProbe {
public:
    CNullRenderer(IUnknown* outer, HRESULT* phr)
        : CBaseRenderer(CLSID_NullRenderer, L"Null Renderer", outer, phr) {}

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IRendererProbe)
            return GetInterface(static_cast<IRendererProbe*>(this), ppv);
        return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT CheckMediaType(const CMediaType* type) override {
        return type->IsValid() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    void DoRenderSample(IMediaSample* sample) override {
        ++m_count;
        m_bytes += sample->GetActualDataLength();
    }

    HRESULT GetLastPresentedFrame(std::vector<uint8_t>*, LONG*, LONG*, REFERENCE_TIME*) override {
        return E_NOTIMPL;
    }
    LONG GetPresentedCount() override { return m_count; }
    LONGLONG GetRenderedBytes() override { return m_bytes; }

private:
    // Both totals are atomic because the streaming thread adds to them while a probe's caller may
    // read them from another thread without taking the renderer's mutex.
    std::atomic<LONG> m_count{0};
    std::atomic<LONGLONG> m_bytes{0};
};

} // namespace

HRESULT CreateNullRenderer(IUnknown* outer, REFIID riid, void** ppv) {
    return CreateComObject(outer, riid, ppv, [&](HRESULT* phr) {
        return new (std::nothrow) CNullRenderer(outer, phr);
    });
}

} // namespace media
