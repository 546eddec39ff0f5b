/*
 * Turns a decoded frame into a BMP or JPEG file. ReadFrameFormat takes size and subtype from the
 * media type, and CanConvert must then accept the frame, because EncodePicture and WriteSnapshot
 * do not check it again. WriteSnapshot encodes in memory first and touches the disk only with
 * finished bytes. Its `error` must point to a string, which is set on failure only.
 */
#include "player/engine/snapshot_writer.h"

#include "platform/media/video_format.h"
#include "platform/media/wide_string.h"
#include "player/engine/pic_conver.h"
#include "player/engine/snapshot_pixels.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace snapshot {

namespace {

// Larger pictures are refused, so that sizes never overflow.
constexpr LONG kMaxSide = 16384;

std::string Describe(const char* what, const std::string& path, int error) {
    return std::string("Failed to ") + what + " the snapshot file " + path + " (" +
           std::strerror(error) + "), please check it !";
}

} // namespace

// The check of cbFormat guarantees that a whole VIDEOINFOHEADER can be copied; the copy also
// avoids relying on the alignment of pbFormat.
std::optional<FrameFormat> ReadFrameFormat(const AM_MEDIA_TYPE& type) {
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo ||
        type.cbFormat < sizeof(VIDEOINFOHEADER) || !type.pbFormat) {
        return std::nullopt;
    }
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, type.pbFormat, sizeof vih);
    FrameFormat format;
    format.subtype = type.subtype;
    format.width = vih.bmiHeader.biWidth;
    // The sign of biHeight only tells the row order, so the size is its magnitude.
    format.height = vih.bmiHeader.biHeight < 0 ? -vih.bmiHeader.biHeight : vih.bmiHeader.biHeight;
    return format;
}

bool CanConvert(const FrameFormat& format, const uint8_t* frame, LONG length) {
    // At the largest size, 16384 × 16384, the BGR rows take 805,306,368 bytes, which still fits
    // the 32-bit sizes of the BMP header and of CMemFile.
    if (!HasConversion(format.subtype) || !frame || length <= 0 || format.width <= 0 ||
        format.width > kMaxSide || format.height <= 0 || format.height > kMaxSide) {
        return false;
    }
    const auto needed = FrameBytes(format.subtype, format.width, format.height);
    return needed && static_cast<size_t>(length) >= *needed;
}

std::vector<uint8_t> EncodePicture(const FrameFormat& format, const uint8_t* frame, bool jpeg) {
    // Zero-filled: a frame the YV12 conversion refuses (narrower than two pixels) is black.
    std::vector<uint8_t> rows(BgrRowBytes(format.width) * static_cast<size_t>(format.height), 0);
    // Any subtype but YUY2 is read as YV12, which holds because CanConvert lets only these two
    // through.
    if (format.subtype == MEDIASUBTYPE_YUY2) {
        Yuy2ToBgr(frame, format.width, format.height, rows.data());
    } else {
        Yv12ToBgr(frame, format.width, format.height, rows.data());
    }
    std::vector<uint8_t> bmp = BmpFile(format.width, format.height, rows);
    if (!jpeg) {
        return bmp;
    }
    CMemFile source;
    CMemFile encoded(1024);
    if (!source.Write(bmp.data(), static_cast<UINT>(bmp.size()))) {
        return {};
    }
    CPicConver converter;
    if (!converter.Convert(&source, &encoded, L"jpeg")) {
        return {};
    }
    // Convert also answers true when nothing was encoded. The length is then 0 and the result is
    // empty, which WriteSnapshot treats as a failure just like the early returns.
    std::vector<uint8_t> bytes(static_cast<size_t>(encoded.GetLength()));
    // Read begins at the current position, so the file is rewound first.
    encoded.SeekToBegin();
    encoded.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

bool WriteSnapshot(const std::wstring& path, bool jpeg, const FrameFormat& format,
                   const uint8_t* frame, std::string* error) {
    const std::string file = media::WideToUtf8(path);
    // Encoding comes before fopen, so a failed encoding neither creates a file nor empties an
    // existing one.
    const std::vector<uint8_t> bytes = EncodePicture(format, frame, jpeg);
    if (bytes.empty()) {
        // No JPEG encoder, or one that could not encode the picture: no empty file.
        *error = "Failed to encode the snapshot " + file + " as JPEG, please check it !";
        return false;
    }
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        *error = Describe("create", file, errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Saved at once, since fclose may change errno.
    const int writeError = errno;
    // fclose writes out what is still buffered, so a full disk may show only here; its result
    // counts as much as that of fwrite.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        const int cause = !written ? writeError : errno;
        std::remove(file.c_str()); // never leave half a picture
        *error = Describe("write", file, cause);
        return false;
    }
    return true;
}

} // namespace snapshot
