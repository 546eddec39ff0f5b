// Questions about pins and filters that building and running a graph asks.
#pragma once

#include "platform/media/com_ptr.h"
#include "platform/media/interfaces.h"

#include <optional>
#include <vector>

namespace media {

// The filter's pins in enumeration order, of one direction when given.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter,
                                 std::optional<PIN_DIRECTION> direction = std::nullopt);
bool PinIsConnected(IPin* pin);
std::optional<PIN_DIRECTION> PinDirection(IPin* pin);
ComPtr<IPin> PeerOf(IPin* pin);
ComPtr<IBaseFilter> FilterOfPin(IPin* pin);
// The types the pin offers, in its order (empty when it offers none).
std::vector<CMediaType> PinMediaTypes(IPin* pin);
// The filters whose input pins the filter's connected output pins feed.
std::vector<ComPtr<IBaseFilter>> DownstreamFilters(IBaseFilter* filter);
// A renderer: a filter with an input pin and no output pin.
bool IsRendererFilter(IBaseFilter* filter);
// Breaks the connection of `pin` on both sides; S_FALSE when it was not connected.
HRESULT DisconnectBothSides(IPin* pin);

} // namespace media
