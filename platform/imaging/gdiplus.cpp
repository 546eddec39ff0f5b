/*
 * Offers a GDI+ style interface on top of Qt's image classes. The encoder table is built once from
 * the MIME types QImageWriter supports; the size query, the table copy and the lookup in Save read
 * that same table, so sizes and class ids agree between calls. Callers ask for the sizes first,
 * then pass exactly those numbers to GetImageEncoders. An Image reads and decodes its whole stream
 * in the constructor and records a status, which Save checks before it encodes.
 */
#include "platform/imaging/gdiplus.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QUuid>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace Gdiplus {

namespace {

// Encoder ids are name-based: the same MIME type always gets the same class id.
const QUuid kEncoderNamespace{0x5d0a6f52, 0x3c1e, 0x4b7a, 0x9a, 0x41, 0x1f,
                              0x6e,       0x2b,   0x88,   0x0c, 0x73};
const QUuid kFormatNamespace{0x8b2f4e17, 0x6a0d, 0x4c55, 0xb3, 0x9e, 0x72,
                             0x14,       0xd6,   0x05,   0xa9, 0x3c};

GUID ToGuid(const QUuid& id) {
    GUID guid{id.data1, id.data2, id.data3, {}};
    std::memcpy(guid.Data4, id.data4, sizeof guid.Data4);
    return guid;
}

struct Encoder {
    QByteArray format; // the image writer's format name
    CLSID clsid;
    GUID formatId;
    std::wstring codecName;
    std::wstring description;
    std::wstring extensions;
    std::wstring mimeType;
};

std::wstring Wide(const QString& text) {
    return text.toStdWString();
}

std::vector<Encoder> MakeEncoders() {
    std::vector<Encoder> encoders;
    const QMimeDatabase mimeDatabase;
    for (const QByteArray& mime : QImageWriter::supportedMimeTypes()) {
        const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mime);
        if (formats.isEmpty()) {
            continue;
        }
        Encoder encoder;
        // The writer's format named as the MIME subtype when there is one ("jpeg", not
        // "jpg").
        const QByteArray subtype = mime.mid(mime.indexOf('/') + 1);
        encoder.format = formats.contains(subtype) ? subtype : formats.front();
        encoder.clsid = ToGuid(QUuid::createUuidV5(kEncoderNamespace, QString::fromLatin1(mime)));
        // Derived from the writer format, not the MIME type: two MIME types that resolve to one
        // format share this id but keep different class ids.
        encoder.formatId =
            ToGuid(QUuid::createUuidV5(kFormatNamespace, QString::fromLatin1(encoder.format)));
        const QString upper = QString::fromLatin1(encoder.format).toUpper();
        encoder.codecName = Wide(QStringLiteral("Built-in %1 Codec").arg(upper));
        encoder.description = Wide(upper);
        const QStringList patterns =
            mimeDatabase.mimeTypeForName(QString::fromLatin1(mime)).globPatterns();
        // Patterns *.jpg and *.jpeg become "*.JPG;*.JPEG"; a type without patterns in the MIME
        // database gets one made from its format, such as "*.PNG".
        encoder.extensions =
            Wide(patterns.isEmpty() ? QStringLiteral("*.") + upper : patterns.join(';').toUpper());
        encoder.mimeType = Wide(QString::fromLatin1(mime));
        encoders.push_back(std::move(encoder));
    }
    return encoders;
}

const std::vector<Encoder>& Encoders() {
    // Built on the first call and constant afterwards, so references into it stay valid between
    // calls.
    static const std::vector<Encoder> encoders = MakeEncoders();
    return encoders;
}

// Counts the terminating zero: "PNG" takes (3 + 1) * sizeof(WCHAR) bytes. GetImageEncoders copies
// by the same measure, which keeps its writes within the size TableBytes gives.
size_t TextBytes(const std::wstring& text) {
    return (text.size() + 1) * sizeof(WCHAR);
}

size_t TableBytes() {
    size_t bytes = 0;
    for (const Encoder& e : Encoders()) {
        bytes += sizeof(ImageCodecInfo) + TextBytes(e.codecName) + TextBytes(e.description) +
                 TextBytes(e.extensions) + TextBytes(e.mimeType);
    }
    return bytes;
}

std::atomic<ULONG_PTR> g_nextToken{1};

} // namespace

Status GetImageEncodersSize(UINT* numEncoders, UINT* size) {
    if (!numEncoders || !size) {
        return InvalidParameter;
    }
    *numEncoders = static_cast<UINT>(Encoders().size());
    *size = static_cast<UINT>(TableBytes());
    return Ok;
}

Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders) {
    const std::vector<Encoder>& table = Encoders();
    if (!encoders || numEncoders != table.size() || size != TableBytes()) {
        return InvalidParameter;
    }
    // Records first, then their texts.
    auto* text = reinterpret_cast<WCHAR*>(encoders + table.size());
    // Copies one text with its terminator to the cursor, moves the cursor behind it and returns
    // where the text starts. The records therefore point into the caller's buffer and are valid
    // only as long as it is.
    const auto place = [&text](const std::wstring& value) {
        WCHAR* start = text;
        std::memcpy(start, value.c_str(), TextBytes(value));
        text += value.size() + 1;
        return start;
    };
    for (size_t i = 0; i < table.size(); ++i) {
        const Encoder& e = table[i];
        ImageCodecInfo& info = encoders[i];
        // Clears the signature fields too, which are not set below.
        info = ImageCodecInfo{};
        info.Clsid = e.clsid;
        info.FormatID = e.formatId;
        info.CodecName = place(e.codecName);
        info.DllName = nullptr;
        info.FormatDescription = place(e.description);
        info.FilenameExtension = place(e.extensions);
        info.MimeType = place(e.mimeType);
        info.Flags = ImageCodecFlagsEncoder | ImageCodecFlagsSupportBitmap | ImageCodecFlagsBuiltin;
        info.Version = 1;
    }
    return Ok;
}

struct Image::Impl {
    QImage picture;
};

// The Impl exists before anything can fail, so the size getters also work on a failed image and
// answer 0 from its null picture.
Image::Image(IStream* stream, BOOL /*useEmbeddedColorManagement*/) : m_impl(new Impl) {
    if (!stream) {
        m_status = InvalidParameter;
        return;
    }
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
        if (FAILED(hr)) {
            m_status = Win32Error;
            return;
        }
        bytes.append(chunk, static_cast<qsizetype>(read));
        // A short read marks the end: 150000 bytes arrive as 65536, 65536 and 18928. A stream of
        // exactly 65536 bytes takes a second read that returns 0.
        if (read < sizeof chunk) {
            break;
        }
    }
    if (!m_impl->picture.loadFromData(bytes)) {
        m_status = UnknownImageFormat;
    }
}

// The caller owns the result. It is not null even when loading failed, so GetLastStatus has to be
// asked.
Image* Image::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
    return new Image(stream, useEmbeddedColorManagement);
}

// Defined here because destroying m_impl needs the complete Impl.
Image::~Image() = default;

Status Image::GetLastStatus() const {
    return m_status;
}

UINT Image::GetWidth() const {
    return static_cast<UINT>(m_impl->picture.width());
}

UINT Image::GetHeight() const {
    return static_cast<UINT>(m_impl->picture.height());
}

Status Image::Save(IStream* stream, const CLSID* clsidEncoder,
                   const EncoderParameters* /*encoderParams*/) {
    if (!stream || !clsidEncoder) {
        return InvalidParameter;
    }
    if (m_status != Ok) {
        return m_status;
    }
    const Encoder* encoder = nullptr;
    for (const Encoder& e : Encoders()) {
        if (e.clsid == *clsidEncoder) {
            encoder = &e;
        }
    }
    if (!encoder) {
        return FileNotFound;
    }
    // Encoding goes to memory first, so a failing encoder leaves the caller's stream untouched.
    // The inner scope ends the writer and the buffer before the bytes are used.
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, encoder->format);
        if (!writer.write(m_impl->picture)) {
            return GenericError;
        }
    }
    ULONG written = 0;
    if (FAILED(stream->Write(encoded.constData(), static_cast<ULONG>(encoded.size()), &written)) ||
        written != static_cast<ULONG>(encoded.size())) {
        return Win32Error;
    }
    return Ok;
}

// Tokens come from a counter that starts at 1 and stand for no stored state. The output is
// optional and gets null hooks.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output) {
    if (!token || !input) {
        return InvalidParameter;
    }
    if (output) {
        *output = GdiplusStartupOutput{};
    }
    *token = g_nextToken++;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR /*token*/) {}

} // namespace Gdiplus
