/*
 * Keeps automation strings and tagged values on the C heap. A string pointer given to callers
 * points at the characters, with the length header just in front, so measuring and freeing step
 * back from the pointer to reach the block. VariantClear builds on this: it frees an owned string,
 * then resets the value through VariantInit.
 */
#include "platform/com/variant.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {

// The length in bytes sits in the four bytes before the characters, as the string
// functions of the platform keep it; the block is also zero-terminated.
struct BstrHeader {
    uint32_t bytes;
};

BstrHeader* HeaderOf(BSTR text) {
    return reinterpret_cast<BstrHeader*>(reinterpret_cast<char*>(text) - sizeof(BstrHeader));
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // Leaves room for the header and the terminator, so neither the 32-bit byte count nor the
    // allocation size overflows. With four-byte characters, "abc" stores 12 and allocates 4 + 12 +
    // 4 = 20 bytes.
    constexpr size_t kMaxLength =
        (std::numeric_limits<uint32_t>::max() - sizeof(BstrHeader)) / sizeof(OLECHAR) - 1;
    if (length > kMaxLength)
        return nullptr;
    const size_t bytes = size_t{length} * sizeof(OLECHAR);
    // Characters start after the header; keep them aligned for OLECHAR.
    static_assert(sizeof(BstrHeader) % alignof(OLECHAR) == 0);
    auto* block = static_cast<char*>(std::malloc(sizeof(BstrHeader) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    reinterpret_cast<BstrHeader*>(block)->bytes = static_cast<uint32_t>(bytes);
    auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(BstrHeader));
    if (text)
        std::memcpy(chars, text, bytes);
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(HeaderOf(text));
}

UINT SysStringLen(BSTR text) {
    return text ? HeaderOf(text)->bytes / sizeof(OLECHAR) : 0;
}

void VariantInit(VARIANT* value) {
    if (!value)
        return;
    value->vt = VT_EMPTY;
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    value->llVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
    if (!value)
        return E_INVALIDARG;
    switch (value->vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
        break;
    case VT_BSTR:
        SysFreeString(value->bstrVal);
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    // Overwrites the freed pointer, so a second clear of the same variant finds nothing to free.
    VariantInit(value);
    return S_OK;
}
