// The component runtime: object creation by class id, in-process servers loaded from
// the registry file, and the platform's own built-in classes.
#pragma once

#include "unknown.h"

#include <functional>

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC = 0x3;
inline constexpr DWORD CLSCTX_ALL = 0x17;

HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Registry: HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (default value) names the
// module, which is loaded with dlopen and asked through DllGetClassObject.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

// Unloads every loaded module whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

namespace com {

// A class served by the platform itself (filter graph manager, device enumerator, ...):
// CoCreateInstance finds it before looking at the registry.
using BuiltinFactory = std::function<HRESULT(IUnknown* outer, REFIID riid, void** ppv)>;
void RegisterBuiltinClass(REFCLSID clsid, BuiltinFactory factory);

} // namespace com
