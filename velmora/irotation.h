// The rotation filter as its clients see it: its class id and the IRotation interface
// that reads and sets the orientation (a RotationMode value).
#pragma once

#include "platform/com/unknown.h"
#include "velmora/rotation_mode.h"

#include <cstdint>

// The "Tarvik Rotate Filter", served by the Velmora module.
inline constexpr CLSID CLSID_Velmora{
    0x731C6E75, 0x2B13, 0x4C5F, {0x9F, 0xDC, 0xAE, 0x91, 0xC0, 0x59, 0x41, 0x9E}};

inline constexpr IID IID_IRotation{
    0xE796A888, 0x3E9E, 0x4340, {0x99, 0x00, 0xEF, 0x89, 0xE9, 0x4A, 0x08, 0xF1}};

// Both methods answer E_FAIL and change nothing while the filter's output pin is
// connected: disconnect the output, set the mode, connect it again. The value is stored
// as given; only RotationMode values turn the picture.
struct IRotation : IUnknown {
    virtual HRESULT SetRotation(int32_t* mode) = 0;
    virtual HRESULT GetRotation(int32_t* mode) = 0;

protected:
    ~IRotation() = default;
};
