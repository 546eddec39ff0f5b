// The system device enumerator (CLSID_SystemDeviceEnum): the devices of a category as
// monikers. A device moniker binds to the device's filter (BindToObject) and to the bag
// of its properties (BindToStorage: "FriendlyName" and "CLSID", both VT_BSTR).
//
// The audio renderer category holds "Default Audio Device" (the default output) first,
// then one entry per SDL output device, named as SDL names it; each binds to an audio
// renderer opened on its device (see audio_renderer.h), which plays silently where the
// device cannot be opened. The category is read when its enumerator is made: devices
// plugged in later appear in the next enumerator. Other categories are empty here.
#pragma once

#include "platform/com/moniker.h"
#include "platform/com/unknown.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr CLSID CLSID_SystemDeviceEnum{
    0x62BE5D10, 0x60EB, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr IID IID_ICreateDevEnum{
    0x29840822, 0x5B84, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_AudioRendererCategory{
    0xE0F158E1, 0xCB04, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};

// CreateClassEnumerator flags (accepted; every device here is of the class manager).
inline constexpr DWORD CDEF_DEVMON_CMGR_DEVICE = 0x2;

struct ICreateDevEnum : IUnknown {
    // The enumerator of the category's devices in *ppEnum (AddRef'd), S_OK; S_FALSE with
    // *ppEnum null when the category is empty or unknown.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum,
                                          DWORD flags) = 0;

protected:
    ~ICreateDevEnum() = default;
};

namespace media {

// One entry of the audio renderer category.
struct AudioCategoryDevice {
    std::wstring friendlyName;
    std::string outputDevice; // the SDL output device its renderer opens; empty: the default
    // For tests of a caller's failure paths: the moniker then refuses BindToStorage or
    // BindToObject (E_FAIL). The system's own entries always bind.
    bool bindsToStorage = true;
    bool bindsToObject = true;
};

// The audio renderer category as an enumerator made now lists it.
std::vector<AudioCategoryDevice> AudioRendererCategory();

// Tests: the category lists exactly `devices` from now on (in that order); nullopt gives
// back the system's list.
void SetAudioRendererCategoryForTesting(std::optional<std::vector<AudioCategoryDevice>> devices);

// Registers CLSID_SystemDeviceEnum as a built-in class.
void RegisterDeviceEnumerator();

} // namespace media
