/*
 * Small queries on filters and pins that hide COM enumeration and reference counting from the
 * graph code. Most turn a null argument or a failed call into an empty result, so callers can loop
 * or test without checking error codes. PinsOf and PeerOf are the base on which the walks
 * downstream, the renderer test and the disconnecting are built.
 */
#include "platform/media/graph_pins.h"

namespace media {

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, std::optional<PIN_DIRECTION> direction) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> pinEnum;
    if (!filter || FAILED(filter->EnumPins(pinEnum.put())) || !pinEnum)
        return pins;
    pinEnum->Reset();
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (pinEnum->Next(1, &pin, &fetched) != S_OK || fetched != 1 || !pin)
            break;
        // Next hands over a reference, so it is adopted, not added to; a pin skipped by the filter
        // below is released here.
        auto owned = ComPtr<IPin>::Adopt(pin);
        // With a direction given, a pin that fails to report its own is left out.
        if (!direction || PinDirection(pin) == direction)
            pins.push_back(std::move(owned));
    }
    return pins;
}

bool PinIsConnected(IPin* pin) {
    return static_cast<bool>(PeerOf(pin));
}

std::optional<PIN_DIRECTION> PinDirection(IPin* pin) {
    PIN_DIRECTION direction;
    if (!pin || FAILED(pin->QueryDirection(&direction)))
        return std::nullopt;
    return direction;
}

ComPtr<IPin> PeerOf(IPin* pin) {
    ComPtr<IPin> peer;
    if (!pin || pin->ConnectedTo(peer.put()) != S_OK)
        peer.reset();
    return peer;
}

ComPtr<IBaseFilter> FilterOfPin(IPin* pin) {
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return {};
    // QueryPinInfo returns the filter with a reference, which the result takes over.
    return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

std::vector<CMediaType> PinMediaTypes(IPin* pin) {
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> typeEnum;
    if (!pin || FAILED(pin->EnumMediaTypes(typeEnum.put())) || !typeEnum)
        return types;
    typeEnum->Reset();
    for (;;) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        if (typeEnum->Next(1, &type, &fetched) != S_OK || fetched != 1 || !type)
            break;
        // The entry is made before DeleteMediaType frees the structure that Next allocated.
        types.emplace_back(*type);
        DeleteMediaType(type);
    }
    return types;
}

// A filter fed through two output pins appears twice, so callers must cope with duplicates.
std::vector<ComPtr<IBaseFilter>> DownstreamFilters(IBaseFilter* filter) {
    std::vector<ComPtr<IBaseFilter>> filters;
    for (const auto& out : PinsOf(filter, PINDIR_OUTPUT)) {
        if (auto peer = PeerOf(out.get())) {
            if (auto next = FilterOfPin(peer.get()))
                filters.push_back(std::move(next));
        }
    }
    return filters;
}

// One output pin rules a filter out, and so does having no input pin.
bool IsRendererFilter(IBaseFilter* filter) {
    bool input = false;
    for (const auto& pin : PinsOf(filter)) {
        const auto direction = PinDirection(pin.get());
        if (direction == PINDIR_OUTPUT)
            return false;
        input = input || direction == PINDIR_INPUT;
    }
    return input;
}

HRESULT DisconnectBothSides(IPin* pin) {
    if (!pin)
        return E_POINTER;
    // The peer is fetched first, since it cannot be found from a disconnected pin. Both sides are
    // tried even if one fails, and the peer's error takes precedence.
    auto peer = PeerOf(pin);
    if (!peer)
        return S_FALSE;
    HRESULT hr = peer->Disconnect();
    const HRESULT own = pin->Disconnect();
    return FAILED(hr) ? hr : own;
}

} // namespace media
