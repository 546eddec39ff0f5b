/*
 * Manages the two resources that hang off an AM_MEDIA_TYPE: the format block from CoTaskMemAlloc
 * and the reference in pUnk. The free functions work on raw structures, and CMediaType builds its
 * copying and destruction on them through Set and FreeMediaType. The rule kept throughout is that
 * cbFormat and pbFormat change together, an absent block being a null pointer with length zero.
 * Methods that give a type a new block of some length allocate it before releasing the old one, so
 * a failed allocation leaves the type as it was.
 */
#include "platform/media/media_type.h"

#include "platform/media/task_memory.h"

#include <cstring>
#include <new>

void FreeMediaType(AM_MEDIA_TYPE& type) {
    if (type.cbFormat != 0 || type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
        type.cbFormat = 0;
        type.pbFormat = nullptr;
    }
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (!type)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    *target = *source;
    // The structure assignment has just copied the source's pointer. It is cleared before the
    // allocation can fail, since otherwise both types would own and free the same block.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat)
            return E_OUTOFMEMORY;
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    // The assignment copied this pointer without counting it, so the copy takes a reference of its
    // own for FreeMediaType to release.
    if (target->pUnk)
        target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type)
        return nullptr;
    if (FAILED(CopyMediaType(type, source))) {
        // A failed copy holds no format block and has taken no reference, so the structure is all
        // there is to free.
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {
    InitMediaType();
}

CMediaType::CMediaType(const GUID* majorType) : CMediaType() {
    if (majorType)
        majortype = *majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : CMediaType() {
    Set(other);
}

CMediaType::CMediaType(const CMediaType& other) : CMediaType() {
    Set(other);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
    Set(other);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
    Set(other);
    return *this;
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& other) {
    // Self-assignment has to leave here, because the next step would free the very block that is
    // about to be copied.
    if (&other == this)
        return S_OK;
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &other);
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

bool CMediaType::operator==(const CMediaType& other) const {
    // The lengths are compared before the bytes, so memcmp stays inside both blocks. Sample size
    // and the two flags play no part in equality.
    return majortype == other.majortype && subtype == other.subtype &&
           formattype == other.formattype && cbFormat == other.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

bool CMediaType::IsValid() const {
    return !(majortype == GUID_NULL);
}

void CMediaType::SetSampleSize(ULONG size) {
    // Size zero means variable size. lSampleSize keeps its old value, but GetSampleSize reports 0
    // while the fixed-size flag is off.
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return true;
    }
    // The bytes are copied before the old block goes, so `format` may point into this type's own
    // block.
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return false;
    std::memcpy(block, format, length);
    ResetFormatBuffer();
    pbFormat = block;
    cbFormat = length;
    return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    if (length == 0)
        return nullptr;
    if (cbFormat == length)
        return pbFormat;
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return nullptr;
    std::memset(block, 0, length);
    ResetFormatBuffer();
    pbFormat = block;
    cbFormat = length;
    return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (length == 0)
        return nullptr;
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return nullptr;
    std::memset(block, 0, length);
    // The shorter length limits the copy: growing from 40 to 60 bytes keeps 40 and leaves 20
    // zeros, while shrinking from 60 to 40 keeps the first 40.
    if (pbFormat)
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
    ResetFormatBuffer();
    pbFormat = block;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType() {
    // The constructors come through here too, which works because the base is zero-initialised
    // first: both pointers must be either null or owned when this runs.
    ResetFormatBuffer();
    if (pUnk) {
        pUnk->Release();
        pUnk = nullptr;
    }
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const {
    if (!(partial->majortype == GUID_NULL) && !(partial->majortype == majortype))
        return false;
    if (!(partial->subtype == GUID_NULL) && !(partial->subtype == subtype))
        return false;
    // A GUID_NULL format type skips the block comparison as well. Once a format type is given, the
    // block must match exactly, so an empty block in `partial` matches only an empty one here.
    if (!(partial->formattype == GUID_NULL)) {
        if (!(partial->formattype == formattype))
            return false;
        if (partial->cbFormat != cbFormat)
            return false;
        if (cbFormat != 0 && std::memcmp(partial->pbFormat, pbFormat, cbFormat) != 0)
            return false;
    }
    return true;
}

bool CMediaType::IsPartiallySpecified() const {
    return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}
