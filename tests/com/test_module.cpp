// The test server: one class (a counter), the five entry points, and its own registration.
#include "module_log.h"
#include "test_counter.h"

#include "platform/com/module.h"
#include "platform/com/registry.h"
#include "platform/com/runtime.h"

#include <atomic>
#include <new>
#include <string>

namespace {

// Counts live counters and factories alike. Together with g_locks it decides whether the module
// may be unloaded.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

const std::string kClassKey = "CLSID\\" + com::GuidToString(CLSID_TestCounter);

// Implements IUnknown for a class with one interface of its own, and keeps g_objects in step with
// the object's lifetime.
template <typename Interface> class Object : public Interface {
public:
    explicit Object(REFIID own) : own_(own) { ++g_objects; }
    // Virtual, so that the delete in Release also runs the derived class's destructor.
    virtual ~Object() { --g_objects; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == own_) {
            *ppv = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    IID own_;
    // Starts at one: the creator's reference, which it must release after handing the object on.
    std::atomic<ULONG> refs_{1};
};

class Counter final : public Object<ICounter> {
public:
    Counter() : Object(IID_ICounter) {}
    ULONG Increment() override { return ++count_; }
    HRESULT CreateFromModule(REFCLSID clsid, REFIID riid, void** ppv) override {
        // The call is made from the module's code, which lets a test check that module and program
        // share one runtime.
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
    }

private:
    ULONG count_ = 0;
};

class Factory final : public Object<IClassFactory> {
public:
    Factory() : Object(IID_IClassFactory) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        auto* counter = new (std::nothrow) Counter;
        if (counter == nullptr)
            return E_OUTOFMEMORY;
        // On success the count goes from one to two and back to one, owned by the caller. On
        // failure the release drops it to zero and deletes the counter.
        const HRESULT hr = counter->QueryInterface(riid, ppv);
        counter->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        // Kept per module, so a lock outlives the factory that took it and any other factory can
        // undo it.
        g_locks += lock ? 1 : -1;
        return S_OK;
    }
};

} // namespace

COM_EXPORT BOOL DllMain(void*, DWORD reason, void*) {
    LogModuleEvent(ReasonName(reason));
    return TRUE;
}

COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // Other classes are refused even if the registry names this module for them.
    if (!(clsid == CLSID_TestCounter))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) Factory;
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

COM_EXPORT HRESULT DllCanUnloadNow() {
    // A factory still held by a caller blocks unloading just as a counter does.
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

COM_EXPORT HRESULT DllRegisterServer() {
    LogModuleEvent("register");
    // Its address lies inside this module, which lets ModulePath find the file of the module and
    // not that of the program that loaded it.
    static const char marker = 0;
    const std::string path = com::ModulePath(&marker);
    const std::string server = kClassKey + "\\InprocServer32";
    // The chain stops at the first failure, and one error code stands for all of them.
    if (path.empty() || !com::registry::SetValue(kClassKey, "", "Test Counter") ||
        !com::registry::SetValue(server, "", path) ||
        !com::registry::SetValue(server, "ThreadingModel", "Both"))
        return SELFREG_E_CLASS;
    return S_OK;
}

COM_EXPORT HRESULT DllUnregisterServer() {
    LogModuleEvent("unregister");
    // An absent key counts as removed.
    if (!com::registry::DeleteKey(kClassKey) && com::registry::KeyExists(kClassKey))
        return SELFREG_E_CLASS;
    return S_OK;
}
