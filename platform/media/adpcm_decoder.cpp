/*
 * Decodes MS ADPCM audio to 16-bit PCM with libavcodec, as a DirectShow transform filter. The type
 * checks admit only formats whose channel count, rate and block size the later arithmetic can
 * divide by. StartStreaming opens a decoder from the input pin's format, and Receive refuses
 * samples until that has succeeded. Receive decodes one input sample into m_pcm, and Deliver cuts
 * that into as many output samples as the buffers require. EndFlush and StopStreaming drop what is
 * left of earlier data.
 */
#include "platform/media/adpcm_decoder.h"

#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr LONG kOutputBuffers = 4;
constexpr LONG kMinOutputBuffer = 64 * 1024;

// Returns the wave format of a media type, or null when the type is missing, is of another format
// kind, or is too short for the extra bytes cbSize announces. SamplesPerBlock and StartStreaming
// read those bytes right behind the structure and rely on this check.
const WAVEFORMATEX* WaveFormat(const CMediaType* type) {
    if (!type || *type->FormatType() != FORMAT_WaveFormatEx)
        return nullptr;
    const auto* wfx = type->FormatAs<WAVEFORMATEX>();
    if (!wfx || sizeof(WAVEFORMATEX) + wfx->cbSize > type->FormatLength())
        return nullptr;
    return wfx;
}

// Samples each channel gets from one block: the count the format gives, else the one the
// block size implies (7 header bytes per channel holding 2 samples, then 2 per byte).
int SamplesPerBlock(const WAVEFORMATEX& wfx) {
    if (wfx.cbSize >= 2) {
        const auto* extra = reinterpret_cast<const BYTE*>(&wfx + 1);
        // Low byte first: bytes 0xF4 0x01 give 244 + 256 = 500. A count of 0 falls through to the
        // computed one.
        const int count = extra[0] | extra[1] << 8;
        if (count > 0)
            return count;
    }
    // A mono block of 1024 bytes gives (1024 - 7) * 2 + 2 = 2036 samples. CheckInputType demands
    // at least 7 bytes per channel, so the difference is not negative.
    return (wfx.nBlockAlign - 7 * wfx.nChannels) * 2 / wfx.nChannels + 2;
}

} // namespace

// Owns the libavcodec objects of one streaming run. The free functions accept null, so a
// half-built Codec is released properly when StartStreaming returns early.
struct CAdpcmDecoder::Codec {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    ~Codec() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

CAdpcmDecoder::CAdpcmDecoder(IUnknown* outer, HRESULT* /*phr*/)
    : CTransformFilter(L"Quenlo MS ADPCM Decoder", outer, CLSID_QuenloAdpcmDecoder) {}

// Defined here, where Codec is a complete type and can be destroyed.
CAdpcmDecoder::~CAdpcmDecoder() = default;

CUnknown* CAdpcmDecoder::CreateInstance(IUnknown* outer, HRESULT* phr) {
    auto* filter = new (std::nothrow) CAdpcmDecoder(outer, phr);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

HRESULT CAdpcmDecoder::CheckInputType(const CMediaType* in) {
    if (!in || *in->Type() != MEDIATYPE_Audio || *in->Subtype() != MEDIASUBTYPE_MSADPCM)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMATEX* wfx = WaveFormat(in);
    // Later code depends on these limits: GetOutputBufferSize divides by the block size,
    // SamplesPerBlock by the channel count, and Deliver by the rate, which CheckTransform makes
    // equal on both sides.
    if (!wfx || wfx->wFormatTag != WAVE_FORMAT_ADPCM || wfx->nChannels < 1 || wfx->nChannels > 2 ||
        wfx->nSamplesPerSec == 0 || wfx->nBlockAlign < 7 * wfx->nChannels)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// The output must keep the channel count and the rate, because the filter neither mixes nor
// resamples. WaveFormat answers null for a null type, so the first test also covers missing
// arguments before they are dereferenced.
HRESULT CAdpcmDecoder::CheckTransform(const CMediaType* in, const CMediaType* out) {
    const WAVEFORMATEX* source = WaveFormat(in);
    const WAVEFORMATEX* pcm = WaveFormat(out);
    if (!source || !pcm || *out->Type() != MEDIATYPE_Audio || *out->Subtype() != MEDIASUBTYPE_PCM)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (pcm->wFormatTag != WAVE_FORMAT_PCM || pcm->wBitsPerSample != 16 ||
        pcm->nChannels != source->nChannels || pcm->nSamplesPerSec != source->nSamplesPerSec ||
        pcm->nBlockAlign != 2 * pcm->nChannels)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// Offers a single type, at position 0, built from the input pin's current format so that it meets
// CheckTransform. For 44100 Hz stereo that is a block of 4 bytes and 176400 bytes per second.
HRESULT CAdpcmDecoder::GetMediaType(int position, CMediaType* type) {
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    const WAVEFORMATEX* source = WaveFormat(&m_pInput->CurrentMediaType());
    if (!source)
        return E_UNEXPECTED;
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = source->nChannels;
    pcm.nSamplesPerSec = source->nSamplesPerSec;
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = WORD(2 * pcm.nChannels);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Audio);
    type->SetSubtype(&MEDIASUBTYPE_PCM);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    type->SetSampleSize(pcm.nBlockAlign);
    type->SetTemporalCompression(FALSE);
    return type->SetFormat(reinterpret_cast<const BYTE*>(&pcm), sizeof pcm) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAdpcmDecoder::GetOutputBufferSize(OutputBufferSize* size) {
    const WAVEFORMATEX* source = WaveFormat(&m_pInput->CurrentMediaType());
    if (!source)
        return E_UNEXPECTED;
    // Room for the PCM of one input buffer; bigger inputs go out in several samples.
    ALLOCATOR_PROPERTIES input{};
    if (IMemAllocator* upstream = m_pInput->PeekAllocator())
        upstream->GetProperties(&input);
    // Without an upstream allocator cbBuffer stays 0 and one block is assumed. An input buffer of
    // 65536 bytes with mono blocks of 1024 bytes and 2036 samples gives 64 * 2036 * 2 = 260608
    // bytes.
    const int64_t blocks = std::max<int64_t>(1, input.cbBuffer / source->nBlockAlign);
    const int64_t bytes = blocks * SamplesPerBlock(*source) * 2 * source->nChannels;
    // Capped at 16 MiB while still 64 bits wide, so the cast to LONG cannot lose anything, then
    // raised to the minimum.
    size->bytes = std::max(kMinOutputBuffer, LONG(std::min<int64_t>(bytes, 16 << 20)));
    size->count = kOutputBuffers;
    size->leastBytes = 2 * source->nChannels; // one sample frame
    return S_OK;
}

HRESULT CAdpcmDecoder::StartStreaming() {
    const WAVEFORMATEX* wfx = WaveFormat(&m_pInput->CurrentMediaType());
    if (!wfx)
        return E_UNEXPECTED;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_ADPCM_MS);
    if (!decoder)
        return E_FAIL;
    auto codec = std::make_unique<Codec>();
    codec->context = avcodec_alloc_context3(decoder);
    codec->packet = av_packet_alloc();
    codec->frame = av_frame_alloc();
    if (!codec->context || !codec->packet || !codec->frame)
        return E_OUTOFMEMORY;
    AVCodecContext* context = codec->context;
    context->sample_rate = int(wfx->nSamplesPerSec);
    av_channel_layout_default(&context->ch_layout, wfx->nChannels);
    context->block_align = wfx->nBlockAlign;
    // Falls back to the 4 bits of an ADPCM code when the format leaves the field at 0.
    context->bits_per_coded_sample = wfx->wBitsPerSample ? wfx->wBitsPerSample : 4;
    context->bit_rate = int64_t{wfx->nAvgBytesPerSec} * 8;
    context->request_sample_fmt = AV_SAMPLE_FMT_S16;
    if (wfx->cbSize) {
        // Allocated with libavutil because the context takes ownership and frees it. The zeroed
        // padding is required by the decoder's readers and is not counted in extradata_size.
        context->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(wfx->cbSize) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata)
            return E_OUTOFMEMORY;
        std::memcpy(context->extradata, wfx + 1, wfx->cbSize);
        context->extradata_size = wfx->cbSize;
    }
    if (avcodec_open2(context, decoder, nullptr) < 0)
        return E_FAIL;
    // Stored only once the decoder is open, so Receive finds either a ready codec or none.
    m_codec = std::move(codec);
    return S_OK;
}

HRESULT CAdpcmDecoder::StopStreaming() {
    m_codec.reset();
    m_pcm.clear();
    return S_OK;
}

HRESULT CAdpcmDecoder::EndFlush() {
    {
        // Clears decoder state and samples from before the flush, so they cannot run into what
        // follows. The scope releases the lock before the base class continues.
        CAutoLock lock(&m_csReceive);
        if (m_codec)
            avcodec_flush_buffers(m_codec->context);
        m_pcm.clear();
    }
    return CTransformFilter::EndFlush();
}

HRESULT CAdpcmDecoder::Receive(IMediaSample* sample) {
    if (!m_codec)
        return E_UNEXPECTED;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    if (length <= 0)
        return S_OK;
    AVPacket* packet = m_codec->packet;
    // The input is copied because libavcodec needs padding behind the packet data, which
    // av_new_packet provides.
    if (av_new_packet(packet, length) < 0)
        return E_OUTOFMEMORY;
    std::memcpy(packet->data, data, size_t(length));

    m_pcm.clear();
    const int sent = avcodec_send_packet(m_codec->context, packet);
    // The decoder holds its own reference to what it still needs, so the packet can be emptied for
    // reuse whether or not sending succeeded.
    av_packet_unref(packet);
    if (sent < 0)
        return S_OK; // a damaged block: nothing to play from it
    AVFrame* frame = m_codec->frame;
    const int channels = m_codec->context->ch_layout.nb_channels;
    // Takes frames until the decoder has no more to give, appending each to m_pcm as interleaved
    // samples. Planar stereo is woven together: sample 3 of channel 1 lands at at + 3 * 2 + 1.
    while (avcodec_receive_frame(m_codec->context, frame) == 0) {
        const size_t at = m_pcm.size();
        const size_t count = size_t(frame->nb_samples);
        m_pcm.resize(at + count * size_t(channels));
        if (frame->format == AV_SAMPLE_FMT_S16) {
            std::memcpy(m_pcm.data() + at, frame->data[0], count * size_t(channels) * 2);
        } else if (frame->format == AV_SAMPLE_FMT_S16P) {
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    m_pcm[at + i * size_t(channels) + size_t(c)] =
                        reinterpret_cast<const int16_t*>(frame->extended_data[c])[i];
        } else {
            m_pcm.resize(at); // not a layout this filter delivers
        }
        av_frame_unref(frame);
    }
    // A preroll sample only brings the decoder up to date.
    if (sample->IsPreroll() == S_OK || m_pcm.empty())
        return S_OK;
    return Deliver(sample, m_pcm);
}

// Sends the PCM of one input sample downstream, split over several output samples when one buffer
// is too small. Each buffer is released here on every path, and the first result other than S_OK
// ends the loop and goes back to the caller.
HRESULT CAdpcmDecoder::Deliver(IMediaSample* in, const std::vector<int16_t>& pcm) {
    const WAVEFORMATEX* wfx = WaveFormat(&m_pOutput->CurrentMediaType());
    if (!wfx)
        return E_UNEXPECTED;
    const size_t frameBytes = wfx->nBlockAlign;
    const int64_t rate = wfx->nSamplesPerSec;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(in->GetTime(&start, &stop));
    const auto* bytes = reinterpret_cast<const BYTE*>(pcm.data());
    const size_t total = pcm.size() * sizeof(int16_t);
    size_t done = 0;
    bool first = true;
    while (done < total) {
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* target = nullptr;
        out->GetPointer(&target);
        // Rounded down to whole sample frames, so no frame is split between buffers: 1001 bytes
        // with 4-byte frames leave room for 1000.
        const size_t room = size_t(out->GetSize()) / frameBytes * frameBytes;
        const size_t chunk = std::min(room, total - done);
        // A buffer smaller than one frame would make no progress and keep the loop running
        // forever.
        if (chunk == 0) {
            out->Release();
            return E_FAIL;
        }
        std::memcpy(target, bytes + done, chunk);
        out->SetActualDataLength(LONG(chunk));
        if (timed) {
            // Times are counted from the input's start, not added up chunk by chunk, so rounding
            // does not build up and each chunk begins where the last ended. At 44100 Hz, 16384
            // frames end 3715192 units of 100 ns after the start.
            const int64_t before = int64_t(done / frameBytes);
            const int64_t after = int64_t((done + chunk) / frameBytes);
            REFERENCE_TIME begin = start + before * 10'000'000 / rate;
            REFERENCE_TIME end = start + after * 10'000'000 / rate;
            out->SetTime(&begin, &end);
        }
        out->SetSyncPoint(TRUE);
        // Only the first piece carries the input's discontinuity; the others follow on without a
        // break.
        out->SetDiscontinuity(first && in->IsDiscontinuity() == S_OK);
        first = false;
        hr = m_pOutput->Deliver(out);
        out->Release();
        if (hr != S_OK)
            return hr;
        done += chunk;
    }
    return S_OK;
}
