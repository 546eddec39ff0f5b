/*
 * Keeps a process-wide list of objects under upper-cased names, and provides the monikers that
 * carry those names. CreateItemMoniker builds a name holder, and GetRunningObjectTable hands out
 * the single table. Register files an object under the moniker's folded display name and returns a
 * cookie; GetObject and IsRunning search by that name, while Revoke goes by the cookie. One mutex
 * guards the list and the cookie counter. It is not recursive, so calls into monikers, and the
 * final Release of an object, happen outside it.
 */
#include "platform/com/running_object_table.h"

#include "platform/com/single_interface_object.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Folds one character at a time, so the length never changes; towupper follows the C locale in
// force at the call.
std::wstring Folded(const std::wstring& text) {
    std::wstring folded = text;
    for (auto& c : folded)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return folded;
}

// The display name of any moniker, or empty when it will not say.
std::wstring DisplayNameOf(IMoniker* moniker) {
    LPOLESTR name = nullptr;
    // The name arrives in a buffer that becomes ours, so it is copied and then given back with
    // free, which pairs with the malloc in ItemMoniker::GetDisplayName.
    if (!moniker || FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || !name)
        return {};
    std::wstring text(name);
    std::free(name);
    return text;
}

class ItemMoniker final : public com::SingleInterfaceObject<IMoniker, IID_IMoniker> {
public:
    explicit ItemMoniker(std::wstring displayName) : name_(std::move(displayName)) {}

    // An item names an entry of the running object table and binds to nothing itself:
    // the table's GetObject finds what is registered under it.
    HRESULT BindToObject(IBindCtx* /*context*/, IMoniker* /*left*/, REFIID /*riid*/,
                         void** ppv) override {
        if (ppv)
            *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT BindToStorage(IBindCtx* /*context*/, IMoniker* /*left*/, REFIID /*riid*/,
                          void** ppv) override {
        if (ppv)
            *ppv = nullptr;
        return E_NOTIMPL;
    }

    HRESULT GetDisplayName(IBindCtx* /*context*/, IMoniker* /*left*/, LPOLESTR* name) override {
        if (!name)
            return E_POINTER;
        // The extra character is the terminator: a name of 3 characters takes 4 * sizeof(wchar_t)
        // bytes.
        const size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
        *name = static_cast<LPOLESTR>(std::malloc(bytes));
        if (!*name)
            return E_OUTOFMEMORY;
        std::memcpy(*name, name_.c_str(), bytes);
        return S_OK;
    }
    HRESULT IsEqual(IMoniker* other) override {
        if (!other)
            return E_INVALIDARG;
        // Asks the other moniker for its display name rather than casting it, so any IMoniker
        // implementation can be compared.
        return Folded(DisplayNameOf(other)) == Folded(name_) ? S_OK : S_FALSE;
    }
    // Hashes the folded name so that monikers IsEqual calls equal also hash alike. "ab" and "AB"
    // both give 65 * 31 + 66 = 2081; longer names wrap modulo 2^32.
    HRESULT Hash(DWORD* hash) override {
        if (!hash)
            return E_POINTER;
        DWORD h = 0;
        for (wchar_t c : Folded(name_))
            h = h * 31 + static_cast<DWORD>(c);
        *hash = h;
        return S_OK;
    }

private:
    std::wstring name_;
};

// One registration. `object` carries a counted reference only when `strong` is set; otherwise it
// is a bare pointer that the registrant must revoke in time.
struct Entry {
    DWORD cookie;
    std::wstring key; // folded display name
    IUnknown* object;
    bool strong;
};

// One per process and never destroyed: objects still registered at exit are left alone
// rather than released while the program's other static objects go away.
class Table final : public IRunningObjectTable {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IRunningObjectTable) {
            *ppv = static_cast<IRunningObjectTable*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts, since the table is never destroyed and has no lifetime to track.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) override {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!object || !name)
            return E_INVALIDARG;
        if (flags & ~(ROTFLAGS_REGISTRATIONKEEPSALIVE | ROTFLAGS_ALLOWANYCLIENT))
            return E_INVALIDARG;
        // Read before the lock is taken: GetDisplayName may be another class's code, and a call
        // from it back into the table would deadlock.
        const std::wstring key = Folded(DisplayNameOf(name));
        const bool strong = (flags & ROTFLAGS_REGISTRATIONKEEPSALIVE) != 0;
        if (strong)
            object->AddRef();
        std::lock_guard lock(mutex_);
        bool already = false;
        for (const auto& e : entries_)
            already = already || e.key == key;
        // Zero means "no registration", so the counter skips it on wrapping: after 0xFFFFFFFF
        // comes 1.
        if (++lastCookie_ == 0)
            ++lastCookie_;
        entries_.push_back({lastCookie_, key, object, strong});
        *cookie = lastCookie_;
        return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
    }

    HRESULT Revoke(DWORD cookie) override {
        IUnknown* release = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.begin();
            while (it != entries_.end() && it->cookie != cookie)
                ++it;
            if (cookie == 0 || it == entries_.end())
                return E_INVALIDARG;
            // Only a strong entry owns a reference to give back; a weak one is simply forgotten.
            if (it->strong)
                release = it->object;
            entries_.erase(it);
        }
        // Outside the lock: the object's destructor may use the table.
        if (release)
            release->Release();
        return S_OK;
    }

    HRESULT IsRunning(IMoniker* name) override {
        if (!name)
            return E_INVALIDARG;
        const std::wstring key = Folded(DisplayNameOf(name));
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_)
            if (e.key == key)
                return S_OK;
        return S_FALSE;
    }

    HRESULT GetObject(IMoniker* name, IUnknown** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!name)
            return E_INVALIDARG;
        const std::wstring key = Folded(DisplayNameOf(name));
        std::lock_guard lock(mutex_);
        // Entries stay in registration order, so the oldest match answers. With cookies 1 and 2
        // under one name, GetObject returns the first object until cookie 1 is revoked, then the
        // second.
        for (const auto& e : entries_) {
            if (e.key == key) {
                // The caller's reference is taken under the lock, so a Revoke on another thread
                // cannot drop the table's own reference between the match and this call.
                e.object->AddRef();
                *object = e.object;
                return S_OK;
            }
        }
        return MK_E_UNAVAILABLE;
    }

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
    DWORD lastCookie_ = 0;
};

Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

} // namespace

HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table) {
    if (!table)
        return E_POINTER;
    *table = nullptr;
    if (reserved != 0)
        return E_INVALIDARG;
    *table = &TheTable();
    (*table)->AddRef();
    return S_OK;
}

HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker) {
    if (!moniker)
        return E_POINTER;
    *moniker = nullptr;
    if (!item)
        return E_INVALIDARG;
    // A null delimiter counts as empty; "!" with "Graph 1" gives "!Graph 1".
    std::wstring name = delimiter ? delimiter : L"";
    name += item;
    *moniker = new (std::nothrow) ItemMoniker(std::move(name));
    return *moniker ? S_OK : E_OUTOFMEMORY;
}
