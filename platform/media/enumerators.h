// Enumerators of a filter's pins and of a pin's preferred media types: one template over
// what each enumerates. Both notice when the filter's pins or the pin's types change
// after they were made (VFW_E_ENUM_OUT_OF_SYNC; Reset starts again from the new set).
// Skip moves only when every item skipped is there.
#pragma once

#include "platform/media/com_object.h"
#include "platform/media/interfaces.h"

#include <new>

class CBaseFilter;
class CBasePin;

namespace media {

enum class Fetched { Item, Gap, End };

// What CEnum enumerates: its owner, the interface it answers, the item handed out, and
// how an item is fetched (a reference or a copy for the caller), found and versioned.
struct PinItems {
    using Owner = CBaseFilter;
    using Interface = IEnumPins;
    using Item = IPin*;
    static constexpr const IID& kIid = IID_IEnumPins;
    static constexpr const wchar_t* kName = L"CEnumPins";
    static Fetched Fetch(CBaseFilter* filter, int position, IPin** pin); // a null pin: a gap
    static bool Exists(CBaseFilter* filter, int position);
    static LONG Version(CBaseFilter* filter);
};

struct MediaTypeItems {
    using Owner = CBasePin;
    using Interface = IEnumMediaTypes;
    using Item = AM_MEDIA_TYPE*;
    static constexpr const IID& kIid = IID_IEnumMediaTypes;
    static constexpr const wchar_t* kName = L"CEnumMediaTypes";
    // Anything but S_OK from GetMediaType ends the list (a pin that has nothing to offer
    // yet answers an error).
    static Fetched Fetch(CBasePin* pin, int position, AM_MEDIA_TYPE** type);
    static bool Exists(CBasePin* pin, int position);
    static LONG Version(CBasePin* pin);
};

template <typename Items> class CEnum final : public CUnknown, public Items::Interface {
public:
    using Owner = typename Items::Owner;
    using Item = typename Items::Item;

    explicit CEnum(Owner* owner) : CUnknown(Items::kName, nullptr), owner_(owner) {
        owner_->AddRef();
        version_ = Items::Version(owner_);
    }
    ~CEnum() override { owner_->Release(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == Items::kIid)
            return GetInterface(static_cast<typename Items::Interface*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT Next(ULONG count, Item* items, ULONG* fetched) override {
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        if (fetched)
            *fetched = 0;
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG got = 0;
        while (got < count) {
            const Fetched result = Items::Fetch(owner_, position_, &items[got]);
            if (result == Fetched::End)
                break;
            ++position_;
            if (result == Fetched::Item)
                ++got;
        }
        if (fetched)
            *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count) override {
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        int position = position_;
        for (; count > 0 && Items::Exists(owner_, position); --count)
            ++position;
        if (count > 0)
            return S_FALSE;
        position_ = position;
        return S_OK;
    }

    HRESULT Reset() override {
        position_ = 0;
        version_ = Items::Version(owner_);
        return S_OK;
    }

    HRESULT Clone(typename Items::Interface** ppEnum) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        auto* copy = new (std::nothrow) CEnum(owner_);
        if (!copy)
            return E_OUTOFMEMORY;
        copy->position_ = position_;
        copy->version_ = version_;
        return GetInterface(static_cast<typename Items::Interface*>(copy),
                            reinterpret_cast<void**>(ppEnum));
    }

private:
    bool OutOfSync() const { return Items::Version(owner_) != version_; }

    Owner* owner_; // AddRef'd
    int position_ = 0;
    LONG version_ = 0;
};

} // namespace media

using CEnumPins = media::CEnum<media::PinItems>;
using CEnumMediaTypes = media::CEnum<media::MediaTypeItems>;
