// The IUnknown part of an object that offers one interface: reference counted from 1,
// deleted at the last Release, answering IUnknown and that interface.
#pragma once

#include "platform/com/unknown.h"

#include <atomic>

namespace com {

template <typename Interface, const IID& kIid> class SingleInterfaceObject : public Interface {
public:
    virtual ~SingleInterfaceObject() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == kIid) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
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
    std::atomic<ULONG> refs_{1};
};

} // namespace com
