// In-process server modules: the C entry points a module exports, the load and unload
// notifications it may receive, and loading one as the runtime and quenlo-regsvr do.
//
// A module is a shared library. Its entry points must have C linkage and default
// visibility, so that dlsym finds them even when the module is built with hidden
// visibility; declare them with COM_EXPORT:
//
//     COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
//     COM_EXPORT HRESULT DllCanUnloadNow();
//     COM_EXPORT HRESULT DllRegisterServer();
//     COM_EXPORT HRESULT DllUnregisterServer();
//     COM_EXPORT BOOL DllMain(void* module, DWORD reason, void* reserved);
//
// DllMain is optional. When present it is called with DLL_PROCESS_ATTACH right after the
// library is loaded (module = the dlopen handle, reserved = null) and with
// DLL_PROCESS_DETACH right before it is unloaded. Answering FALSE to the attach makes the
// load fail: the module then gets its detach and is unloaded again. Thread attach and
// detach notifications are never sent.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <memory>
#include <string>

#ifndef COM_EXPORT
#define COM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

// Thread notifications are never sent here, so there is nothing to turn off.
inline BOOL DisableThreadLibraryCalls(void* /*module*/) {
    return TRUE;
}

namespace com {

using DllMainProc = BOOL (*)(void* module, DWORD reason, void* reserved);
using DllGetClassObjectProc = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
using DllCanUnloadNowProc = HRESULT (*)();
using DllRegisterServerProc = HRESULT (*)();
using DllUnregisterServerProc = HRESULT (*)();

// Full path of the library (or program) holding the given code or data address, as a
// module needs for its InprocServer32 value; empty when the address belongs to none.
std::string ModulePath(const void* addressInModule);

// A loaded module: dlopen (RTLD_NOW | RTLD_LOCAL) and DllMain's attach on Load; DllMain's
// detach and dlclose on destruction.
class Module {
public:
    // Null on failure, with `error` saying why and `hr` set to CO_E_DLLNOTFOUND (no such
    // file) or CO_E_ERRORINDLL (the file is not a loadable library, or its DllMain
    // refused the attach). Either out-pointer may be null.
    static std::unique_ptr<Module> Load(const std::string& path, HRESULT* hr = nullptr,
                                        std::string* error = nullptr);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The exported symbol, or null.
    void* Symbol(const char* name) const;
    template <typename Proc> Proc Entry(const char* name) const {
        return reinterpret_cast<Proc>(Symbol(name));
    }

    void* Handle() const { return handle_; }
    const std::string& Path() const { return path_; }

private:
    Module(void* handle, std::string path);

    void* handle_;
    std::string path_;
};

} // namespace com
