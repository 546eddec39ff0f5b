// A bag of named properties an object keeps about itself (a device's friendly name, its
// class id), read as VARIANTs.
#pragma once

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

using LPCOLESTR = const wchar_t*;

inline constexpr IID IID_IPropertyBag{
    0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IErrorLog{
    0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

// Where a bag may report errors of a read; bags here report none (pass null).
struct IErrorLog;

struct IPropertyBag : IUnknown {
    // The property into `value`. On entry value->vt is the wanted type (VT_EMPTY: the
    // stored one); the caller frees the result with VariantClear. E_INVALIDARG when the
    // bag has no such property, DISP_E_TYPEMISMATCH when it cannot be given as that type.
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};
