// The component runtime: object creation by class id, in-process servers loaded from
// the registry file, and the platform's own built-in classes.
#pragma once

#include "platform/com/unknown.h"

#include <functional>

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_INPROC = 0x3;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// Counted per thread: the first call on a thread gives S_OK, later ones S_FALSE; each call
// wants its CoUninitialize. The thread's last CoUninitialize frees the modules that can
// be unloaded (CoFreeUnusedLibraries). Objects can be created on any thread, initialised
// or not: there are no apartments here.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Built-in classes first; then the registry: HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32
// (default value) names the module, which is loaded once (com::Module) and asked through
// its DllGetClassObject. Errors: REGDB_E_CLASSNOTREG (no such class, or a context without
// CLSCTX_INPROC_SERVER), CO_E_DLLNOTFOUND (the module file is missing), CO_E_ERRORINDLL
// (it does not load or exports no DllGetClassObject), or what the module answers
// (CLASS_E_CLASSNOTAVAILABLE for a class it does not serve).
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

// Unloads every loaded module whose DllCanUnloadNow answers S_OK (DllMain's detach, then
// dlclose); a module without DllCanUnloadNow stays loaded.
void CoFreeUnusedLibraries();

namespace com {

// A class served by the platform itself (filter graph manager, device enumerator, ...):
// CoCreateInstance finds it before looking at the registry.
using BuiltinFactory = std::function<HRESULT(IUnknown* outer, REFIID riid, void** ppv)>;
// A later registration of the same class replaces the earlier one. Register from the
// program's side: a factory whose code lives in a module would outlive its unloading.
void RegisterBuiltinClass(REFCLSID clsid, BuiltinFactory factory);
void UnregisterBuiltinClass(REFCLSID clsid);

} // namespace com
