// The MS ADPCM audio decoder: takes MEDIATYPE_Audio / MS ADPCM (FORMAT_WaveFormatEx with
// its extra bytes: samples per block and the coefficient table) and delivers 16-bit PCM,
// channels interleaved, at the input's rate. Decoding is libavcodec's.
//
// Each input sample's PCM goes out in one or more output samples (as many as the output
// buffers need), timed from the input's start time by the decoded sample count. Preroll
// samples are decoded but not delivered. A flush resets the decoder.
#pragma once

#include "platform/media/transform_filter.h"

#include <memory>
#include <vector>

// {9CB0924D-EA02-4BC4-8E19-284281630D55}
inline constexpr CLSID CLSID_QuenloAdpcmDecoder{
    0x9CB0924D, 0xEA02, 0x4BC4, {0x8E, 0x19, 0x28, 0x42, 0x81, 0x63, 0x0D, 0x55}};

class CAdpcmDecoder : public CTransformFilter {
public:
    CAdpcmDecoder(IUnknown* outer, HRESULT* phr);
    ~CAdpcmDecoder() override;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT GetOutputBufferSize(OutputBufferSize* size) override;

    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndFlush() override;

private:
    struct Codec;
    HRESULT Deliver(IMediaSample* in, const std::vector<int16_t>& pcm);

    std::unique_ptr<Codec> m_codec;
    std::vector<int16_t> m_pcm;
};
