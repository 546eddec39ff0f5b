// The five entry points of a filter module, each forwarding to the base classes' work
// over the module's template table (media/module_entry.h). A filter module links this
// file's object library, so that its shared library defines and exports them itself.
#include "platform/com/module.h"
#include "platform/media/module_entry.h"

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
