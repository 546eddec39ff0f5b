/*
 * Lists the audio outputs as COM monikers and binds each to a new renderer or to a bag of its
 * properties. CreateClassEnumerator reads the category once into a shared, constant list, which
 * passes to the enumerator, its clones and the monikers it hands out, so a moniker keeps working
 * after its enumerator is gone. After that only an enumerator's position changes, under its own
 * mutex. RegisterDeviceEnumerator has to run before the class can be created through the registry
 * of built-in classes. A list set for tests, kept in a global under a second mutex, replaces the
 * real devices in enumerators made later.
 */
#include "platform/media/device_enumerator.h"

#include "platform/com/guid.h"
#include "platform/com/property_bag.h"
#include "platform/com/runtime.h"
#include "platform/com/single_interface_object.h"
#include "platform/media/audio_renderer.h"
#include "platform/media/com_ptr.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/interfaces.h"
#include "platform/media/wide_string.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>
#include <new>

namespace media {

namespace {

constexpr wchar_t kDefaultDeviceName[] = L"Default Audio Device";

std::mutex g_testCategoryMutex;
// nullopt means the real devices. An empty vector is something else: a category without devices,
// for which CreateClassEnumerator answers S_FALSE.
std::optional<std::vector<AudioCategoryDevice>> g_testCategory;

using Devices = std::shared_ptr<const std::vector<AudioCategoryDevice>>;

bool SameNameIgnoringCase(LPCOLESTR a, LPCOLESTR b) {
    for (; *a && *b; ++a, ++b) {
        if (std::towupper(static_cast<wint_t>(*a)) != std::towupper(static_cast<wint_t>(*b)))
            return false;
    }
    // One of the strings has ended here, so they are equal only if both have: "FriendlyNam"
    // against "FriendlyName" compares the terminator with 'e' and fails.
    return *a == *b;
}

// IUnknown of the enumerator's small objects: one interface each, no aggregation.
template <typename Interface, const IID& kIid>
using Object = com::SingleInterfaceObject<Interface, kIid>;

// The device's properties; read-only, since the devices are the audio system's.
class DevicePropertyBag final : public Object<IPropertyBag, IID_IPropertyBag> {
public:
    // Both texts are copied, so the bag does not need the moniker that made it. The CLSID is the
    // same for every device.
    explicit DevicePropertyBag(const AudioCategoryDevice& device)
        : friendlyName_(device.friendlyName),
          clsid_(Utf8ToWide(com::GuidToString(CLSID_DSoundRender))) {}

    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* /*errorLog*/) override {
        if (!name || !value)
            return E_POINTER;
        const std::wstring* text = nullptr;
        if (SameNameIgnoringCase(name, L"FriendlyName"))
            text = &friendlyName_;
        else if (SameNameIgnoringCase(name, L"CLSID"))
            text = &clsid_;
        else
            return E_INVALIDARG;
        // The type already in `value` is the caller's request: a string or no preference. Nothing
        // is converted to other types.
        if (value->vt != VT_EMPTY && value->vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        // The copy is made before `value` is touched, so running out of memory leaves the caller's
        // variant as it was.
        BSTR copy = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
        if (!copy)
            return E_OUTOFMEMORY;
        VariantInit(value);
        value->vt = VT_BSTR;
        value->bstrVal = copy;
        return S_OK;
    }
    HRESULT Write(LPCOLESTR /*name*/, VARIANT* /*value*/) override { return E_NOTIMPL; }

private:
    const std::wstring friendlyName_;
    const std::wstring clsid_;
};

class DeviceMoniker final : public Object<IMoniker, IID_IMoniker> {
public:
    DeviceMoniker(Devices devices, size_t index) : devices_(std::move(devices)), index_(index) {}

    HRESULT BindToObject(IBindCtx* /*context*/, IMoniker* /*left*/, REFIID riid,
                         void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!Device().bindsToObject)
            return E_FAIL;
        // Each bind creates a new renderer. The local pointer holds it only until return, so if
        // `riid` is not supported the filter goes away again.
        ComPtr<IBaseFilter> filter;
        const HRESULT hr = CreateAudioRenderer(Device().outputDevice, filter.put());
        if (FAILED(hr))
            return hr;
        return filter->QueryInterface(riid, ppv);
    }
    HRESULT BindToStorage(IBindCtx* /*context*/, IMoniker* /*left*/, REFIID riid,
                          void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!Device().bindsToStorage)
            return E_FAIL;
        auto* bag = new (std::nothrow) DevicePropertyBag(Device());
        if (!bag)
            return E_OUTOFMEMORY;
        const HRESULT hr = bag->QueryInterface(riid, ppv);
        // Gives up the creating reference. The caller's own came from QueryInterface; if that
        // failed, the bag is destroyed here.
        bag->Release();
        return hr;
    }
    HRESULT IsEqual(IMoniker* other) override {
        if (!other)
            return E_INVALIDARG;
        // Monikers are compared by display name, not by address, so those of two different
        // enumerators match when they name the same device.
        LPOLESTR name = nullptr;
        if (FAILED(other->GetDisplayName(nullptr, nullptr, &name)) || !name)
            return S_FALSE;
        const bool same = DisplayName() == name;
        std::free(name);
        return same ? S_OK : S_FALSE;
    }
    HRESULT Hash(DWORD* hash) override {
        if (!hash)
            return E_POINTER;
        // A polynomial hash that wraps at 32 bits: "@d" gives 64 * 31 + 100 = 2084. It uses the
        // same name as IsEqual, so equal monikers hash alike.
        DWORD h = 0;
        for (wchar_t c : DisplayName())
            h = h * 31 + static_cast<DWORD>(c);
        *hash = h;
        return S_OK;
    }
    HRESULT GetDisplayName(IBindCtx* /*context*/, IMoniker* /*left*/, LPOLESTR* name) override {
        if (!name)
            return E_POINTER;
        *name = DuplicateWide(DisplayName());
        return *name ? S_OK : E_OUTOFMEMORY;
    }

private:
    const AudioCategoryDevice& Device() const { return (*devices_)[index_]; }
    // "@device:cm:{category}\name", the form device monikers are known by.
    std::wstring DisplayName() const {
        return L"@device:cm:" + Utf8ToWide(com::GuidToString(CLSID_AudioRendererCategory)) + L"\\" +
               Device().friendlyName;
    }

    // The list is constant and Next only passes positions below its size, so index_ stays valid
    // for the moniker's whole life.
    const Devices devices_;
    const size_t index_;
};

class MonikerEnumerator final : public Object<IEnumMoniker, IID_IEnumMoniker> {
public:
    MonikerEnumerator(Devices devices, size_t position)
        : devices_(std::move(devices)), position_(position) {}

    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
        // Without `fetched` the caller could not tell how many monikers a short batch holds, so it
        // may be null only for a count of one.
        if (!monikers || (count != 1 && !fetched))
            return E_POINTER;
        ULONG done = 0;
        {
            std::lock_guard lock(mutex_);
            while (done < count && position_ < devices_->size()) {
                auto* moniker = new (std::nothrow) DeviceMoniker(devices_, position_);
                // Running out of memory ends the batch early: monikers already made are still
                // handed over, and position_ stays on the one that failed.
                if (!moniker)
                    break;
                monikers[done++] = moniker;
                ++position_;
            }
        }
        if (fetched)
            *fetched = done;
        // With three devices and position 2, asking for two yields one moniker and S_FALSE.
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        std::lock_guard lock(mutex_);
        // position_ never exceeds the size, so this cannot wrap. With three devices and position
        // 1, Skip(2) reaches the end with S_OK; Skip(3) also stops at the end, but with S_FALSE.
        const size_t left = devices_->size() - position_;
        if (count > left) {
            position_ = devices_->size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    HRESULT Reset() override {
        std::lock_guard lock(mutex_);
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumMoniker** clone) override {
        if (!clone)
            return E_POINTER;
        // Keeps Next from moving position_ while it is copied. The clone shares the list and then
        // advances on its own.
        std::lock_guard lock(mutex_);
        *clone = new (std::nothrow) MonikerEnumerator(devices_, position_);
        return *clone ? S_OK : E_OUTOFMEMORY;
    }

private:
    const Devices devices_;
    std::mutex mutex_;
    size_t position_;
};

class SystemDeviceEnumerator final : public Object<ICreateDevEnum, IID_ICreateDevEnum> {
public:
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum,
                                  DWORD /*flags*/) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        if (!(category == CLSID_AudioRendererCategory))
            return S_FALSE;
        // Later changes to the devices or to the test list do not reach this copy.
        auto devices =
            std::make_shared<const std::vector<AudioCategoryDevice>>(AudioRendererCategory());
        if (devices->empty())
            return S_FALSE;
        *ppEnum = new (std::nothrow) MonikerEnumerator(std::move(devices), 0);
        return *ppEnum ? S_OK : E_OUTOFMEMORY;
    }
};

HRESULT CreateSystemDeviceEnumerator(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* enumerator = new (std::nothrow) SystemDeviceEnumerator;
    if (!enumerator)
        return E_OUTOFMEMORY;
    const HRESULT hr = enumerator->QueryInterface(riid, ppv);
    enumerator->Release();
    return hr;
}

} // namespace

std::vector<AudioCategoryDevice> AudioRendererCategory() {
    {
        // The lock covers only the copy of the test list and is released before the audio system
        // is asked for its devices.
        std::lock_guard lock(g_testCategoryMutex);
        if (g_testCategory)
            return *g_testCategory;
    }
    std::vector<AudioCategoryDevice> devices;
    // The empty device name selects the default output. Since this entry is added unconditionally,
    // the real category is never empty, even on a machine without outputs.
    devices.push_back({kDefaultDeviceName, {}});
    for (const std::string& name : ListAudioOutputDevices())
        devices.push_back({Utf8ToWide(name), name});
    return devices;
}

void SetAudioRendererCategoryForTesting(std::optional<std::vector<AudioCategoryDevice>> devices) {
    std::lock_guard lock(g_testCategoryMutex);
    g_testCategory = std::move(devices);
}

void RegisterDeviceEnumerator() {
    com::RegisterBuiltinClass(CLSID_SystemDeviceEnum, CreateSystemDeviceEnumerator);
}

} // namespace media
