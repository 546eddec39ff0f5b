// What the decoder's pins accept and offer, and the buffers it asks for.
#include "decoder_fixture.h"

#include <gtest/gtest.h>

using namespace codecpack_test;
using namespace media_test;
using codecpack::OutputFormat;

namespace {

// These 15 bytes are paired with several picture sizes below, so the widths and heights the tests
// expect come from the type's header and not from here.
const Bytes kVol = {0x00, 0x00, 0x01, 0x20, 0x00, 0xC8, 0x88, 0xBA,
                    0x98, 0x50, 0xB0, 0x42, 0x41, 0x41, 0x83};

// A decoder outside any graph, for calling its type checks directly. It owns one reference, taken
// in the constructor and given back in the destructor, so it must not be copied.
struct Filter {
    Filter() {
        CUnknown* made = Mpeg4Decoder::CreateInstance(nullptr, nullptr);
        decoder = static_cast<Mpeg4Decoder*>(made);
        decoder->NonDelegatingAddRef();
    }
    ~Filter() { decoder->NonDelegatingRelease(); }
    Mpeg4Decoder* decoder;
};

// CheckInputType is asked about each subtype, then ReadMpeg4Input is called directly to see what
// it extracts from the three kinds of format block.
TEST(InputTypes, EveryMpeg4FourCcInEachVideoFormatBlockIsAccepted) {
    Filter f;
    for (const GUID& subtype : kMpeg4Subtypes) {
        CMediaType type = Mpeg4Type(subtype, 352, 288, 400000, kVol);
        EXPECT_EQ(f.decoder->CheckInputType(&type), S_OK);
    }
    // The negative height only tells the row order, so it has to come back as 240.
    const auto input = codecpack::ReadMpeg4Input(Mpeg4Type(MEDIASUBTYPE_XVID, 320, -240, 0, kVol));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->fourcc, media::MakeFourCC('X', 'V', 'I', 'D'));
    EXPECT_EQ(input->height, 240);
    EXPECT_EQ(input->extradata, kVol);

    // VideoInfo2 with the VOL after it; MPEG2Video with the VOL as its sequence header.
    CMediaType v2(&MEDIATYPE_Video);
    v2.SetSubtype(&MEDIASUBTYPE_MP4V);
    v2.SetFormatType(&FORMAT_VideoInfo2);
    // The extradata has no length field in this block: it is whatever follows the header, so the
    // allocation has to fit exactly.
    BYTE* block = v2.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2) + kVol.size());
    auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(block);
    vih2->bmiHeader.biWidth = 176;
    vih2->bmiHeader.biHeight = 144;
    vih2->AvgTimePerFrame = 333667;
    std::copy(kVol.begin(), kVol.end(), block + sizeof(VIDEOINFOHEADER2));
    auto read = codecpack::ReadMpeg4Input(v2);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 176);
    EXPECT_EQ(read->frameTime, 333667);
    EXPECT_EQ(read->extradata, kVol);

    CMediaType m2(&MEDIATYPE_Video);
    m2.SetSubtype(&MEDIASUBTYPE_MP4V);
    m2.SetFormatType(&FORMAT_MPEG2Video);
    // The sequence header starts inside the structure, at its last member, so the size counts from
    // that offset and not from sizeof. The three spare bytes show that cbSequenceHeader sets the
    // length: 18 bytes are there, but only 15 may come back.
    block = m2.AllocFormatBuffer(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + kVol.size() + 3);
    auto* m2vi = reinterpret_cast<MPEG2VIDEOINFO*>(block);
    m2vi->hdr.bmiHeader.biWidth = 176;
    m2vi->hdr.bmiHeader.biHeight = 144;
    m2vi->cbSequenceHeader = static_cast<DWORD>(kVol.size());
    std::copy(kVol.begin(), kVol.end(), block + offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
    read = codecpack::ReadMpeg4Input(m2);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->extradata, kVol);
    // A sequence header said to be longer than the block is refused.
    m2vi->cbSequenceHeader = 1000;
    // The block has room for 18 bytes from the start of the sequence header, so trusting a length
    // of 1000 would read past its end.
    EXPECT_FALSE(codecpack::ReadMpeg4Input(m2));
}

TEST(InputTypes, OtherOrIncompleteTypesAreRefused) {
    Filter f;
    // The type is taken by value because CheckInputType wants the address of a modifiable object,
    // which a temporary cannot give.
    const auto refused = [&f](CMediaType type) {
        return f.decoder->CheckInputType(&type) == VFW_E_TYPE_NOT_ACCEPTED;
    };
    EXPECT_TRUE(refused(Mpeg4Type(media::FourCCGuid('H', '2', '6', '4'), 352, 288, 0, {})));
    EXPECT_TRUE(refused(Mpeg4Type(MEDIASUBTYPE_RGB32, 352, 288, 0, {})));
    CMediaType audio = Mpeg4Type(MEDIASUBTYPE_MP4S, 352, 288, 0, {});
    audio.SetType(&MEDIATYPE_Audio);
    EXPECT_TRUE(refused(audio));
    // Only the format GUID changes and the block stays in place, so the refusal has to come from
    // the GUID.
    CMediaType noFormat = Mpeg4Type(MEDIASUBTYPE_MP4S, 352, 288, 0, {});
    noFormat.SetFormatType(&FORMAT_None);
    EXPECT_TRUE(refused(noFormat));
    CMediaType shortBlock = Mpeg4Type(MEDIASUBTYPE_MP4S, 352, 288, 0, {});
    // One byte less than the fixed header, the largest block that is still too short.
    shortBlock.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) - 1);
    EXPECT_TRUE(refused(shortBlock));
    // Zero sizes, a negative width, sides above 8192, and the lowest LONG, whose sign cannot be
    // flipped without overflow. A negative height as such is no reason to refuse: the test above
    // reads -240 as 240.
    for (const auto& [w, h] : std::vector<std::pair<LONG, LONG>>{
             {0, 288}, {352, 0}, {-352, 288}, {8193, 288}, {352, 8193}, {352, LONG(0x80000000)}})
        EXPECT_TRUE(refused(Mpeg4Type(MEDIASUBTYPE_MP4S, w, h, 0, {}))) << w << "x" << h;
}

// Width 162 is chosen for its RGB24 rows: 486 bytes is no multiple of 4, so a missing pad would
// show in the sizes. The offered types are read from the connected output pin, then one frame is
// sent to see that the buffers match.
TEST(OutputTypes, Rgb32ThenRgb24ThenYv12AtTheInputSizeBottomUp) {
    const Elementary s = SynthStream({.width = 162, .height = 120, .seconds = 0.2});
    Chain chain(Mpeg4Type(MEDIASUBTYPE_MP4S, 162, 120, 400000, s.vol), OutputFormat::Rgb24);
    ASSERT_TRUE(chain.connected());
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(chain.decoderOutput()->EnumMediaTypes(types.put()), S_OK);
    struct Expected {
        GUID subtype;
        WORD bits;
        DWORD compression;
        DWORD bytes;
    };
    // The order counts, since the enumerator is read along with this table. The sizes come to
    // 77760, 58560 and 29160 bytes.
    const Expected expected[] = {
        {MEDIASUBTYPE_RGB32, 32, BI_RGB, 162 * 4 * 120},
        {MEDIASUBTYPE_RGB24, 24, BI_RGB, 488 * 120}, // 486-byte rows padded to 488
        {MEDIASUBTYPE_YV12, 12, MEDIASUBTYPE_YV12.Data1, 162 * 120 + 2 * 81 * 60},
    };
    for (const Expected& e : expected) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        // Next allocates the type and its format block. DeleteMediaType at the end of the pass
        // frees both.
        ASSERT_EQ(types->Next(1, &type, &fetched), S_OK);
        EXPECT_EQ(type->majortype, MEDIATYPE_Video);
        EXPECT_EQ(type->subtype, e.subtype);
        EXPECT_EQ(type->formattype, FORMAT_VideoInfo);
        EXPECT_TRUE(type->bFixedSizeSamples);
        EXPECT_EQ(type->lSampleSize, e.bytes);
        const VIDEOINFOHEADER& vih = VideoInfoOf(*type);
        EXPECT_EQ(vih.bmiHeader.biWidth, 162);
        EXPECT_EQ(vih.bmiHeader.biHeight, 120);
        EXPECT_EQ(vih.bmiHeader.biBitCount, e.bits);
        EXPECT_EQ(vih.bmiHeader.biCompression, e.compression);
        EXPECT_EQ(vih.bmiHeader.biSizeImage, e.bytes);
        EXPECT_EQ(vih.AvgTimePerFrame, 400000);
        DeleteMediaType(type);
    }
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    // S_FALSE says that fewer types came than were asked for, so the list ends after these three.
    EXPECT_EQ(types->Next(1, &type, &fetched), S_FALSE);

    // The RGB24 connection has buffers of the padded frame and delivers it whole.
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(chain.decoderOutput()->ConnectionMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB24);
    // The structure itself is on the stack, so only its format block is freed; DeleteMediaType
    // would free the structure too.
    FreeMediaType(connected);
    ASSERT_EQ(chain.SendFrame(s, 0), S_OK);
    // Without this the single frame might still be inside the decoder when the samples are
    // counted.
    chain.EndOfStream();
    ASSERT_EQ(chain.sink().received.size(), 1u);
    // The length must match exactly, while the buffer behind it may be larger than the frame.
    EXPECT_EQ(chain.sink().received[0].actualLength, 488 * 120);
    EXPECT_GE(chain.sink().received[0].size, 488 * 120);
    EXPECT_EQ(StampOf(chain.sink().received[0].data, OutputFormat::Rgb24, 162, 120), 0);
}

TEST(OutputTypes, OnlyTheOfferedTypesAtTheInputSizeAreAccepted) {
    Filter f;
    const CMediaType in = Mpeg4Type(MEDIASUBTYPE_MP4S, 176, 144, 400000, kVol);
    // The unchanged types have to pass first; otherwise the refusals below would prove nothing
    // about the single changes.
    for (OutputFormat format : codecpack::kOutputFormats) {
        const CMediaType out = codecpack::OutputType(format, 176, 144, 400000);
        EXPECT_EQ(f.decoder->CheckTransform(&in, &out), S_OK);
    }
    // Starts from a type that is accepted and applies one change, so a refusal can only be due to
    // that change. The header reference points into the format block of out, so edits through it
    // are part of the returned type.
    const auto variant = [](OutputFormat format, auto change) {
        CMediaType out = codecpack::OutputType(format, 176, 144, 400000);
        change(*reinterpret_cast<VIDEOINFOHEADER*>(out.Format()), out);
        return out;
    };
    // In turn: top-down rows, another width, a bit count that contradicts the subtype, another
    // compression, a subtype that is not offered, and another format GUID over an unchanged block.
    const CMediaType refused[] = {
        variant(OutputFormat::Rgb32,
                [](VIDEOINFOHEADER& v, CMediaType&) { v.bmiHeader.biHeight = -144; }),
        variant(OutputFormat::Rgb24,
                [](VIDEOINFOHEADER& v, CMediaType&) { v.bmiHeader.biWidth = 352; }),
        variant(OutputFormat::Rgb32,
                [](VIDEOINFOHEADER& v, CMediaType&) { v.bmiHeader.biBitCount = 24; }),
        variant(OutputFormat::Rgb32,
                [](VIDEOINFOHEADER& v, CMediaType&) { v.bmiHeader.biCompression = BI_BITFIELDS; }),
        variant(OutputFormat::Yv12,
                [](VIDEOINFOHEADER&, CMediaType& t) { t.SetSubtype(&MEDIASUBTYPE_YUY2); }),
        variant(OutputFormat::Rgb24,
                [](VIDEOINFOHEADER&, CMediaType& t) { t.SetFormatType(&FORMAT_VideoInfo2); }),
    };
    for (const CMediaType& out : refused)
        EXPECT_EQ(f.decoder->CheckTransform(&in, &out), VFW_E_TYPE_NOT_ACCEPTED);
}

} // namespace
