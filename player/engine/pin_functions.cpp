/*
 * Joins and takes apart filter graphs by walking pin enumerators. ConnectFilters gets one free pin
 * from each filter through GetUnconnectedPin and leaves the joining to the graph, while
 * RemoveDownstream follows connected peers recursively. ComPtr holds the references, so early
 * returns release them.
 */
#include "player/engine/pin_functions.h"

#include "platform/media/com_ptr.h"

using media::ComPtr;

HRESULT GetUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
    if (!pin) {
        return E_POINTER;
    }
    *pin = nullptr;
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.put())) || !pins) {
        return E_FAIL;
    }
    pins->Reset();
    ComPtr<IPin> candidate;
    while (pins->Next(1, candidate.put(), nullptr) == S_OK && candidate) {
        PIN_DIRECTION candidateDirection;
        if (SUCCEEDED(candidate->QueryDirection(&candidateDirection)) &&
            candidateDirection == direction) {
            ComPtr<IPin> peer;
            // A failing ConnectedTo is what marks a pin as free; `peer` merely receives, and
            // releases, the reference a connected pin answers with.
            if (FAILED(candidate->ConnectedTo(peer.put()))) {
                *pin = candidate.detach(); // the caller's reference
                return S_OK;
            }
        }
    }
    return E_FAIL;
}

HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream) {
    if (!graph || !upstream || !downstream) {
        return E_POINTER;
    }
    ComPtr<IPin> out;
    HRESULT hr = GetUnconnectedPin(upstream, PINDIR_OUTPUT, out.put());
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IPin> in;
    hr = GetUnconnectedPin(downstream, PINDIR_INPUT, in.put());
    if (SUCCEEDED(hr)) {
        hr = graph->Connect(out.get(), in.get());
    }
    return hr;
}

void RemoveDownstream(IGraphBuilder* graph, IBaseFilter* filter) {
    if (!graph || !filter) {
        return;
    }
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put())) || !pins) {
        return;
    }
    pins->Reset();
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.put(), nullptr) == S_OK && pin) {
        ComPtr<IPin> peer;
        if (FAILED(pin->ConnectedTo(peer.put())) || !peer) {
            continue;
        }
        PIN_INFO info{};
        if (FAILED(peer->QueryPinInfo(&info))) {
            continue;
        }
        // The pin information carries a reference to its filter.
        const ComPtr<IBaseFilter> downstream = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        // An input pin of `filter` has an output pin as its peer and is skipped, so the walk never
        // turns back upstream.
        if (info.dir == PINDIR_INPUT && downstream) {
            // The recursion comes first because the filters further on can be reached only while
            // this one is still connected to them. For A→B→C, a call on A removes C, then B, and
            // leaves A in the graph.
            RemoveDownstream(graph, downstream.get());
            // Disconnect breaks one end only, so both pins need a call.
            graph->Disconnect(peer.get());
            graph->Disconnect(pin.get());
            graph->RemoveFilter(downstream.get());
        }
    }
}
