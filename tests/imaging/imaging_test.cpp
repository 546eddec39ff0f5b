// The imaging library: its encoder table, streams over global memory, memory files, and
// pictures read from and written to streams.
#include "platform/imaging/gdiplus.h"
#include "platform/imaging/global_memory.h"
#include "platform/imaging/memory_file.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Gdiplus;

// Asks for the sizes first, then fills a buffer of that size. The copied ImageCodecInfo entries
// still point to texts inside storage, so storage must stay alive and unresized for as long as the
// map is used.
std::map<std::wstring, ImageCodecInfo> EncoderTable(std::vector<uint8_t>* storage) {
    UINT count = 0;
    UINT size = 0;
    EXPECT_EQ(GetImageEncodersSize(&count, &size), Ok);
    // The size is in bytes and covers the texts as well as the entries, so it cannot be worked out
    // from count alone.
    storage->assign(size, 0);
    auto* info = reinterpret_cast<ImageCodecInfo*>(storage->data());
    EXPECT_EQ(GetImageEncoders(count, size, info), Ok);
    // emplace keeps the first entry for a key, so a MIME type listed twice would show up here
    // once.
    std::map<std::wstring, ImageCodecInfo> byMime;
    for (UINT i = 0; i < count; ++i)
        byMime.emplace(info[i].MimeType, info[i]);
    return byMime;
}

TEST(ImageEncoders, OneForEachWriterMimeTypeWithItsTextsInTheTable) {
    std::vector<uint8_t> storage;
    const auto table = EncoderTable(&storage);
    for (const wchar_t* mime : {L"image/jpeg", L"image/bmp", L"image/png"}) {
        ASSERT_EQ(table.count(mime), 1u) << "no encoder for the writers' MIME type";
    }
    // The texts must start in the half-open range from begin to end, which is what lets the caller
    // free everything with one buffer.
    const uint8_t* begin = storage.data();
    const uint8_t* end = begin + storage.size();
    std::map<std::string, int> ids;
    for (const auto& [mime, info] : table) {
        for (const WCHAR* text :
             {info.CodecName, info.FormatDescription, info.FilenameExtension, info.MimeType}) {
            const auto* at = reinterpret_cast<const uint8_t*>(text);
            EXPECT_TRUE(at >= begin && at < end) << "a text outside the caller's buffer";
        }
        EXPECT_NE(info.Flags & ImageCodecFlagsEncoder, 0u);
        // CLSID has no ordering of its own, so its raw bytes serve as the map key.
        ++ids[std::string(reinterpret_cast<const char*>(&info.Clsid), sizeof(CLSID))];
    }
    // Two encoders sharing a class id would fall on one key and leave ids smaller than the table.
    EXPECT_EQ(ids.size(), table.size()) << "class ids are distinct";
    EXPECT_EQ(std::wstring(table.at(L"image/jpeg").FormatDescription), L"JPEG");
    EXPECT_NE(std::wstring(table.at(L"image/jpeg").FilenameExtension).find(L"*.JPG"),
              std::wstring::npos);

    // A buffer of the wrong size, or a wrong count, is refused.
    UINT count = 0;
    UINT size = 0;
    GetImageEncodersSize(&count, &size);
    // One byte short is already refused, and the buffer really has that smaller size, so a write
    // past it would be out of bounds.
    std::vector<uint8_t> small(size - 1);
    EXPECT_EQ(GetImageEncoders(count, size - 1, reinterpret_cast<ImageCodecInfo*>(small.data())),
              InvalidParameter);
    EXPECT_EQ(GetImageEncoders(count + 1, size, reinterpret_cast<ImageCodecInfo*>(storage.data())),
              InvalidParameter);
}

TEST(GlobalMemoryStreams, ReadWriteSeekAndGrowOnlyMovableUnlockedBlocks) {
    IStream* stream = nullptr;
    // The block starts empty, so all of its length later comes from the stream growing it.
    HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 0);
    // TRUE hands the block to the stream, whose last Release frees it; the test must not free it
    // too.
    ASSERT_EQ(CreateStreamOnHGlobal(movable, TRUE, &stream), S_OK);
    ULONG done = 0;
    EXPECT_EQ(stream->Write("abcdef", 6, &done), S_OK);
    EXPECT_EQ(done, 6u);
    EXPECT_EQ(GlobalSize(movable), 6u) << "the block is as long as what was written";
    ULARGE_INTEGER position{};
    // Two bytes back from the end of six gives position 4, so the next read starts at "e".
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{-2}, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 4u);
    char read[8] = {};
    // Eight bytes are asked for and two are left. S_FALSE is still a success, and done says how
    // much of the buffer is valid.
    EXPECT_EQ(stream->Read(read, 8, &done), S_FALSE) << "fewer bytes than asked";
    EXPECT_EQ(std::string(read, done), "ef");
    EXPECT_NE(stream->Seek(LARGE_INTEGER{-1}, STREAM_SEEK_SET, nullptr), S_OK);
    HGLOBAL under = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(stream, &under), S_OK);
    EXPECT_EQ(under, movable);
    // While locked the block cannot move.
    void* bytes = GlobalLock(movable);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, "abcdef", 6), 0);
    // The read left the position at 6, so two more bytes need a block of 8, and growing it could
    // move the memory under the locked pointer.
    EXPECT_EQ(stream->Write("gh", 2, &done), STG_E_MEDIUMFULL);
    // FALSE here means that the lock count has reached zero, not that the call failed.
    EXPECT_EQ(GlobalUnlock(movable), FALSE);
    EXPECT_EQ(stream->Write("gh", 2, &done), S_OK);
    // The refused write did not move the position, so this one lands at 6 and ends at 8.
    EXPECT_EQ(GlobalSize(movable), 8u);
    stream->Release(); // frees the block

    // A fixed block is read and overwritten in place, never grown.
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 4);
    // FALSE leaves the block with the test, which frees it after the stream is gone.
    ASSERT_EQ(CreateStreamOnHGlobal(fixed, FALSE, &stream), S_OK);
    EXPECT_EQ(stream->Write("wxyz", 4, &done), S_OK);
    // The four bytes are full and a fixed block cannot grow, so even one more byte is refused.
    EXPECT_EQ(stream->Write("!", 1, &done), STG_E_MEDIUMFULL);
    stream->Release();
    EXPECT_EQ(GlobalSize(fixed), 4u);
    EXPECT_EQ(GlobalFree(fixed), nullptr);

    // Memory files read back what was written wherever it was written.
    CMemFile file(16);
    EXPECT_TRUE(file.Write("hello", 5));
    // Position 10 is past the five bytes written; one byte there makes the length 11 and leaves a
    // gap from 5 to 9.
    file.Seek(10, CMemFile::begin);
    EXPECT_TRUE(file.Write("!", 1));
    EXPECT_EQ(file.GetLength(), 11u);
    file.SeekToBegin();
    char back[16] = {};
    EXPECT_EQ(file.Read(back, 16), 11u);
    EXPECT_EQ(std::string(back, 5), "hello");
    EXPECT_EQ(back[7], 0) << "a gap reads as zeros";
}

TEST(Images, LoadFromAStreamAndSaveWithAnEncoder) {
    // Five pixels of three bytes make 15, not a multiple of four, so rows carry padding that must
    // not slip into the pixels.
    QImage picture(5, 3, QImage::Format_RGB888);
    picture.fill(QColor(10, 200, 30));
    // A single odd pixel in the far corner would show flipped rows or swapped colour channels
    // after the round trip.
    picture.setPixelColor(4, 2, QColor(250, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    std::vector<uint8_t> storage;
    const auto table = EncoderTable(&storage);
    const CLSID bmp = table.at(L"image/bmp").Clsid;

    IStream* source = nullptr;
    // With a null handle the stream allocates its own block.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &source), S_OK);
    source->Write(png.constData(), static_cast<ULONG>(png.size()), nullptr);
    // Writing left the position after the last byte, so it goes back to the start before the
    // picture is read.
    source->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    Image image(source);
    ASSERT_EQ(image.GetLastStatus(), Ok);
    EXPECT_EQ(image.GetWidth(), 5u);
    EXPECT_EQ(image.GetHeight(), 3u);

    IStream* saved = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &saved), S_OK);
    ASSERT_EQ(image.Save(saved, &bmp), Ok);
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(saved, &block);
    const auto* bytes = static_cast<const uchar*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes, static_cast<int>(GlobalSize(block)), "BMP"));
    // Unlocked before the saves below, so that a refusal there cannot come from a block that is
    // unable to grow.
    GlobalUnlock(block);
    EXPECT_EQ(back.pixelColor(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(back.pixelColor(4, 2), QColor(250, 0, 0));

    // An unknown encoder, and a stream that holds no picture, write nothing.
    const CLSID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const size_t before = GlobalSize(block);
    EXPECT_NE(image.Save(saved, &unknown), Ok);
    source->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    // Seven bytes overwrite most of the eight-byte PNG signature while the rest of the picture
    // stays, so the format is no longer recognised.
    source->Write("garbage", 7, nullptr);
    source->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    Image broken(source);
    EXPECT_EQ(broken.GetLastStatus(), UnknownImageFormat);
    EXPECT_NE(broken.Save(saved, &bmp), Ok);
    // Neither refused save has added to the picture already in the stream.
    EXPECT_EQ(GlobalSize(block), before);
    saved->Release();
    source->Release();
}

} // namespace
