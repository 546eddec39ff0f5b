/*
 * Decodes compressed samples and delivers the pictures downstream with the times of the samples
 * they came from. Receive files a pending entry under a fresh tag and sends the frame with that
 * tag; DeliverPictures drains the decoder, finds each picture's entry through TakePending and
 * hands it to DeliverPicture for conversion and delivery. m_carryDiscontinuity gathers every gap
 * on the way until a delivered frame can report it. Streaming needs both connections: the input
 * format opens m_stream and the output format sets m_outputFormat. ResetDecoding brings the
 * decoder, the pending list and the key frame wait back to their start together.
 */
#include "platform/codecpack/mpeg4_decoder.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace {

// Entries kept for pictures still inside the decoder. The decoder holds at most a few
// frames; a stream that takes frames and gives no pictures must not grow the list.
constexpr size_t kMaxPending = 64;

} // namespace

using codecpack::FrameLayout;
using codecpack::LayoutOf;
using codecpack::Mpeg4Stream;

Mpeg4Decoder::Mpeg4Decoder(IUnknown* outer, HRESULT* phr)
    : CVideoTransformFilter(kMpeg4DecoderName, outer, CLSID_QuenloMpeg4Decoder) {
    if (phr)
        *phr = S_OK;
}

Mpeg4Decoder::~Mpeg4Decoder() = default;

CUnknown* Mpeg4Decoder::CreateInstance(IUnknown* outer, HRESULT* phr) {
    auto* filter = new (std::nothrow) Mpeg4Decoder(outer, phr);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

// The count is read only when SetVideoFormat opens a stream, so a stream already open keeps its
// own. Negative counts become 0.
void Mpeg4Decoder::SetDecodeThreads(int threads) {
    m_decodeThreads = std::max(0, threads);
}

HRESULT Mpeg4Decoder::CheckInputType(const CMediaType* in) {
    if (!in)
        return E_POINTER;
    return codecpack::ReadMpeg4Input(*in) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Mpeg4Decoder::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (!in || !out)
        return E_POINTER;
    const auto input = codecpack::ReadMpeg4Input(*in);
    const auto format = codecpack::OutputFormatOf(out->subtype);
    if (!input || !format || !(out->majortype == MEDIATYPE_Video) ||
        !(out->formattype == FORMAT_VideoInfo))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* vih = out->FormatAs<VIDEOINFOHEADER>();
    if (!vih)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER& bmi = vih->bmiHeader;
    // For YV12 the header carries the FourCC, which is the first field of the subtype GUID. The
    // height must match with its sign, so for a 480-line input an output type of -480, meaning
    // top-down, is refused.
    const DWORD compression =
        *format == codecpack::OutputFormat::Yv12 ? MEDIASUBTYPE_YV12.Data1 : BI_RGB;
    // Frames are written at the decoded size only, RGB bottom-up, in packed rows.
    if (bmi.biWidth != input->width || bmi.biHeight != input->height ||
        bmi.biBitCount != codecpack::BitCountOf(*format) || bmi.biCompression != compression)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT Mpeg4Decoder::GetMediaType(int position, CMediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (!type)
        return E_POINTER;
    if (!m_input)
        return E_UNEXPECTED;
    if (position >= static_cast<int>(std::size(codecpack::kOutputFormats)))
        return VFW_S_NO_MORE_ITEMS;
    *type = codecpack::OutputType(codecpack::kOutputFormats[position], m_input->width,
                                  m_input->height, m_input->frameTime);
    // OutputType returns a type without a format block when its allocation fails; that is the only
    // sign of it.
    return type->Format() ? S_OK : E_OUTOFMEMORY;
}

HRESULT Mpeg4Decoder::GetOutputBufferSize(OutputBufferSize* size) {
    if (!m_input || !m_outputFormat)
        return E_UNEXPECTED;
    size->bytes =
        static_cast<LONG>(LayoutOf(*m_outputFormat, m_input->width, m_input->height).bytes);
    return S_OK;
}

// An output subtype that is not supported also clears the format held before, and Receive then
// refuses samples. On the input side the new stream is opened before anything is replaced, so a
// failed open leaves the previous input and stream in place.
HRESULT Mpeg4Decoder::SetVideoFormat(PIN_DIRECTION direction, const VideoFormat* format) {
    if (direction == PINDIR_OUTPUT) {
        m_outputFormat = format ? codecpack::OutputFormatOf(format->subtype) : std::nullopt;
        return m_outputFormat ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    auto input = format ? codecpack::Mpeg4InputOf(*format) : std::nullopt;
    if (!input)
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::string error;
    auto stream = Mpeg4Stream::Open(input->fourcc, input->width, input->height, input->extradata,
                                    m_decodeThreads, &error);
    if (!stream)
        return VFW_E_TYPE_NOT_ACCEPTED;
    m_input = std::move(input);
    m_stream = std::move(stream);
    // Entries filed for the previous stream must not be matched to pictures of the new one.
    ResetDecoding();
    return S_OK;
}

HRESULT Mpeg4Decoder::BreakConnect(PIN_DIRECTION direction) {
    if (direction == PINDIR_OUTPUT) {
        m_outputFormat.reset();
    } else {
        m_stream.reset();
        m_input.reset();
    }
    return CVideoTransformFilter::BreakConnect(direction);
}

HRESULT Mpeg4Decoder::StartStreaming() {
    ResetDecoding();
    return S_OK;
}

HRESULT Mpeg4Decoder::StopStreaming() {
    ResetDecoding();
    return S_OK;
}

// m_nextTag is deliberately left running: tags stay unique across resets, and the pending list
// stays in rising order.
void Mpeg4Decoder::ResetDecoding() {
    if (m_stream)
        m_stream->Flush();
    m_pending.clear();
    m_waitForKeyFrame = true;
    m_carryDiscontinuity = false;
}

HRESULT Mpeg4Decoder::Receive(IMediaSample* sample) {
    if (!m_stream || !m_outputFormat)
        return E_UNEXPECTED;
    PendingSample pending;
    pending.tag = m_nextTag++;
    // GetTime returns S_OK for both times, another success code when only the start is known, and
    // a failure when there are none. A missing stop is filled in from the frame time: at 400,000
    // units a start of 1,000,000 gives a stop of 1,400,000.
    const HRESULT timeResult = sample->GetTime(&pending.start, &pending.stop);
    pending.timed = SUCCEEDED(timeResult);
    pending.stopTimed = timeResult == S_OK;
    if (pending.timed && !pending.stopTimed && m_input->frameTime > 0) {
        pending.stop = pending.start + m_input->frameTime;
        pending.stopTimed = true;
    }
    pending.preroll = sample->IsPreroll() == S_OK;
    pending.discontinuity = sample->IsDiscontinuity() == S_OK;

    BYTE* data = nullptr;
    const LONG length = sample->GetActualDataLength();
    // A sample without data is swallowed as a success so the stream goes on, but its discontinuity
    // must still reach the next delivered frame.
    if (FAILED(sample->GetPointer(&data)) || !data || length <= 0) {
        m_carryDiscontinuity |= pending.discontinuity;
        return S_OK;
    }
    // The entry goes in first: the decoder takes the frame even when it reports a broken
    // one, which with frame threads is an earlier frame.
    m_pending.push_back(pending);
    if (!m_stream->Send(data, static_cast<size_t>(length), pending.tag)) {
        // A broken frame: nothing of it is shown; later frames follow a gap.
        m_carryDiscontinuity = true;
    }
    // Pushing a 65th entry drops the oldest one, whose discontinuity is carried on.
    while (m_pending.size() > kMaxPending) {
        m_carryDiscontinuity |= m_pending.front().discontinuity;
        m_pending.pop_front();
    }
    return DeliverPictures();
}

// Relies on the tags rising from front to back. With 7, 8 and 9 waiting, tag 8 drops 7, returns 8
// and leaves 9. An empty list gives nullopt, and the caller then delivers the picture without
// times.
std::optional<Mpeg4Decoder::PendingSample> Mpeg4Decoder::TakePending(int64_t tag) {
    bool known = false;
    for (const PendingSample& entry : m_pending)
        known |= entry.tag == tag;
    // A picture without a tag of ours is matched to the oldest frame waiting.
    if (!known && !m_pending.empty())
        tag = m_pending.front().tag;
    while (!m_pending.empty() && m_pending.front().tag <= tag) {
        const PendingSample entry = m_pending.front();
        m_pending.pop_front();
        if (entry.tag == tag)
            return entry;
        m_carryDiscontinuity |= entry.discontinuity;
    }
    return std::nullopt;
}

HRESULT Mpeg4Decoder::DeliverPictures() {
    for (;;) {
        bool passedOver = false;
        const AVFrame* picture = m_stream->Receive(&passedOver);
        // A picture that could not be decoded leaves a gap before the next one.
        m_carryDiscontinuity |= passedOver;
        if (!picture)
            break;
        const PendingSample sample =
            TakePending(Mpeg4Stream::TagOf(picture)).value_or(PendingSample{});
        // This comes before the preroll test, so a key frame that is itself preroll still ends the
        // wait and the frames after it can be shown.
        if (Mpeg4Stream::IsKeyPicture(picture))
            m_waitForKeyFrame = false;
        // Pictures before the first key frame would show references never decoded.
        if (m_waitForKeyFrame || sample.preroll) {
            m_carryDiscontinuity |= sample.discontinuity;
            continue;
        }
        const HRESULT hr = DeliverPicture(picture, sample);
        // Anything but S_OK ends the loop, including S_FALSE, with which downstream says it wants
        // no more samples.
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

HRESULT Mpeg4Decoder::DeliverPicture(const AVFrame* picture, const PendingSample& sample) {
    const bool key = Mpeg4Stream::IsKeyPicture(picture);
    // The sample's own flag marks the output as discontinuous but does not set
    // AM_GBF_PREVFRAMESKIPPED; that needs a gap carried over from earlier.
    const bool discontinuity = sample.discontinuity || m_carryDiscontinuity;
    REFERENCE_TIME start = sample.start;
    REFERENCE_TIME stop = sample.stop;
    DWORD flags = 0;
    if (m_carryDiscontinuity)
        flags |= AM_GBF_PREVFRAMESKIPPED;
    if (!key)
        flags |= AM_GBF_NOTASYNCPOINT;
    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, sample.timed ? &start : nullptr,
                                              sample.stopTimed ? &stop : nullptr, flags);
    if (FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    const LONG capacity = out->GetSize();
    const FrameLayout layout = LayoutOf(*m_outputFormat, m_input->width, m_input->height);
    if (FAILED(out->GetPointer(&buffer)) || !buffer || capacity < static_cast<LONG>(layout.bytes)) {
        out->Release();
        return VFW_E_BUFFER_OVERFLOW;
    }
    if (!m_converter.Convert(picture, *m_outputFormat, m_input->width, m_input->height, buffer,
                             static_cast<size_t>(capacity))) {
        out->Release();
        // A picture that cannot be converted counts as one more gap, not as a stream error. Its
        // own discontinuity needs no separate handling, because the carried flag covers it.
        m_carryDiscontinuity = true;
        return S_OK;
    }
    // The allocator's buffer may be larger than the frame, so the length comes from the layout.
    // Buffers are reused, so every property is set explicitly, absent times included, or values
    // from an earlier frame could remain.
    out->SetActualDataLength(static_cast<LONG>(layout.bytes));
    out->SetTime(sample.timed ? &start : nullptr, sample.stopTimed ? &stop : nullptr);
    out->SetMediaTime(nullptr, nullptr);
    out->SetSyncPoint(key);
    out->SetPreroll(FALSE);
    out->SetDiscontinuity(discontinuity);
    hr = m_pOutput->Deliver(out);
    out->Release();
    // Cleared only once the frame has been handed on; the returns above leave the gap for the next
    // frame.
    m_carryDiscontinuity = false;
    return hr;
}

HRESULT Mpeg4Decoder::EndOfStream() {
    HRESULT hr = S_OK;
    if (m_stream && m_outputFormat) {
        // The last pictures still inside the decoder go out before the end.
        m_stream->SendEnd();
        hr = DeliverPictures();
        ResetDecoding();
    }
    // The end is passed on even when delivering the last pictures failed; that failure still takes
    // precedence in the result.
    const HRESULT eos = CTransformFilter::EndOfStream();
    return FAILED(hr) ? hr : eos;
}

HRESULT Mpeg4Decoder::EndFlush() {
    {
        // The upstream thread has left Receive by now; the lock makes sure of it.
        CAutoLock lock(&m_csReceive);
        // The reset finishes, and the lock is released, before the base class ends the flush and
        // new samples can follow.
        ResetDecoding();
    }
    return CTransformFilter::EndFlush();
}
