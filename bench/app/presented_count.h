// What a channel graph's video renderer has presented, for the window benchmarks.
#pragma once

#include "player/engine/dxgraph.h"

// Frames the graph's video renderer has presented; -1 when the graph has none.
LONG PresentedCount(CDXGraph& graph);
