/*
 * Converts a picture held in one memory file into another image format in a second memory file,
 * using GDI+, which must have been started beforehand. Convert copies the source into a global
 * memory block and wraps it in a stream; Encode loads the picture from it, saves it to a second
 * stream with the encoder that FindEncoder matched by MIME type, and copies the bytes out.
 */
#include "player/engine/pic_conver.h"

#include "platform/media/com_ptr.h"

#include <cstdlib>
#include <cwchar>
#include <memory>

CPicConver::~CPicConver() = default;

bool CPicConver::Convert(CMemFile* source, CMemFile* destination, const std::wstring& format) {
    if (!source || !destination) {
        return false;
    }
    const ULONGLONG length = source->GetLength();
    // Read takes its count as a UINT, so a longer file is refused rather than cut short by the
    // cast.
    if (length > 0xFFFFFFFFu) {
        return false;
    }
    const UINT n = static_cast<UINT>(length);
    HGLOBAL sourceBlock = GlobalAlloc(GMEM_FIXED, n);
    if (!sourceBlock) {
        return false;
    }
    void* sourceBytes = GlobalLock(sourceBlock);
    source->SeekToBegin();
    source->Read(sourceBytes, n);

    bool converted = false;
    {
        // The streams and the picture go before the source block they read.
        media::ComPtr<IStream> sourceStream;
        // FALSE leaves the block with this function: releasing the stream does not free it,
        // GlobalFree below does.
        if (SUCCEEDED(CreateStreamOnHGlobal(sourceBlock, FALSE, sourceStream.put())) &&
            sourceStream) {
            converted = Encode(sourceStream.get(), destination, format);
        }
    }
    GlobalUnlock(sourceBlock);
    GlobalFree(sourceBlock);
    return converted;
}

bool CPicConver::Encode(IStream* sourceStream, CMemFile* destination, const std::wstring& format) {
    // GDI+ may go on reading from the stream for as long as the image exists, so the caller's
    // stream has to outlive it.
    const auto image = std::make_unique<Gdiplus::Image>(sourceStream, FALSE);

    // `format` is the MIME subtype, not a file extension: "jpeg" gives "image/jpeg", which GDI+
    // has an encoder for, whereas "jpg" matches none of its built-in ones.
    const std::wstring mimeType = L"image/" + format;
    CLSID encoder{};
    const bool found = FindEncoder(mimeType.c_str(), &encoder);

    // Starts empty and movable, because the stream enlarges the block as Save writes into it.
    HGLOBAL encodedBlock = GlobalAlloc(GMEM_MOVEABLE, 0);
    media::ComPtr<IStream> encodedStream; // frees its block when it goes
    if (!encodedBlock || FAILED(CreateStreamOnHGlobal(encodedBlock, TRUE, encodedStream.put())) ||
        !encodedStream) {
        if (encodedBlock) {
            // Without a stream nothing else owns the block, so it is freed here.
            GlobalFree(encodedBlock);
        }
        return false;
    }

    if (found) {
        // A failed save writes nothing: the destination then stays empty.
        image->Save(encodedStream.get(), &encoder, nullptr);
    }

    const LARGE_INTEGER start{0};
    encodedStream->Seek(start, STREAM_SEEK_SET, nullptr);
    // Locked only after saving, as the block may move while it grows.
    const void* encodedBytes = GlobalLock(encodedBlock);
    destination->SeekToBegin();
    destination->Write(encodedBytes, static_cast<UINT>(GlobalSize(encodedBlock)));
    GlobalUnlock(encodedBlock);
    return true;
}

bool CPicConver::FindEncoder(const WCHAR* mimeType, CLSID* clsid) {
    if (!mimeType || !clsid) {
        return false;
    }
    UINT count = 0;
    UINT size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0) {
        return false;
    }
    // `size` covers the whole list including the strings its entries point to, so it is larger
    // than `count` structures.
    auto* encoders = static_cast<Gdiplus::ImageCodecInfo*>(std::malloc(size));
    if (!encoders) {
        return false;
    }
    bool found = false;
    if (Gdiplus::GetImageEncoders(count, size, encoders) == Gdiplus::Ok) {
        for (UINT j = 0; j < count; ++j) {
            // The comparison is exact and case-sensitive. The class id is copied out before the
            // list is freed.
            if (std::wcscmp(encoders[j].MimeType, mimeType) == 0) {
                *clsid = encoders[j].Clsid;
                found = true;
                break;
            }
        }
    }
    std::free(encoders);
    return found;
}
