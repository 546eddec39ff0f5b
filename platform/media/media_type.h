// Media types: what flows over a pin connection (major type, subtype, format block).
#pragma once

#include "platform/com/unknown.h"

#include <cstdint>

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk; // unused; released with the type
    ULONG cbFormat;
    BYTE* pbFormat; // cbFormat bytes from CoTaskMemAlloc, or null
};

// Frees the format block (and pUnk) of a type and leaves it empty; the structure stays.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a type made by CreateMediaType, with its format block. Null is allowed.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// A heap copy (CoTaskMemAlloc) of `source`; null when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// Deep copy into an empty `target`; E_OUTOFMEMORY leaves `target` empty.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);

// An AM_MEDIA_TYPE that owns its format block. GUID_NULL fields act as wildcards in
// MatchesPartial.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    ~CMediaType();

    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    // Deep copy; E_OUTOFMEMORY (and an empty type) when memory runs out.
    HRESULT Set(const AM_MEDIA_TYPE& other);
    bool IsValid() const; // a major type is set

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
    void SetSampleSize(ULONG size);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block with a copy of `length` bytes.
    bool SetFormat(const BYTE* format, ULONG length);
    // A zeroed block of `length` bytes (the old one's leading bytes kept); null on failure.
    BYTE* AllocFormatBuffer(ULONG length);
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();
    void InitMediaType();

    // True when every non-null GUID of `partial` equals this type's, and a format block
    // given by `partial` equals this one byte for byte.
    bool MatchesPartial(const CMediaType* partial) const;
    bool IsPartiallySpecified() const;

    // The format block read as `T` when it is at least that large, else null.
    template <typename T> T* FormatAs() const {
        return pbFormat && cbFormat >= sizeof(T) ? reinterpret_cast<T*>(pbFormat) : nullptr;
    }
};
