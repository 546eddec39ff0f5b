// Media type, format and class identifiers of the media graph.
#pragma once

#include "platform/com/guid.h"

namespace media {

// The subtype of a FourCC-coded format: {XXXXXXXX-0000-0010-8000-00AA00389B71} with the
// FourCC's bytes (first character lowest) as the first field.
constexpr GUID FourCCGuid(char a, char b, char c, char d) {
    // Each char passes through uint8_t because a plain char may be signed, and a negative one
    // would fill the higher bytes with ones when widened. 'v','i','d','s' is 76 69 64 73 in hex
    // and gives 0x73646976.
    return GUID{static_cast<uint32_t>(static_cast<uint8_t>(a)) |
                    static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
                    static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
                    static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24,
                0x0000,
                0x0010,
                {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The subtype of a WAVEFORMATEX format tag: the tag as the first field.
constexpr GUID WaveFormatGuid(uint16_t tag) {
    // The 16-bit tag widens to the 32-bit first field with zeros above it: tag 0x0001 gives
    // {00000001-0000-0010-8000-00AA00389B71}.
    return GUID{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// Taken from FourCCGuid so that the number and the GUID share one byte order; 'N','V','1','2'
// gives 0x3231564E.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return FourCCGuid(a, b, c, d).Data1;
}

} // namespace media

// Major types.
inline constexpr GUID MEDIATYPE_Video = media::FourCCGuid('v', 'i', 'd', 's');
inline constexpr GUID MEDIATYPE_Audio = media::FourCCGuid('a', 'u', 'd', 's');
inline constexpr GUID MEDIATYPE_Interleaved = media::FourCCGuid('i', 'a', 'v', 's');
// Bytes not yet split into audio and video. This one is a fixed GUID and cannot be built from a
// FourCC.
inline constexpr GUID MEDIATYPE_Stream{
    0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Uncompressed video subtypes.
inline constexpr GUID MEDIASUBTYPE_RGB565{
    0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Also 16 bits per pixel, so the bit count cannot tell it from RGB565; the subtype has to.
inline constexpr GUID MEDIASUBTYPE_RGB555{
    0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB24{
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32{
    0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_YV12 = media::FourCCGuid('Y', 'V', '1', '2');
// The same planes as YV12 but with U before V; treating one as the other swaps the colours.
inline constexpr GUID MEDIASUBTYPE_I420 = media::FourCCGuid('I', '4', '2', '0');
// The same layout as I420 under a second FourCC. The GUIDs differ, so code that accepts one must
// test for the other separately.
inline constexpr GUID MEDIASUBTYPE_IYUV = media::FourCCGuid('I', 'Y', 'U', 'V');
inline constexpr GUID MEDIASUBTYPE_NV12 = media::FourCCGuid('N', 'V', '1', '2');
inline constexpr GUID MEDIASUBTYPE_YUY2 = media::FourCCGuid('Y', 'U', 'Y', '2');
// Packed like YUY2, but each pair of pixels starts with U instead of Y.
inline constexpr GUID MEDIASUBTYPE_UYVY = media::FourCCGuid('U', 'Y', 'V', 'Y');

// Compressed video subtypes (MPEG-4 Part 2 under its usual FourCCs).
inline constexpr GUID MEDIASUBTYPE_MP4S = media::FourCCGuid('M', 'P', '4', 'S');
// Case counts, as the letters are compared as bytes: 'MP4S' gives 0x5334504D and 'mp4s' gives
// 0x7334706D, so both need an entry.
inline constexpr GUID MEDIASUBTYPE_mp4s = media::FourCCGuid('m', 'p', '4', 's');
inline constexpr GUID MEDIASUBTYPE_M4S2 = media::FourCCGuid('M', '4', 'S', '2');
inline constexpr GUID MEDIASUBTYPE_MP4V = media::FourCCGuid('M', 'P', '4', 'V');
inline constexpr GUID MEDIASUBTYPE_XVID = media::FourCCGuid('X', 'V', 'I', 'D');
inline constexpr GUID MEDIASUBTYPE_DIVX = media::FourCCGuid('D', 'I', 'V', 'X');
inline constexpr GUID MEDIASUBTYPE_DX50 = media::FourCCGuid('D', 'X', '5', '0');

// Audio subtypes.
inline constexpr GUID MEDIASUBTYPE_PCM = media::WaveFormatGuid(0x0001);
inline constexpr GUID MEDIASUBTYPE_MSADPCM = media::WaveFormatGuid(0x0002);
// Floating-point samples. 32-bit integer PCM has the same sample size, so the subtype must be
// checked before the data is read.
inline constexpr GUID MEDIASUBTYPE_IEEE_FLOAT = media::WaveFormatGuid(0x0003);

// Stream subtypes (whole files).
inline constexpr GUID MEDIASUBTYPE_Avi{
    0xE436EB88, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_WAVE{
    0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_Asf{
    0x3DB80F90, 0x9412, 0x11D1, {0xAD, 0xED, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};

// Format types.
inline constexpr GUID FORMAT_None{
    0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID FORMAT_VideoInfo{
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// The format type says which struct the format block holds. This one is VIDEOINFOHEADER2, whose
// fields lie at other offsets than those of VIDEOINFOHEADER, so check it before casting.
inline constexpr GUID FORMAT_VideoInfo2{
    0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID FORMAT_MPEG2Video{
    0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
// The block starts with a WAVEFORMATEX, and further bytes may follow it, as its cbSize tells.
inline constexpr GUID FORMAT_WaveFormatEx{
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// Classes and categories of the platform.
inline constexpr CLSID CLSID_MemoryAllocator{
    0x1E651CC0, 0xB199, 0x11D0, {0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C, 0x45}};
inline constexpr CLSID CLSID_FilterMapper2{
    0xCDA42200, 0xBD88, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
// The category the registration routine files filters under ("DirectShow Filters").
inline constexpr CLSID CLSID_LegacyAmFilterCategory{
    0x083863F1, 0x70DE, 0x11D0, {0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
