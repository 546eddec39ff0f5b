/*
 * Pairs the mapper data of each renderer with the function that creates it. Renderer builds an
 * entry with one input pin and one media type, and RegisterRendererFilters hands entry and creator
 * over together. No renderer is made here; the creators are only passed on.
 */
#include "platform/media/builtin_filters.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/media_guids.h"
#include "platform/media/null_renderer.h"
#include "platform/media/renderers.h"
#include "platform/media/video_renderer.h"

namespace media {

namespace {

RegisteredFilter Renderer(REFCLSID clsid, const wchar_t* name, DWORD merit, const GUID& major,
                          const GUID& minor) {
    RegisteredFilter entry;
    entry.clsid = clsid;
    entry.name = name;
    entry.merit = merit;
    RegisteredPin pin;
    pin.name = L"In";
    pin.rendered = true;
    // One major type and subtype pair; GUID_NULL stands for any, so the video renderer is listed
    // for every video subtype, the audio renderer for PCM alone.
    pin.types = {{major, minor}};
    entry.pins.push_back(pin);
    return entry;
}

} // namespace

void RegisterRendererFilters() {
    RegisterBuiltinFilter({Renderer(CLSID_VideoRenderer, L"Video Renderer", MERIT_PREFERRED,
                                    MEDIATYPE_Video, GUID_NULL),
                           CreateVideoRenderer});
    RegisterBuiltinFilter({Renderer(CLSID_DSoundRender, L"Default Audio Device", MERIT_PREFERRED,
                                    MEDIATYPE_Audio, MEDIASUBTYPE_PCM),
                           CreateDefaultAudioRenderer});
    // Never chosen by Render: only made by name (benchmarks, tests).
    RegisterBuiltinFilter(
        {Renderer(CLSID_NullRenderer, L"Null Renderer", MERIT_DO_NOT_USE, GUID_NULL, GUID_NULL),
         CreateNullRenderer});
}

} // namespace media
