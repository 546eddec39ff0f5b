/*
 * Connects a filter module's exported entry points to the shared COM code by passing along the
 * module's own g_Templates table and its count, g_cTemplates. Loading and unloading the module run
 * the templates' initialisation routines.
 */
#include "platform/media/module_entry.h"

#include "platform/com/module.h"
#include "platform/media/registration.h"

namespace {
void* g_module = nullptr;
}

HRESULT DllGetClassObjectFromTemplates(REFCLSID clsid, REFIID riid, void** ppv) {
    return media::GetClassObject(g_Templates, g_cTemplates, clsid, riid, ppv);
}

HRESULT DllCanUnloadNowFromTemplates() {
    return media::CanUnloadNow();
}

HRESULT AMovieDllRegisterServer2(BOOL doRegister) {
    // Any address inside this module names it.
    const std::string path = com::ModulePath(static_cast<const void*>(g_Templates));
    return media::RegisterTemplates(g_Templates, g_cTemplates, path, doRegister);
}

BOOL DllEntryPoint(void* module, DWORD reason, void* /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Thread notifications can be switched off because the branches here act only on process
        // attach and detach.
        DisableThreadLibraryCalls(module);
        g_module = module;
        media::CallTemplateInitRoutines(g_Templates, g_cTemplates, TRUE);
    } else if (reason == DLL_PROCESS_DETACH) {
        media::CallTemplateInitRoutines(g_Templates, g_cTemplates, FALSE);
        g_module = nullptr;
    }
    return TRUE;
}
