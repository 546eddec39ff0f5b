/*
 * Converts YV12 frames to RGB32 or RGB24 of the same size with libswscale, as a transform filter.
 * The type methods accept an input, offer the two output types and check pairs of them;
 * GetOutputBufferSize then sizes the buffers, and Transform converts one sample at a time along
 * one of three routes, chosen by the row width and the kind of output sample. The scaler context
 * and a scratch buffer are kept from frame to frame and freed with the filter. Sizes derive from
 * the input format, so it has to be set before output types or buffers are asked for.
 */
#include "platform/media/colour_converter.h"

#include "platform/media/builtin_filters.h"
#include "platform/media/com_object.h"
#include "platform/media/media_guids.h"
#include "platform/media/setup.h"
#include "platform/media/video_format.h"
#include "platform/media/video_frame_sample.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// Frames larger than this are refused, so that sizes never overflow.
constexpr LONG kMaxSide = 16384;

// Half the side, rounded up, so that an odd last column or row still has its chroma sample: 5
// gives 3.
size_t ChromaSide(LONG side) {
    return (static_cast<size_t>(side) + 1) / 2;
}

// One full Y plane and two chroma planes of half the width and height, without row padding:
// 640x480 gives 307200 + 2 * 76800 = 460800 bytes.
size_t Yv12Bytes(LONG width, LONG height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) +
           2 * ChromaSide(width) * ChromaSide(height);
}

// Subtype and compression code must both say YV12. With sides up to kMaxSide the largest RGB32
// frame is 16384 * 16384 * 4 = 2^30 bytes, which still fits the LONG lengths used below.
bool IsYv12Frame(const VideoFormat& format) {
    return format.subtype == MEDIASUBTYPE_YV12 && format.compression == MEDIASUBTYPE_YV12.Data1 &&
           format.width > 0 && format.width <= kMaxSide && format.height > 0 &&
           format.height <= kMaxSide;
}

} // namespace

CColourConverter::CColourConverter(IUnknown* outer, HRESULT* phr)
    : CVideoTransformFilter(L"Quenlo Colour Space Converter", outer, CLSID_QuenloColourConverter) {
    if (phr) {
        *phr = S_OK;
    }
}

CColourConverter::~CColourConverter() {
    // Both library calls accept null.
    sws_freeContext(m_context);
    av_free(m_scratch);
}

CUnknown* CColourConverter::CreateInstance(IUnknown* outer, HRESULT* phr) {
    auto* filter = new (std::nothrow) CColourConverter(outer, phr);
    if (!filter && phr) {
        *phr = E_OUTOFMEMORY;
    }
    return filter;
}

HRESULT CColourConverter::CheckInputType(const CMediaType* in) {
    if (!in) {
        return E_POINTER;
    }
    const auto format = ReadVideoFormat(*in);
    return in->majortype == MEDIATYPE_Video && in->formattype == FORMAT_VideoInfo && format &&
                   IsYv12Frame(*format)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CColourConverter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (!in || !out) {
        return E_POINTER;
    }
    if (CheckInputType(in) != S_OK || out->majortype != MEDIATYPE_Video ||
        out->formattype != FORMAT_VideoInfo ||
        (out->subtype != MEDIASUBTYPE_RGB32 && out->subtype != MEDIASUBTYPE_RGB24)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // CheckInputType has already read this same input type with success, so input is dereferenced
    // below without a test.
    const auto input = ReadVideoFormat(*in);
    const auto output = ReadVideoFormat(*out);
    const WORD bits = out->subtype == MEDIASUBTYPE_RGB32 ? 32 : 24;
    // Bottom-up frames of the input's size only.
    if (!output || output->topDown || output->width != input->width ||
        output->height != input->height || output->bitCount != bits ||
        output->compression != BI_RGB) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CColourConverter::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (!type) {
        return E_POINTER;
    }
    const VideoFormat* input = InputFormat();
    if (!input) {
        return E_UNEXPECTED;
    }
    if (position > 1) {
        return VFW_S_NO_MORE_ITEMS;
    }
    // RGB32 is offered ahead of RGB24; it is also the one format that PaintedFrame can match with
    // the renderer's own frame.
    const bool rgb32 = position == 0;
    const WORD bits = rgb32 ? 32 : 24;
    CMediaType offered(&MEDIATYPE_Video);
    offered.SetSubtype(rgb32 ? &MEDIASUBTYPE_RGB32 : &MEDIASUBTYPE_RGB24);
    offered.SetFormatType(&FORMAT_VideoInfo);
    offered.SetTemporalCompression(FALSE);
    auto* vih =
        reinterpret_cast<VIDEOINFOHEADER*>(offered.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih) {
        return E_OUTOFMEMORY;
    }
    const LONG width = input->width;
    const LONG height = input->height;
    // DIB rows end on a four-byte boundary: at 24 bits a width of 5 takes 16 bytes, not 15.
    const DWORD bytes = static_cast<DWORD>(DibRowBytes(width, bits)) * static_cast<DWORD>(height);
    vih->rcSource = RECT{0, 0, width, height};
    vih->rcTarget = RECT{0, 0, width, height};
    vih->AvgTimePerFrame = input->frameTime;
    BITMAPINFOHEADER& bmi = vih->bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = width;
    // A positive height marks the DIB as bottom-up, the orientation CheckTransform insists on.
    bmi.biHeight = height;
    bmi.biPlanes = 1;
    bmi.biBitCount = bits;
    bmi.biCompression = BI_RGB;
    bmi.biSizeImage = bytes;
    offered.SetSampleSize(bytes);
    return type->Set(offered);
}

// Without an output format the answer is 32, the first type offered, so a size worked out early is
// large enough for RGB24 too.
WORD CColourConverter::OutputBits() const {
    const VideoFormat* output = OutputFormat();
    return output && output->subtype == MEDIASUBTYPE_RGB24 ? 24 : 32;
}

size_t CColourConverter::OutputBytes() const {
    const VideoFormat* input = InputFormat();
    if (!input) {
        return 0;
    }
    // The input's dimensions serve for the output because CheckTransform accepts equal sizes only.
    return static_cast<size_t>(DibRowBytes(input->width, OutputBits())) *
           static_cast<size_t>(input->height);
}

HRESULT CColourConverter::GetOutputBufferSize(OutputBufferSize* size) {
    if (!InputFormat()) {
        return E_UNEXPECTED;
    }
    size->bytes = static_cast<LONG>(OutputBytes());
    return S_OK;
}

HRESULT CColourConverter::SetVideoFormat(PIN_DIRECTION direction, const VideoFormat* format) {
    // Output formats pass unchecked here, since CheckTransform judges them against the input.
    if (direction == PINDIR_INPUT && (!format || !IsYv12Frame(*format))) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CColourConverter::Transform(IMediaSample* in, IMediaSample* out) {
    const VideoFormat* input = InputFormat();
    if (!input) {
        return E_UNEXPECTED;
    }
    const LONG width = input->width;
    const LONG height = input->height;
    const WORD outputBits = OutputBits();
    BYTE* source = nullptr;
    BYTE* destination = nullptr;
    const size_t outputBytes = OutputBytes();
    // The length checks protect the plane and row arithmetic below: a shorter sample would be read
    // or written past its end.
    if (FAILED(in->GetPointer(&source)) || !source || FAILED(out->GetPointer(&destination)) ||
        !destination || in->GetActualDataLength() < static_cast<LONG>(Yv12Bytes(width, height)) ||
        out->GetSize() < static_cast<LONG>(outputBytes)) {
        return S_FALSE; // a frame that cannot be converted is skipped
    }
    // Windows RGB pixels are stored blue first, hence the BGR formats.
    const AVPixelFormat target = outputBits == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    // Hands back the same context while the parameters are unchanged; otherwise it frees the old
    // one and makes another, so the result has to replace m_context.
    m_context = sws_getCachedContext(m_context, width, height, AV_PIX_FMT_YUV420P, width, height,
                                     target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_context) {
        return S_FALSE;
    }
    // At 640x480 Y starts at 0, V at 307200 and U at 384000.
    const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t chromaBytes = ChromaSide(width) * ChromaSide(height);
    const uint8_t* planes[4] = {source, source + lumaBytes + chromaBytes, source + lumaBytes,
                                nullptr}; // Y, U, V: YV12 stores V first
    const int strides[4] = {static_cast<int>(width), static_cast<int>(ChromaSide(width)),
                            static_cast<int>(ChromaSide(width)), 0};

    const size_t pixelBytes = outputBits / 8;
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    const size_t stride = static_cast<size_t>(DibRowBytes(width, outputBits));
    // libswscale's SIMD path writes whole blocks of pixels and, where a row has no room
    // for the last block, leaves those pixels unwritten: such widths go through rows with
    // room and are copied over.
    const size_t blockRowBytes = (static_cast<size_t>(width) + 15) / 16 * 16 * pixelBytes;
    // At 32 bits a width of 100 needs 112 * 4 = 448 bytes a row but has 400, so it goes through
    // the scratch buffer; a width of 640 needs exactly its 2560 and is written in place.
    if (blockRowBytes > stride) {
        const size_t bytes = blockRowBytes * static_cast<size_t>(height);
        // The buffer grows but does not shrink, so frames of a steady size allocate once.
        if (m_scratchBytes < bytes) {
            av_free(m_scratch);
            // Cleared before allocating: after a failure the next frame must not find the old size
            // beside a null buffer.
            m_scratchBytes = 0;
            m_scratch = static_cast<uint8_t*>(av_malloc(bytes));
            if (!m_scratch) {
                return S_FALSE;
            }
            m_scratchBytes = bytes;
        }
        uint8_t* scratch[4] = {m_scratch, nullptr, nullptr, nullptr};
        const int scratchStrides[4] = {static_cast<int>(blockRowBytes), 0, 0, 0};
        if (sws_scale(m_context, planes, strides, 0, height, scratch, scratchStrides) != height) {
            return S_FALSE;
        }
        // Scratch rows run top first, so the copy also flips the picture: with 480 rows, row 0
        // lands in row 479. Only pixel bytes are copied, not the filler of the last block.
        for (LONG row = 0; row < height; ++row) {
            std::memcpy(destination + stride * static_cast<size_t>(height - 1 - row),
                        m_scratch + blockRowBytes * static_cast<size_t>(row), rowBytes);
        }
    } else if (IVideoFrameSample* frame = PaintedFrame(out, outputBits)) {
        // The video renderer's own frame: written as its window paints it (top row first,
        // libswscale's BGRA has alpha 255), so that it shows this very buffer.
        uint8_t* rows[4] = {destination, nullptr, nullptr, nullptr};
        const int rowStrides[4] = {static_cast<int>(stride), 0, 0, 0};
        // The frame is marked top-down only once every row has been written.
        const bool written =
            sws_scale(m_context, planes, strides, 0, height, rows, rowStrides) == height &&
            frame->MarkTopDownBgra(width, height);
        // Gives back the reference from PaintedFrame on both outcomes, ahead of the early return.
        frame->Release();
        if (!written) {
            return S_FALSE;
        }
    } else {
        // Bottom-up: start at the last row and walk backwards.
        uint8_t* rows[4] = {destination + stride * (static_cast<size_t>(height) - 1), nullptr,
                            nullptr, nullptr};
        const int rowStrides[4] = {-static_cast<int>(stride), 0, 0, 0};
        if (sws_scale(m_context, planes, strides, 0, height, rows, rowStrides) != height) {
            return S_FALSE;
        }
    }
    out->SetActualDataLength(static_cast<LONG>(outputBytes));
    return S_OK;
}

// Returns null for 24-bit output or a sample without the interface, which sends Transform to the
// bottom-up route. A frame that is returned carries a reference the caller must release.
IVideoFrameSample* CColourConverter::PaintedFrame(IMediaSample* out, WORD outputBits) {
    IVideoFrameSample* frame = nullptr;
    if (outputBits != 32 ||
        FAILED(out->QueryInterface(IID_IVideoFrameSample, reinterpret_cast<void**>(&frame)))) {
        return nullptr;
    }
    return frame;
}

namespace media {

// The pin types repeat what CheckInputType and GetMediaType accept and offer; keep them in step,
// because the graph chooses filters by this data. The low merit places the converter behind
// candidates of higher merit.
void RegisterColourConverter() {
    BuiltinFilter converter;
    converter.entry.clsid = CLSID_QuenloColourConverter;
    converter.entry.name = L"Quenlo Colour Space Converter";
    converter.entry.merit = MERIT_UNLIKELY;
    RegisteredPin in;
    in.name = L"XForm In";
    in.types.emplace_back(MEDIATYPE_Video, MEDIASUBTYPE_YV12);
    RegisteredPin out;
    out.name = L"XForm Out";
    out.output = true;
    out.types.emplace_back(MEDIATYPE_Video, MEDIASUBTYPE_RGB32);
    out.types.emplace_back(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
    converter.entry.pins = {in, out};
    converter.factory = [](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
        return CreateComObject(outer, riid, ppv, [&](HRESULT* phr) {
            return CColourConverter::CreateInstance(outer, phr);
        });
    };
    RegisterBuiltinFilter(std::move(converter));
}

} // namespace media
