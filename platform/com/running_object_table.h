// The running object table: objects a process announces under a name (a moniker), so
// that tools can find them while they run (graph inspection looks for "FilterGraph ..."
// items). In-process: one table per process, shared by every thread and module.
#pragma once

#include "platform/com/moniker.h"
#include "platform/com/unknown.h"

inline constexpr IID IID_IRunningObjectTable{
    0x00000010, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Register flags. A registration with KEEPSALIVE holds a reference to the object until
// it is revoked; one without holds none, and the object must be revoked before it goes.
inline constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;
inline constexpr DWORD ROTFLAGS_ALLOWANYCLIENT = 0x2; // accepted; every client is local

inline constexpr HRESULT MK_E_UNAVAILABLE = static_cast<HRESULT>(0x800401E3u);
inline constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = static_cast<HRESULT>(0x000401E7u);

struct IRunningObjectTable : IUnknown {
    // Cookie non-zero on success. MK_S_MONIKERALREADYREGISTERED (still registered, with a
    // cookie of its own) when the name was registered already.
    virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
    // E_INVALIDARG for a cookie that is not registered (or was revoked already).
    virtual HRESULT Revoke(DWORD cookie) = 0;
    // S_OK when an object is registered under the name, else S_FALSE.
    virtual HRESULT IsRunning(IMoniker* name) = 0;
    // The object (AddRef'd) first registered under the name, or MK_E_UNAVAILABLE.
    virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;

protected:
    ~IRunningObjectTable() = default;
};

// The process's table (AddRef'd); `reserved` must be 0.
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);

// An item moniker: `delimiter` followed by `item` is its display name ("!FilterGraph ...").
// Two item monikers are equal when their display names are, ignoring letter case.
HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker);
