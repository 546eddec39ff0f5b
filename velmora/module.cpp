// The Velmora module: one class, the Tarvik Rotate Filter, in the template table through
// which the runtime creates it and quenlo-regsvr registers it (the entry points over the
// table are quenlo_filter_module_exports').
#include "platform/media/module_entry.h"
#include "velmora/velmora_filter.h"

#include <new>

namespace {

const AMOVIESETUP_FILTER sudVelmora = {&CLSID_Velmora, L"Tarvik Rotate Filter", MERIT_NORMAL, 0,
                                       nullptr};

CUnknown* CreateFilterInstance(IUnknown* outer, HRESULT* phr) {
    auto* filter = new (std::nothrow) Velmora(outer, CLSID_Velmora);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

} // namespace

CFactoryTemplate g_Templates[] = {
    {L"Tarvik Rotate Filter", &CLSID_Velmora, CreateFilterInstance, nullptr, &sudVelmora},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
