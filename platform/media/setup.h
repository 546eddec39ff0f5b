// A filter's registration data for the filter mapper: merit, pins and their media types.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/media/wide_string.h"

using UINT = unsigned int;

// A higher merit is tried earlier when the graph looks for a filter. Filters at or below
// MERIT_DO_NOT_USE are not tried at all, which includes both compressor values.
inline constexpr DWORD MERIT_PREFERRED = 0x00800000;
inline constexpr DWORD MERIT_NORMAL = 0x00600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x00400000;
inline constexpr DWORD MERIT_DO_NOT_USE = 0x00200000;
inline constexpr DWORD MERIT_SW_COMPRESSOR = 0x00100000;
inline constexpr DWORD MERIT_HW_COMPRESSOR = 0x00100050;

struct REGPINTYPES {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

// The strings, GUIDs and type array are only pointed to, so they must outlive the use of this
// structure; lpMediaType holds nMediaTypes entries.
struct REGFILTERPINS {
    LPCWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    LPCWSTR strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

// Single bits that combine in dwFlags and take the place of the four BOOLs above: a renderer pin
// that may exist many times is 0x2 | 0x4 = 0x6.
inline constexpr DWORD REG_PINFLAG_B_ZERO = 0x1;
inline constexpr DWORD REG_PINFLAG_B_RENDERER = 0x2;
inline constexpr DWORD REG_PINFLAG_B_MANY = 0x4;
inline constexpr DWORD REG_PINFLAG_B_OUTPUT = 0x8;

struct REGFILTERPINS2 {
    DWORD dwFlags;
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
    UINT nMediums;
    const void* lpMedium;
    const CLSID* clsPinCategory;
};

// Version 1 uses cPins/rgPins, version 2 cPins2/rgPins2.
struct REGFILTER2 {
    DWORD dwVersion;
    DWORD dwMerit;
    ULONG cPins;
    const REGFILTERPINS* rgPins;
    ULONG cPins2;
    const REGFILTERPINS2* rgPins2;
};

using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;

struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    LPCWSTR strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};
