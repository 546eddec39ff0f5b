// The platform's own classes, registered by the program (never by a module). Apart from
// registration.cpp so that a filter module, which uses RegisterTemplates, does not link
// the graph manager, the renderers and the sources with their libraries.
#include "platform/media/registration.h"

#include "platform/com/runtime.h"
#include "platform/media/allocator.h"
#include "platform/media/capture_graph_builder.h"
#include "platform/media/colour_converter.h"
#include "platform/media/device_enumerator.h"
#include "platform/media/filter_mapper.h"
#include "platform/media/graph_manager.h"
#include "platform/media/media_guids.h"
#include "platform/media/renderers.h"
#include "platform/media/source_filters.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace media {

void RegisterBuiltinClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // FFmpeg's warnings about what it works around in the recorder's streams are
        // no concern of the user's; errors still show.
        av_log_set_level(AV_LOG_ERROR);
        com::RegisterBuiltinClass(CLSID_FilterMapper2, CreateFilterMapperObject);
        com::RegisterBuiltinClass(CLSID_MemoryAllocator,
                                  [](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
                                      return CreateComObject(outer, riid, ppv, [&](HRESULT* phr) {
                                          return CMemAllocator::CreateInstance(outer, phr);
                                      });
                                  });
        RegisterGraphClasses();
        RegisterRendererFilters();
        RegisterSourceFilters();
        RegisterColourConverter();
        RegisterDeviceEnumerator();
        RegisterCaptureClasses();
    });
}

} // namespace media
