// The class served by the test module, shared by the module and the tests.
#pragma once

#include "platform/com/unknown.h"

// {5D1B9A4E-7C2F-4E8B-9A31-0F6C2D8E4B17}
inline constexpr CLSID CLSID_TestCounter{
    0x5D1B9A4E, 0x7C2F, 0x4E8B, {0x9A, 0x31, 0x0F, 0x6C, 0x2D, 0x8E, 0x4B, 0x17}};
// {A3E4F5D6-1B2C-4D3E-8F90-123456789ABC}: registered to the module in some tests, never
// served by it.
inline constexpr CLSID CLSID_NotServed{
    0xA3E4F5D6, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
// {0E7D3C21-6A5B-4F98-B2C4-D1E0F9A8B7C6}
inline constexpr IID IID_ICounter{
    0x0E7D3C21, 0x6A5B, 0x4F98, {0xB2, 0xC4, 0xD1, 0xE0, 0xF9, 0xA8, 0xB7, 0xC6}};

struct ICounter : IUnknown {
    // The count after this call; every object starts at 0.
    virtual ULONG Increment() = 0;
    // CoCreateInstance called from the module's own code.
    virtual HRESULT CreateFromModule(REFCLSID clsid, REFIID riid, void** ppv) = 0;

protected:
    ~ICounter() = default;
};

// The modules append their events (attach, detach, register, unregister), one a line, to
// the file named by this variable.
inline constexpr const char* kModuleLogVariable = "COM_TEST_MODULE_LOG";
// When set to 1, the bare module's DllMain refuses the process attach.
inline constexpr const char* kRefuseAttachVariable = "COM_TEST_REFUSE_ATTACH";
