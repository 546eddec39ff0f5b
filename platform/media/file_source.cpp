/*
 * Turns the packets of a media file into samples, with one output pin and one thread for each
 * stream. Load or LoadReader installs a packet reader once, and TakeReader builds the pins from
 * its streams. Pause from the stopped state tells the reader which streams are wanted and seeks
 * it; the pins' threads then pull packets through FillBuffer. SetPositions stores the range to
 * play and, when the filter is active, has Reposition stop the threads, seek and start them again.
 * The reader and the positions are shared by all pins, which is why no thread may be reading
 * during a seek.
 */
#include "platform/media/file_source.h"

#include "platform/media/demuxer.h"
#include "platform/media/media_guids.h"
#include "platform/media/task_memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
constexpr LONG kBuffers = 8;

// The new value of a position from SetPositions' value and flags; false for no change.
bool ApplyPositioning(DWORD flags, LONGLONG value, LONGLONG current, LONGLONG base,
                      LONGLONG* result) {
    switch (flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        *result = value;
        return true;
    case AM_SEEKING_RelativePositioning:
        *result = current + value;
        return true;
    // Counts from `base`, which for a stop position is the new start: start 100 and value 30 stop
    // at 130. Relative positioning would count from the old stop instead.
    case AM_SEEKING_IncrementalPositioning:
        *result = base + value;
        return true;
    default:
        return false;
    }
}

} // namespace

CFileSourcePin::CFileSourcePin(CFileSource* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name,
                               const media::DemuxedStream& stream)
    : CSourceStream(L"file source pin", phr, filter, lock, name), m_pSource(filter),
      m_index(stream.index), m_video(stream.video), m_type(stream.type),
      m_bufferSize(stream.bufferSize) {}

HRESULT CFileSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // IAMPushSource derives from IAMLatency, so one pointer serves both.
    if (riid == IID_IAMPushSource || riid == IID_IAMLatency)
        return GetInterface(static_cast<IAMPushSource*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFileSourcePin::GetLatency(REFERENCE_TIME* latency) {
    if (!latency)
        return E_POINTER;
    *latency = 0;
    return S_OK;
}

HRESULT CFileSourcePin::GetPushSourceFlags(ULONG* flags) {
    if (!flags)
        return E_POINTER;
    *flags = 0;
    return S_OK;
}

HRESULT CFileSourcePin::SetPushSourceFlags(ULONG flags) {
    // Zero is what GetPushSourceFlags reports, and no other flags are supported.
    return flags == 0 ? S_OK : E_NOTIMPL;
}

HRESULT CFileSourcePin::SetStreamOffset(REFERENCE_TIME offset) {
    if (offset < 0)
        return E_INVALIDARG;
    // FillBuffer adds this to the times of samples it fills from now on; samples already sent keep
    // theirs.
    m_offset = offset;
    return S_OK;
}

HRESULT CFileSourcePin::GetStreamOffset(REFERENCE_TIME* offset) {
    if (!offset)
        return E_POINTER;
    *offset = m_offset;
    return S_OK;
}

HRESULT CFileSourcePin::GetMaxStreamOffset(REFERENCE_TIME* offset) {
    if (!offset)
        return E_POINTER;
    *offset = 0; // no limit
    return S_OK;
}

HRESULT CFileSourcePin::SetMaxStreamOffset(REFERENCE_TIME) {
    return S_OK;
}

HRESULT CFileSourcePin::CheckMediaType(const CMediaType* type) {
    if (!type)
        return E_POINTER;
    return *type == m_type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFileSourcePin::GetMediaType(int position, CMediaType* type) {
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    // A pin offers just the type of its stream. This is a success code, so callers must compare
    // with S_OK to find the end.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(m_type);
}

HRESULT CFileSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    ALLOCATOR_PROPERTIES wanted = *request;
    // The downstream request can only be raised: one for 4 buffers becomes kBuffers, one for 20
    // stays. The same goes for the size, which must hold the stream's m_bufferSize.
    wanted.cBuffers = std::max(wanted.cBuffers, kBuffers);
    wanted.cbBuffer = std::max(wanted.cbBuffer, m_bufferSize);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cBuffers >= 1 && actual.cbBuffer >= 1 ? S_OK : E_FAIL;
}

// Prepares each start of the thread, after a pause from stopped as well as after a seek. The
// segment has to be announced before its first sample, because sample times count from the
// segment's start.
HRESULT CFileSourcePin::OnThreadStartPlay() {
    m_first = true;
    m_needKey = m_video;
    DeliverNewSegment(m_pSource->SegmentStart(), m_pSource->SegmentStop(), 1.0);
    return S_OK;
}

HRESULT CFileSourcePin::FillBuffer(IMediaSample* sample) {
    media::PacketReader* reader = m_pSource->Reader();
    media::DemuxedPacket packet;
    for (;;) {
        switch (reader->Next(m_index, StopFlag(), &packet)) {
        case media::PacketReader::Result::Packet:
            // Leaves only the switch; the key frame test below then decides whether the loop goes
            // on.
            break;
        case media::PacketReader::Result::Failed:
            return E_FAIL;
        // Any other result, such as a set stop flag, ends the filling without an error.
        default:
            return S_FALSE;
        }
        // Video cannot be decoded from the middle of a group of frames, so packets are dropped
        // until the first key frame. Audio pins start with m_needKey false.
        if (m_needKey && !packet.key)
            continue;
        m_needKey = false;
        break;
    }
    const REFERENCE_TIME start = m_pSource->SegmentStart();
    // The limit is exclusive: a packet that starts exactly on it is not sent. Packets without a
    // time cannot be judged and pass.
    if (packet.timed && packet.time >= m_pSource->StopLimit())
        return S_FALSE;

    const LONG length = static_cast<LONG>(packet.data.size());
    HRESULT hr = EnsureSampleSize(sample, length);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The data pointer of an empty packet may be null, which memcpy does not allow even for zero
    // bytes.
    if (length)
        std::memcpy(data, packet.data.data(), packet.data.size());
    sample->SetActualDataLength(length);
    if (packet.timed) {
        REFERENCE_TIME begin = packet.time - start;
        // At least one unit long, so that the end lies after the beginning even when the duration
        // is unknown.
        REFERENCE_TIME end = begin + std::max<REFERENCE_TIME>(packet.duration, 1);
        // A seek lands on an earlier key frame, and what ends by the start is only for decoding.
        // With start 50000000, a packet at 49600000 lasting 400000 ends at 0 and is preroll; one
        // at 49800000 ends at 200000 and is shown. The test precedes the offset, which would
        // otherwise make such ends positive.
        sample->SetPreroll(end <= 0);
        begin += m_offset;
        end += m_offset;
        sample->SetTime(&begin, &end);
    } else {
        sample->SetTime(nullptr, nullptr);
    }
    sample->SetSyncPoint(packet.key);
    sample->SetDiscontinuity(m_first);
    m_first = false;
    return S_OK;
}

CFileSource::CFileSource(IUnknown* outer, HRESULT* phr)
    : CBaseFilter(L"Quenlo File Source", outer, &m_lock, CLSID_QuenloFileSource, phr) {}

CFileSource::~CFileSource() {
    // The pins' threads end before the reader they read goes.
    m_pins.clear();
}

CUnknown* CFileSource::CreateInstance(IUnknown* outer, HRESULT* phr) {
    auto* filter = new (std::nothrow) CFileSource(outer, phr);
    // The constructor reports its own failures through `phr`; only a failed allocation is left to
    // report here.
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

HRESULT CFileSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IFileSourceFilter)
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (riid == IID_IPacketSource)
        return GetInterface(static_cast<IPacketSource*>(this), ppv);
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CFileSource::GetPinCount() {
    CAutoLock lock(&m_lock);
    return static_cast<int>(m_pins.size());
}

CBasePin* CFileSource::GetPin(int n) {
    CAutoLock lock(&m_lock);
    if (n < 0 || n >= static_cast<int>(m_pins.size()))
        return nullptr;
    // No reference is added: the filter keeps ownership, and a caller that holds on to the pin
    // must AddRef it.
    return m_pins[static_cast<size_t>(n)].get();
}

HRESULT CFileSource::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* /*type*/) {
    if (!fileName)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    // A filter takes one reader in its life. A Load that failed leaves m_reader empty, so another
    // may be tried.
    if (m_reader)
        return E_UNEXPECTED;
    std::unique_ptr<media::Demuxer> demuxer;
    const HRESULT hr = media::Demuxer::Open(media::WideToUtf8(fileName), &demuxer);
    if (FAILED(hr))
        return hr;
    return TakeReader(std::move(demuxer), fileName);
}

HRESULT CFileSource::LoadReader(std::unique_ptr<media::PacketReader> reader, LPCOLESTR name) {
    if (!reader)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    if (m_reader)
        return E_UNEXPECTED;
    // Demuxer::Open refuses files without streams by itself; readers from elsewhere are checked
    // here.
    if (reader->Streams().empty())
        return VFW_E_INVALID_FILE_FORMAT;
    return TakeReader(std::move(reader), name ? name : L"");
}

// Called with m_lock held. The pins are built in a local list and the members change only once all
// exist, so a failure leaves the filter unloaded.
HRESULT CFileSource::TakeReader(std::unique_ptr<media::PacketReader> reader,
                                const std::wstring& name) {
    std::vector<std::unique_ptr<CFileSourcePin>> pins;
    int videos = 0, audios = 0;
    for (const auto& stream : reader->Streams()) {
        // Video and audio are counted apart: two audio streams and one video stream give "Audio",
        // "Audio 2" and "Video".
        const int nth = stream.video ? ++videos : ++audios;
        std::wstring pinName = stream.video ? L"Video" : L"Audio";
        if (nth > 1)
            pinName += L" " + std::to_wstring(nth);
        HRESULT pinResult = S_OK;
        auto pin = std::unique_ptr<CFileSourcePin>(
            new (std::nothrow) CFileSourcePin(this, &m_lock, &pinResult, pinName.c_str(), stream));
        if (!pin)
            return E_OUTOFMEMORY;
        if (FAILED(pinResult))
            return pinResult;
        pins.push_back(std::move(pin));
    }
    m_duration = reader->Duration();
    m_start = 0;
    m_stop = m_duration;
    m_reader = std::move(reader);
    m_pins = std::move(pins);
    m_path = name;
    // Makes pin enumerators created before the load report that they are out of sync.
    IncrementPinVersion();
    return S_OK;
}

HRESULT CFileSource::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) {
    if (!fileName)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    *fileName = nullptr;
    if (!m_reader)
        return E_FAIL;
    *fileName = media::DuplicateWide(m_path);
    if (!*fileName)
        return E_OUTOFMEMORY;
    if (type) {
        *type = AM_MEDIA_TYPE{};
        type->majortype = MEDIATYPE_Stream;
        const std::string format = m_reader->FormatName();
        // Other formats leave the subtype at its default.
        if (format == "asf")
            type->subtype = MEDIASUBTYPE_Asf;
        else if (format == "wav")
            type->subtype = MEDIASUBTYPE_WAVE;
    }
    return S_OK;
}

void CFileSource::SetWantedStreams() {
    std::vector<int> wanted;
    // Packets of an unconnected pin would pile up in the reader, since no thread takes them.
    for (const auto& pin : m_pins)
        if (pin->IsConnected())
            wanted.push_back(pin->StreamIndex());
    m_reader->SetWanted(wanted);
}

HRESULT CFileSource::Pause() {
    CAutoLock lock(&m_lock);
    // Only a start from stopped seeks. Pausing a running filter must keep its place, and its
    // threads may be inside Next. The seek comes before the base class starts the threads.
    if (m_State == State_Stopped && m_reader) {
        SetWantedStreams();
        const HRESULT hr = m_reader->Seek(m_start);
        if (FAILED(hr))
            return hr;
    }
    return CBaseFilter::Pause();
}

HRESULT CFileSource::Reposition() {
    std::vector<CFileSourcePin*> active;
    for (const auto& pin : m_pins)
        if (pin->IsConnected())
            active.push_back(pin.get());
    // All threads are told to stop before any flush, so that one released by the flush finds the
    // flag set instead of delivering more.
    for (auto* pin : active)
        pin->RequestStop();
    // Flushing releases a thread blocked downstream; then it can be joined.
    for (auto* pin : active)
        pin->DeliverBeginFlush();
    // The reader may be moved only when no thread is in Next, so all are joined first.
    for (auto* pin : active)
        pin->JoinThread();
    const HRESULT hr = m_reader->Seek(m_start);
    // Ended even when the seek failed, or the filters downstream would go on refusing data. After
    // a failure the threads stay stopped.
    for (auto* pin : active)
        pin->DeliverEndFlush();
    if (FAILED(hr))
        return hr;
    for (auto* pin : active) {
        const HRESULT started = pin->StartThread();
        if (FAILED(started))
            return started;
    }
    return S_OK;
}

HRESULT CFileSource::GetCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    *capabilities = kCapabilities;
    return S_OK;
}

HRESULT CFileSource::GetDuration(LONGLONG* duration) {
    if (!duration)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    if (!m_reader)
        return E_UNEXPECTED;
    *duration = m_duration;
    return S_OK;
}

HRESULT CFileSource::GetStopPosition(LONGLONG* stop) {
    if (!stop)
        return E_POINTER;
    *stop = m_stop;
    return S_OK;
}

// Answers the start last set, which does not advance during playback.
HRESULT CFileSource::GetCurrentPosition(LONGLONG* current) {
    if (!current)
        return E_POINTER;
    *current = m_start;
    return S_OK;
}

HRESULT CFileSource::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                  DWORD stopFlags) {
    const bool moveCurrent = (currentFlags & AM_SEEKING_PositioningBitsMask) != 0;
    const bool moveStop = (stopFlags & AM_SEEKING_PositioningBitsMask) != 0;
    if ((moveCurrent && !current) || (moveStop && !stop))
        return E_POINTER;
    CAutoLock lock(&m_lock);
    if (!m_reader)
        return E_UNEXPECTED;

    LONGLONG newStart = m_start;
    LONGLONG newStop = m_stop;
    if (moveCurrent)
        ApplyPositioning(currentFlags, *current, m_start, m_start, &newStart);
    // Uses newStart, not m_start, so that a start and a stop given together make a consistent
    // range.
    if (moveStop)
        ApplyPositioning(stopFlags, *stop, m_stop, newStart, &newStop);
    // A relative move may go below zero: from 20, a move by -50 gives -30 and ends at 0. There is
    // no upper bound.
    newStart = std::max<LONGLONG>(newStart, 0);

    HRESULT hr = S_OK;
    // Stored before Reposition, whose restarted threads announce the segment with it. A new stop
    // alone does not interrupt the threads. TakeReader sets only m_stop, so the file's duration is
    // not copied into m_stopLimit as a limit.
    if (moveStop) {
        m_stop = newStop;
        m_stopLimit = newStop;
    }
    if (moveCurrent) {
        m_start = newStart;
        // While stopped, storing the start is enough, since Pause seeks to it.
        if (!IsStopped())
            hr = Reposition();
    }
    // Gives back the absolute position after clamping, whatever kind of move was asked for.
    if (current && (currentFlags & AM_SEEKING_ReturnTime))
        *current = m_start;
    if (stop && (stopFlags & AM_SEEKING_ReturnTime))
        *stop = m_stop;
    return hr;
}
