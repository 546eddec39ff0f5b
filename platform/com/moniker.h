// Monikers: objects that name other objects and can bind to them. The running object
// table keys its entries by a moniker's display name; a device moniker of the system
// device enumerator binds to the device's filter and to the bag of its properties.
#pragma once

#include "platform/com/unknown.h"

using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;

struct IBindCtx; // binding contexts are not served; pass null

inline constexpr IID IID_IMoniker{
    0x0000000F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IEnumMoniker{
    0x00000102, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IMoniker : IUnknown {
    // The named object as `riid` (AddRef'd). E_NOTIMPL for a moniker that only names.
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) = 0;
    // The named object's storage (for a device, its IPropertyBag), AddRef'd.
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) = 0;
    // S_OK when `other` names the same object, S_FALSE otherwise.
    virtual HRESULT IsEqual(IMoniker* other) = 0;
    virtual HRESULT Hash(DWORD* hash) = 0;
    // The name as text, in memory from the C heap (free it with CoTaskMemFree/free).
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;

protected:
    ~IMoniker() = default;
};

struct IEnumMoniker : IUnknown {
    // Up to `count` monikers (AddRef'd) into `monikers`; S_FALSE when fewer were left.
    // `fetched` may be null only when `count` is 1.
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** clone) = 0;

protected:
    ~IEnumMoniker() = default;
};
