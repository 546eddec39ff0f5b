// Pin helpers shared by the graph-building code: finding a filter's free pin,
// connecting two filters, and clearing everything downstream of a filter.
#pragma once

#include "platform/media/graph_interfaces.h"

// The first pin of `filter`, in enumeration order, of direction `direction` that is not
// connected: S_OK with a reference in `pin`, else E_FAIL with `pin` empty.
HRESULT GetUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);

// Connects the first free output pin of `upstream` to the first free input pin of
// `downstream` through the graph (which may insert filters between them). Answers the
// first failure or the connection's result.
HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream);

// Disconnects and removes from `graph` every filter downstream of `filter`, deepest first.
void RemoveDownstream(IGraphBuilder* graph, IBaseFilter* filter);
