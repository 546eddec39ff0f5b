// The null renderer (CLSID_NullRenderer): accepts any type and presents nothing, keeping
// the clock's timing like any renderer; in a graph without a clock it takes every sample
// at once (how benchmarks run a graph as fast as it goes). IRendererProbe counts the
// samples and their bytes.
#pragma once

#include "platform/com/unknown.h"

namespace media {

HRESULT CreateNullRenderer(IUnknown* outer, REFIID riid, void** ppv);

} // namespace media
