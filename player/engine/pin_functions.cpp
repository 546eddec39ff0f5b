#include "player/engine/pin_functions.h"

HRESULT GetUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
    if (!pin) {
        return E_POINTER;
    }
    *pin = nullptr;
    IEnumPins* pins = nullptr;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins) {
        return E_FAIL;
    }
    pins->Reset();
    IPin* candidate = nullptr;
    while (pins->Next(1, &candidate, nullptr) == S_OK && candidate) {
        PIN_DIRECTION candidateDirection;
        if (SUCCEEDED(candidate->QueryDirection(&candidateDirection)) &&
            candidateDirection == direction) {
            IPin* peer = nullptr;
            if (FAILED(candidate->ConnectedTo(&peer))) {
                pins->Release();
                *pin = candidate;
                return S_OK;
            }
            if (peer) {
                peer->Release();
            }
        }
        candidate->Release();
        candidate = nullptr;
    }
    pins->Release();
    return E_FAIL;
}

HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream) {
    if (!graph || !upstream || !downstream) {
        return E_POINTER;
    }
    IPin* out = nullptr;
    HRESULT hr = GetUnconnectedPin(upstream, PINDIR_OUTPUT, &out);
    if (FAILED(hr)) {
        return hr;
    }
    IPin* in = nullptr;
    hr = GetUnconnectedPin(downstream, PINDIR_INPUT, &in);
    if (SUCCEEDED(hr)) {
        hr = graph->Connect(out, in);
        in->Release();
    }
    out->Release();
    return hr;
}

void RemoveDownstream(IGraphBuilder* graph, IBaseFilter* filter) {
    if (!graph || !filter) {
        return;
    }
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || !pins) {
        return;
    }
    pins->Reset();
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK && pin) {
        IPin* peer = nullptr;
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
            PIN_INFO info{};
            if (SUCCEEDED(peer->QueryPinInfo(&info))) {
                if (info.dir == PINDIR_INPUT && info.pFilter) {
                    RemoveDownstream(graph, info.pFilter);
                    graph->Disconnect(peer);
                    graph->Disconnect(pin);
                    graph->RemoveFilter(info.pFilter);
                }
                if (info.pFilter) {
                    info.pFilter->Release();
                }
            }
            peer->Release();
        }
        pin->Release();
        pin = nullptr;
    }
    pins->Release();
}
