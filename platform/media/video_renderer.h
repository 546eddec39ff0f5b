// The video renderer (CLSID_VideoRenderer): draws RGB32, RGB24 and YV12 frames into a
// window of its own, a child of the owner set through IVideoWindow::put_Owner. Also
// answers IBasicVideo and the IRendererProbe test hook.
#pragma once

#include "platform/com/unknown.h"

namespace media {

// The class factory's CreateInstance of CLSID_VideoRenderer.
HRESULT CreateVideoRenderer(IUnknown* outer, REFIID riid, void** ppv);

} // namespace media
