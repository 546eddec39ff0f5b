// Result values of component-runtime and media-graph calls.
#pragma once

#include <cstdint>
#include <string>

using HRESULT = int32_t;
using ULONG = uint32_t;
using BOOL = int;
using LONG = int32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using LONGLONG = int64_t;
using REFERENCE_TIME = int64_t;

#ifndef TRUE
// FALSE is defined along with TRUE, so a header that defined TRUE earlier has to have supplied
// both.
#define TRUE 1
#define FALSE 0
#endif

// Tests the sign, so S_FALSE (1) counts as success too; compare with S_OK where the two must be
// told apart.
inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// Failure codes have the top bit set. They are written unsigned and cast because 0x80004001 is
// beyond the range of int32_t; as an HRESULT it is -2147467263, and that minus sign is what FAILED
// looks for.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// In 0x8007xxxx codes the low 16 bits are a Win32 error number: 0x0E is 14 here, 0x57 is 87 in the
// next one.
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

namespace com {

// "0x80040154 (REGDB_E_CLASSNOTREG)"; the bare hex number for a value without a name here.
std::string HResultText(HRESULT hr);

} // namespace com
