// The interface through which a filter that writes a file is told its name.
#pragma once

#include "platform/media/interfaces.h"

inline constexpr IID IID_IFileSinkFilter{
    0xA2104830, 0x7C70, 0x11CF, {0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6}};

struct IFileSinkFilter : IUnknown {
    // `type` may be null; writers here keep no type of their own.
    virtual HRESULT SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) = 0;
    // A copy the caller frees with CoTaskMemFree; E_FAIL before a name was set.
    virtual HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) = 0;

protected:
    ~IFileSinkFilter() = default;
};
