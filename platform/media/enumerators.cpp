#include "media/enumerators.h"

#include "media/base_filter.h"
#include "media/base_pin.h"

#include <new>

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* copyFrom)
    : CUnknown(L"CEnumPins", nullptr), filter_(filter) {
    filter_->AddRef();
    if (copyFrom) {
        position_ = copyFrom->position_;
        pinCount_ = copyFrom->pinCount_;
        version_ = copyFrom->version_;
    } else {
        pinCount_ = filter_->GetPinCount();
        version_ = filter_->GetPinVersion();
    }
}

CEnumPins::~CEnumPins() {
    filter_->Release();
}

HRESULT CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IEnumPins)
        return GetInterface(static_cast<IEnumPins*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumPins::OutOfSync() const {
    return filter_->GetPinVersion() != version_;
}

HRESULT CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (!pins || (count > 1 && !fetched))
        return E_POINTER;
    if (fetched)
        *fetched = 0;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    while (got < count && position_ < pinCount_) {
        CBasePin* pin = filter_->GetPin(position_++);
        if (!pin)
            continue;
        pins[got] = pin;
        pin->AddRef();
        ++got;
    }
    if (fetched)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG count) {
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    if (count > static_cast<ULONG>(pinCount_ - position_))
        return S_FALSE;
    position_ += static_cast<int>(count);
    return S_OK;
}

HRESULT CEnumPins::Reset() {
    position_ = 0;
    pinCount_ = filter_->GetPinCount();
    version_ = filter_->GetPinVersion();
    return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    if (OutOfSync()) {
        *ppEnum = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    auto* copy = new (std::nothrow) CEnumPins(filter_, this);
    if (!copy) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumPins*>(copy), reinterpret_cast<void**>(ppEnum));
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* copyFrom)
    : CUnknown(L"CEnumMediaTypes", nullptr), pin_(pin) {
    pin_->AddRef();
    if (copyFrom) {
        position_ = copyFrom->position_;
        version_ = copyFrom->version_;
    } else {
        version_ = pin_->GetMediaTypeVersion();
    }
}

CEnumMediaTypes::~CEnumMediaTypes() {
    pin_->Release();
}

HRESULT CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IEnumMediaTypes)
        return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumMediaTypes::OutOfSync() const {
    return pin_->GetMediaTypeVersion() != version_;
}

HRESULT CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (!types || (count > 1 && !fetched))
        return E_POINTER;
    if (fetched)
        *fetched = 0;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    while (got < count) {
        CMediaType type;
        // Anything but S_OK ends the list (a pin that has nothing to offer yet answers
        // an error).
        if (pin_->GetMediaType(position_, &type) != S_OK)
            break;
        ++position_;
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (!copy)
            break;
        types[got++] = copy;
    }
    if (fetched)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG count) {
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    while (count > 0) {
        CMediaType type;
        if (pin_->GetMediaType(position_, &type) != S_OK)
            return S_FALSE;
        ++position_;
        --count;
    }
    return S_OK;
}

HRESULT CEnumMediaTypes::Reset() {
    position_ = 0;
    version_ = pin_->GetMediaTypeVersion();
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    if (OutOfSync()) {
        *ppEnum = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    auto* copy = new (std::nothrow) CEnumMediaTypes(pin_, this);
    if (!copy) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumMediaTypes*>(copy), reinterpret_cast<void**>(ppEnum));
}
