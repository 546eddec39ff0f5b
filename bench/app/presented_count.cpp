/*
 * Walks a channel graph's filters and asks its video renderer's probe for the running count, which
 * the window benchmarks poll or subtract.
 */
#include "presented_count.h"

#include "platform/media/graph_interfaces.h"
#include "platform/media/renderer_probe.h"

LONG PresentedCount(CDXGraph& graph) {
    LONG count = -1;
    IEnumFilters* filters = nullptr;
    // Without a graph or an enumerator the result stays -1, so callers waiting for a count above
    // zero keep waiting.
    if (!graph.Graph() || FAILED(graph.Graph()->EnumFilters(&filters)) || !filters) {
        return count;
    }
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK && filter) {
        CLSID clsid{};
        IRendererProbe* probe = nullptr;
        // The class is compared first because null renderers answer the probe interface too.
        if (SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_VideoRenderer &&
            SUCCEEDED(
                filter->QueryInterface(IID_IRendererProbe, reinterpret_cast<void**>(&probe))) &&
            probe) {
            // The walk goes on after a match, so the last matching renderer's count would win.
            count = probe->GetPresentedCount();
            probe->Release();
        }
        filter->Release();
    }
    filters->Release();
    return count;
}
