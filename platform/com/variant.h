// Self-describing values of the automation runtime, as property bags hand them out: a
// VARIANT tagged with its type, and BSTR strings (length-prefixed, allocated by the
// runtime, freed with SysFreeString or VariantClear).
#pragma once

#include "platform/com/hresult.h"

using UINT = unsigned int;
using OLECHAR = wchar_t;
using BSTR = OLECHAR*;
using VARTYPE = uint16_t;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_BSTR = 8,
};

inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BSTR bstrVal;
        LONGLONG llVal;
    };
};

// A copy of the zero-terminated `text` (null: null); null when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// `length` characters of `text` (null: left uninitialised), then a terminating zero.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Frees a BSTR from SysAllocString*; null is allowed.
void SysFreeString(BSTR text);
// Characters in the string, the terminating zero not counted (embedded zeros counted);
// 0 for null.
UINT SysStringLen(BSTR text);

// Marks the variant empty (VT_EMPTY) without freeing anything.
void VariantInit(VARIANT* value);
// Frees what the variant owns (a BSTR) and makes it empty. DISP_E_BADVARTYPE for a type
// this runtime does not know (the variant is left as it was).
HRESULT VariantClear(VARIANT* value);
