// CPicConver: re-encodes a picture held in a memory file with the imaging library's
// encoder of a MIME type. One lives on the stack for one conversion.
#pragma once

#include "platform/imaging/gdiplus.h"
#include "platform/imaging/memory_file.h"

#include <string>

class CPicConver {
public:
    CPicConver() = default;
    virtual ~CPicConver();

    // Re-encodes the picture in `source` into `destination` with the encoder of
    // "image/" + format. False when memory or a stream cannot be had; with no such
    // encoder, or a picture it cannot encode, the answer is true and `destination`
    // stays empty.
    bool Convert(CMemFile* source, CMemFile* destination, const std::wstring& format);
    // The class id of the first encoder whose MIME type is exactly `mimeType`.
    bool FindEncoder(const WCHAR* mimeType, CLSID* clsid);

private:
    // Re-encodes the picture `sourceStream` holds into `destination`.
    bool Encode(IStream* sourceStream, CMemFile* destination, const std::wstring& format);
};
