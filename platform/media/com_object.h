// Reference-counted objects of a module: the live-object count that decides whether the
// module may be unloaded, and IUnknown with aggregation (an owning outer object).
#pragma once

#include "platform/com/unknown.h"
#include "platform/media/wide_string.h"

#include <atomic>

// Every object counted here keeps its module loaded (DllCanUnloadNow).
class CBaseObject {
public:
    explicit CBaseObject(LPCWSTR name);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    // Objects of this module alive now.
    static LONG ObjectsActive();

private:
    LPCWSTR name_; // for debugging only; a literal that outlives the object
};

// The object's own IUnknown: under aggregation the outer object's methods answer
// QueryInterface/AddRef/Release, and these answer the outer object.
struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // `outer` is the aggregating object, or null for a standalone object.
    CUnknown(LPCWSTR name, IUnknown* outer, HRESULT* phr = nullptr);
    ~CUnknown() override;

    // The IUnknown every interface of the object delegates to: the outer object, or the
    // object's own non-delegating IUnknown.
    IUnknown* GetOwner() const { return owner_; }
    // The non-delegating IUnknown as a real IUnknown (what a class factory hands an
    // aggregating client).
    IUnknown* GetInner() { return &inner_; }

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override; // deletes the object at zero

protected:
    std::atomic<LONG> m_cRef{0};

private:
    struct Inner final : IUnknown {
        explicit Inner(CUnknown* self) : self(self) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            return self->NonDelegatingQueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return self->NonDelegatingAddRef(); }
        ULONG Release() override { return self->NonDelegatingRelease(); }
        CUnknown* self;
    };

    Inner inner_;
    IUnknown* owner_;
};

// AddRefs `unknown` and stores it in *ppv; E_POINTER for a null ppv.
HRESULT GetInterface(IUnknown* unknown, void** ppv);

// The work of a class object's CreateInstance: a null `ppv` gives E_POINTER and an outer
// object asking for anything but IUnknown E_NOINTERFACE (an aggregated object is reached
// only through its non-delegating IUnknown); then `create(&hr)` makes the object (null:
// out of memory, or the failure it set in hr) and it is handed out as `riid`.
template <typename Create>
HRESULT CreateComObject(IUnknown* outer, REFIID riid, void** ppv, Create&& create) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer && !(riid == IID_IUnknown))
        return E_NOINTERFACE;
    HRESULT hr = S_OK;
    CUnknown* made = create(&hr);
    if (!made)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    made->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = made->NonDelegatingQueryInterface(riid, ppv);
    made->NonDelegatingRelease(); // frees an object that was made but is not usable
    return hr;
}

// The three IUnknown methods of a class's interfaces, delegating to its owner.
#define DECLARE_IUNKNOWN                                                                           \
    HRESULT QueryInterface(REFIID riid, void** ppv) override {                                     \
        return GetOwner()->QueryInterface(riid, ppv);                                              \
    }                                                                                              \
    ULONG AddRef() override {                                                                      \
        return GetOwner()->AddRef();                                                               \
    }                                                                                              \
    ULONG Release() override {                                                                     \
        return GetOwner()->Release();                                                              \
    }
