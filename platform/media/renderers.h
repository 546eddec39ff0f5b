// The platform's renderers as built-in filters: the video renderer (CLSID_VideoRenderer),
// the audio renderer (CLSID_DSoundRender, the default SDL device) and the null renderer
// (CLSID_NullRenderer). See video_renderer.h, audio_renderer.h, null_renderer.h.
#pragma once

#include "platform/media/audio_renderer.h"

namespace media {

// Registers the three renderers with their mapper data (media::RegisterBuiltinFilter).
void RegisterRendererFilters();

} // namespace media
