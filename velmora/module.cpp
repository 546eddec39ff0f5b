// The Velmora module: one class, the Tarvik Rotate Filter, and the entry points through
// which the runtime creates it and quenlo-regsvr registers it.
#include "com/module.h"
#include "media/module_entry.h"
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

COM_EXPORT HRESULT DllRegisterServer() {
    return AMovieDllRegisterServer2(TRUE);
}

COM_EXPORT HRESULT DllUnregisterServer() {
    return AMovieDllRegisterServer2(FALSE);
}

COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return DllGetClassObjectFromTemplates(clsid, riid, ppv);
}

COM_EXPORT HRESULT DllCanUnloadNow() {
    return DllCanUnloadNowFromTemplates();
}

COM_EXPORT BOOL DllMain(void* module, DWORD reason, void* reserved) {
    return DllEntryPoint(module, reason, reserved);
}
