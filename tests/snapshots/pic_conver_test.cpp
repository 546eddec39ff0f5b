// CPicConver: finding an encoder by its MIME type and re-encoding a picture held in a
// memory file.
#include "player/engine/pic_conver.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Encodes in memory: the QBuffer writes into bytes, and must be open for writing before save can
// use it.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A gentle gradient keeps JPEG losses small. The factors keep channels within a byte: red peaks at
// 63 * 4 = 252 and green at 47 * 5 = 235.
QImage TestPicture() {
    QImage image(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 4, y * 5, 128));
    return image;
}

// Rewinds before reading, because the position may be wherever the last write left it. An empty
// file gives an empty vector.
std::vector<uint8_t> Contents(CMemFile& file) {
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

TEST(PicConver, FindsEncodersByTheirExactMimeType) {
    CPicConver converter;
    CLSID jpeg{};
    CLSID bmp{};
    ASSERT_TRUE(converter.FindEncoder(L"image/jpeg", &jpeg));
    ASSERT_TRUE(converter.FindEncoder(L"image/bmp", &bmp));
    EXPECT_FALSE(jpeg == bmp);
    // A second search for the same type must give the same CLSID, so the result does not depend on
    // earlier searches.
    CLSID again{};
    ASSERT_TRUE(converter.FindEncoder(L"image/jpeg", &again));
    EXPECT_TRUE(again == jpeg);
    CLSID none{};
    EXPECT_FALSE(converter.FindEncoder(L"image/JPEG", &none)) << "case-sensitive";
    // A mere prefix of a known type must not match.
    EXPECT_FALSE(converter.FindEncoder(L"image/jpe", &none));
    EXPECT_FALSE(converter.FindEncoder(L"image/x-quenlo", &none));
}

// Convert reports TRUE in each of these cases, even when nothing could be encoded, so success has
// to be judged by the destination's length. It takes the short format name, such as "jpeg", where
// FindEncoder takes the full MIME type.
TEST(PicConver, ReEncodesAPictureOrLeavesTheDestinationEmpty) {
    const QImage picture = TestPicture();
    const QByteArray bmp = Encoded(picture, "BMP");
    struct Case {
        const char* name;
        QByteArray source;
        const wchar_t* format;
        const char* decodedAs; // null: the destination stays empty
    };
    const Case cases[] = {
        {"BMP to JPEG", bmp, L"jpeg", "JPEG"},
        {"BMP to PNG", bmp, L"png", "PNG"},
        {"no such encoder", bmp, L"x-quenlo", nullptr},
        {"not a picture", QByteArray("not a picture at all"), L"jpeg", nullptr},
        {"nothing", QByteArray(), L"jpeg", nullptr},
    };
    for (const Case& c : cases) {
        CMemFile source;
        ASSERT_TRUE(source.Write(c.source.constData(), static_cast<UINT>(c.source.size())));
        CMemFile destination(1024);
        destination.Write("stale", 5); // overwritten from the start
        // Cutting the length back to 0 is what lets an empty result mean that Convert wrote
        // nothing.
        destination.SetLength(0);
        CPicConver converter;
        EXPECT_TRUE(converter.Convert(&source, &destination, c.format)) << c.name;
        const std::vector<uint8_t> bytes = Contents(destination);
        if (!c.decodedAs) {
            EXPECT_TRUE(bytes.empty()) << c.name;
            continue;
        }
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(bytes.data(), static_cast<int>(bytes.size()), c.decodedAs))
            << c.name;
        // Fatal, because the loop below reads decoded at co-ordinates taken from picture.
        ASSERT_EQ(decoded.size(), picture.size()) << c.name;
        // PNG is lossless; the JPEG of a smooth picture is close.
        const int tolerance = std::string(c.decodedAs) == "PNG" ? 0 : 12;
        // Samples a grid instead of each pixel: 7 rows (0 to 42) by 13 columns (0 to 60), 91
        // points.
        for (int y = 0; y < picture.height(); y += 7)
            for (int x = 0; x < picture.width(); x += 5) {
                const QColor a = picture.pixelColor(x, y);
                const QColor b = decoded.pixelColor(x, y);
                EXPECT_NEAR(a.red(), b.red(), tolerance) << c.name << " " << x << "," << y;
                EXPECT_NEAR(a.green(), b.green(), tolerance) << c.name << " " << x << "," << y;
                EXPECT_NEAR(a.blue(), b.blue(), tolerance) << c.name << " " << x << "," << y;
            }
    }
}

} // namespace
