// The imaging library: the table of picture encoders (one for each MIME type the image
// writers offer), pictures loaded from a stream and saved to one with an encoder.
// The codecs need no set-up; GdiplusStartup and GdiplusShutdown are kept for callers.
#pragma once

#include "platform/imaging/global_memory.h"

#include <cstdint>
#include <memory>

using WCHAR = wchar_t;
using ULONG_PTR = uintptr_t;

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
};

inline constexpr DWORD ImageCodecFlagsEncoder = 0x00000001;
inline constexpr DWORD ImageCodecFlagsDecoder = 0x00000002;
inline constexpr DWORD ImageCodecFlagsSupportBitmap = 0x00000004;
inline constexpr DWORD ImageCodecFlagsBuiltin = 0x00010000;

// One encoder. The texts lie in the same buffer as the records (GetImageEncoders).
struct ImageCodecInfo {
    CLSID Clsid;   // the encoder, for Image::Save
    GUID FormatID; // the file format
    const WCHAR* CodecName;
    const WCHAR* DllName; // null: built in
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension; // "*.JPG;*.JPEG"
    const WCHAR* MimeType;          // "image/jpeg"
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    void* Value;
};

struct EncoderParameters {
    UINT Count;
    EncoderParameter Parameter[1];
};

// The number of encoders and the bytes GetImageEncoders needs for them.
Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
// Fills `encoders` (`size` bytes, as GetImageEncodersSize answered) with the table.
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

class Image {
public:
    // Reads the picture from the stream's position to its end. Colour profiles embedded
    // in the file are not applied either way.
    explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Ok when the picture was read; otherwise why not.
    Status GetLastStatus() const;
    UINT GetWidth() const;
    UINT GetHeight() const;
    // Writes the picture to the stream at its position with the encoder `clsidEncoder`,
    // at the encoder's defaults (parameters are not read). On failure nothing is written.
    Status Save(IStream* stream, const CLSID* clsidEncoder,
                const EncoderParameters* encoderParams = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    Status m_status = Ok;
};

struct GdiplusStartupInput {
    uint32_t GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

} // namespace Gdiplus
