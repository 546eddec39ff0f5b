/*
 * Creates objects by class id, from factories registered in the process or from shared libraries
 * named in the registry. CoCreateInstance and CoGetClassObject both try the built-in list first,
 * then read the InprocServer32 path, load that module through FindOrLoad and ask its
 * DllGetClassObject. Loaded modules and built-in factories sit in one Runtime behind a recursive
 * mutex. Modules leave it through CoFreeUnusedLibraries, which also runs when a thread's last
 * CoUninitialize brings its count to zero.
 */
#include "platform/com/runtime.h"

#include "platform/com/module.h"
#include "platform/com/registry.h"
#include "platform/com/single_interface_object.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Object creation never looks at this count; it only picks CoInitialize's result and the moment
// CoUninitialize frees modules.
thread_local int t_initCount = 0;

// A loaded module with its entry points. Both pointers lead into the module's code and are valid
// only while `module` keeps it loaded.
struct Server {
    std::unique_ptr<com::Module> module;
    com::DllGetClassObjectProc getClassObject = nullptr;
    com::DllCanUnloadNowProc canUnloadNow = nullptr;
};

struct Builtin {
    CLSID clsid;
    com::BuiltinFactory factory;
};

// One per process, never destroyed: modules may still be loaded when the program exits,
// and their code must not be called after their own static objects are gone.
struct Runtime {
    // Recursive: a module may create objects from inside its DllMain or DllGetClassObject.
    std::recursive_mutex mutex;
    // Held by pointer so that a Server* from FindOrLoad stays good when a nested creation loads
    // another module and the vector grows.
    std::vector<std::unique_ptr<Server>> servers;
    std::vector<Builtin> builtins;
};

Runtime& TheRuntime() {
    static Runtime* runtime = new Runtime;
    return *runtime;
}

void Complain(const std::string& message) {
    std::fprintf(stderr, "quenlo com: %s\n", message.c_str());
}

// Either in-process bit is enough: CLSCTX_ALL (0x17) passes, 0x4 alone does not.
bool InProcess(DWORD context) {
    return (context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) != 0;
}

// Returns a copy, so callers run the factory after this lock is released, and a registration
// replaced meanwhile cannot pull it from under them. An empty function means the class is not
// built in.
com::BuiltinFactory FindBuiltin(REFCLSID clsid) {
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    for (const auto& builtin : rt.builtins)
        if (builtin.clsid == clsid)
            return builtin.factory;
    return {};
}

// The class object of a built-in class.
class BuiltinClassFactory final
    : public com::SingleInterfaceObject<IClassFactory, IID_IClassFactory> {
public:
    explicit BuiltinClassFactory(com::BuiltinFactory factory) : factory_(std::move(factory)) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        return factory_(outer, riid, ppv);
    }
    // Nothing to count: a built-in class has no module here that could be unloaded.
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    ~BuiltinClassFactory() = default;

    com::BuiltinFactory factory_;
};

// The loaded server for `path`, loading it on first use. Call with the runtime's lock held.
Server* FindOrLoad(Runtime& rt, const std::string& path, HRESULT& hr) {
    for (auto& server : rt.servers)
        if (server->module->Path() == path)
            return server.get();
    // The same file by another name is the same module.
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        // RTLD_NOLOAD finds only a library that is already loaded, but still adds a reference to
        // it. That is given back at once, and the handle serves just for comparison. If no server
        // has it, something else loaded the library, and it goes through Module::Load like a new
        // one.
        dlclose(handle);
        for (auto& server : rt.servers)
            if (server->module->Handle() == handle)
                return server.get();
    }
    std::string error;
    auto module = com::Module::Load(path, &hr, &error);
    if (!module) {
        Complain(error);
        return nullptr;
    }
    auto server = std::make_unique<Server>();
    // canUnloadNow may stay null, which keeps the module loaded; getClassObject is required.
    server->getClassObject = module->Entry<com::DllGetClassObjectProc>("DllGetClassObject");
    server->canUnloadNow = module->Entry<com::DllCanUnloadNowProc>("DllCanUnloadNow");
    if (server->getClassObject == nullptr) {
        Complain(path + " exports no DllGetClassObject");
        hr = CO_E_ERRORINDLL;
        return nullptr; // `module` unloads it again
    }
    server->module = std::move(module);
    rt.servers.push_back(std::move(server));
    return rt.servers.back().get();
}

} // namespace

HRESULT CoInitialize(void*) {
    return ++t_initCount == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    // A surplus call is ignored; a negative count would make the next CoInitialize answer S_FALSE
    // instead of S_OK.
    if (t_initCount == 0)
        return;
    if (--t_initCount == 0)
        CoFreeUnusedLibraries();
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (!InProcess(context))
        return REGDB_E_CLASSNOTREG;

    if (auto factory = FindBuiltin(clsid)) {
        auto* classObject = new (std::nothrow) BuiltinClassFactory(std::move(factory));
        if (classObject == nullptr)
            return E_OUTOFMEMORY;
        // QueryInterface takes the caller's reference and Release drops the one from creation, so
        // a refused riid also destroys the class object.
        const HRESULT hr = classObject->QueryInterface(riid, ppv);
        classObject->Release();
        return hr;
    }

    const std::string key = "CLSID\\" + com::GuidToString(clsid) + "\\InprocServer32";
    const auto path = com::registry::GetValue(key);
    // No value means the class is unknown; a value that is present but empty means it is
    // registered without a module.
    if (!path)
        return REGDB_E_CLASSNOTREG;
    if (path->empty())
        return CO_E_DLLNOTFOUND;

    Runtime& rt = TheRuntime();
    // Held across the module's DllGetClassObject as well, so another thread cannot unload the
    // module during the call. Being recursive, it still lets the module create objects from
    // inside.
    std::lock_guard lock(rt.mutex);
    HRESULT hr = S_OK;
    Server* server = FindOrLoad(rt, *path, hr);
    if (server == nullptr)
        return hr;
    hr = server->getClassObject(clsid, riid, ppv);
    // The module may have written something before failing; callers get null with every failure.
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (!InProcess(context))
        return REGDB_E_CLASSNOTREG;
    // Calls the factory directly, without building a class object for a single use.
    if (auto factory = FindBuiltin(clsid)) {
        const HRESULT hr = factory(outer, riid, ppv);
        if (FAILED(hr))
            *ppv = nullptr;
        return hr;
    }

    // The class object is needed for one call only and is released whether or not CreateInstance
    // succeeds.
    IClassFactory* classObject = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&classObject));
    if (FAILED(hr))
        return hr;
    hr = classObject->CreateInstance(outer, riid, ppv);
    classObject->Release();
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

void CoFreeUnusedLibraries() {
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    std::vector<std::unique_ptr<Server>> unused;
    for (auto it = rt.servers.begin(); it != rt.servers.end();) {
        // Any answer but S_OK keeps the module. The erase already yields the next element, so only
        // the other branch advances.
        if ((*it)->canUnloadNow != nullptr && (*it)->canUnloadNow() == S_OK) {
            unused.push_back(std::move(*it));
            it = rt.servers.erase(it);
        } else {
            ++it;
        }
    }
    // Out of the table before their DllMain hears of it, in case it calls back in here.
    unused.clear();
}

namespace com {

void RegisterBuiltinClass(REFCLSID clsid, BuiltinFactory factory) {
    // An empty factory would look like "not built in" to FindBuiltin, so registering one removes
    // the class.
    if (!factory) {
        UnregisterBuiltinClass(clsid);
        return;
    }
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    // Replacing in place keeps one entry per class, which FindBuiltin relies on when it stops at
    // the first match.
    for (auto& builtin : rt.builtins) {
        if (builtin.clsid == clsid) {
            builtin.factory = std::move(factory);
            return;
        }
    }
    rt.builtins.push_back({clsid, std::move(factory)});
}

void UnregisterBuiltinClass(REFCLSID clsid) {
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    // Does nothing for a class that is not registered. Class objects already handed out keep their
    // own copy of the factory and go on working.
    std::erase_if(rt.builtins, [&](const Builtin& builtin) { return builtin.clsid == clsid; });
}

} // namespace com
