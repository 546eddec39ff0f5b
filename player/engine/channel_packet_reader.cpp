#include "player/engine/channel_packet_reader.h"

#include "platform/media/demuxer.h"
#include "platform/media/errors.h"
#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"
#include "player/container/qvr_cut_short.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr REFERENCE_TIME kUnitsPerMs = 10'000;
constexpr int64_t kUnitsPerSecond = 10'000'000;
constexpr LONG kVideoBufferMin = 256 * 1024;
constexpr LONG kAudioBufferMin = 64 * 1024;
// How many of a channel's frames opening reads for its frame rate, and how many objects at
// most it reads to find them.
constexpr size_t kRateFrames = 25;
constexpr int kOpenObjectLimit = 4096;
constexpr uint16_t kMsAdpcm = 2;
// The longest a recording's last object lasts past its start: a frame at 0.5 frames a
// second, a sound object of the recorder's.
constexpr uint32_t kLastObjectSpanMs = 2000;
// The stream properties object's GUID, B7DC0791-A9B7-11CF-8EE6-00C00C205365, as stored.
constexpr uint8_t kStreamPropertiesGuid[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

int64_t RoundedDivision(int64_t numerator, int64_t denominator) {
    return (numerator + denominator / 2) / denominator;
}

// The first video stream of the recording: the split's channel files describe every
// channel by it.
const QvrStreamInfo* FirstVideoStream(const QvrFile* file) {
    for (int n = 0; n < QVR_MAX_STREAMS; ++n) {
        const QvrStreamInfo& info = file->streams[n];
        if (info.type == QVR_STREAM_VIDEO && info.format)
            return &info;
    }
    return nullptr;
}

const QvrAudioFormat* SoundFormat(const QvrFile* file) {
    for (int n = 0; n < QVR_MAX_STREAMS; ++n) {
        const QvrStreamInfo& info = file->streams[n];
        if (info.type == QVR_STREAM_AUDIO && info.format)
            return static_cast<const QvrAudioFormat*>(info.format);
    }
    return nullptr;
}

// True when the sound's stream properties come before the first video stream's in the
// header: the split's file of that channel then has the sound as its first stream.
bool SoundComesFirst(const QvrFile* file) {
    if (!file->header || !file->header->bytes || file->audio_spo_size == 0)
        return false;
    for (const QvrObject* object = file->header->first; object; object = object->next) {
        if (!object->full || object->size < QVR_OBJECT_HEADER_SIZE + 16 ||
            std::memcmp(object->full, kStreamPropertiesGuid, 16) != 0)
            continue;
        const uint64_t position = static_cast<uint64_t>(object->full - file->header->bytes);
        return position == file->audio_spo_position;
    }
    return false;
}

// Samples in one MS ADPCM block, from its size as readers compute it; the format's own
// figure (the first word of its extra bytes) for any other layout.
uint32_t SamplesPerBlock(const QvrAudioFormat& format) {
    const uint32_t channels = std::max<uint32_t>(format.channels, 1);
    if (format.format_tag == kMsAdpcm && format.block_align > 7 * channels)
        return 2 + (format.block_align - 7 * channels) * 2 / channels;
    if (format.extra && format.extra_size >= 2)
        return static_cast<uint32_t>(format.extra[0] | (format.extra[1] << 8));
    return 0;
}

// The media type of a WAVEFORMATEX with `extra` bytes behind it.
CMediaType SoundType(const WAVEFORMATEX& wfx, const uint8_t* extra, size_t extraSize) {
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    const GUID subtype = media::WaveFormatGuid(wfx.wFormatTag);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    if (wfx.nBlockAlign > 0)
        type.SetSampleSize(wfx.nBlockAlign);
    else
        type.SetVariableSize();
    BYTE* block = type.AllocFormatBuffer(ULONG(sizeof(WAVEFORMATEX) + extraSize));
    if (!block)
        return type;
    WAVEFORMATEX copy = wfx;
    copy.cbSize = WORD(extraSize);
    std::memcpy(block, &copy, sizeof copy);
    if (extraSize)
        std::memcpy(block + sizeof copy, extra, extraSize);
    return type;
}

// A channel's frame duration from the times of its first frames: a whole number of frames
// per second when the times come within 1 % of one, else their mean distance.
REFERENCE_TIME EstimateFrameDuration(const std::vector<uint32_t>& timesMs) {
    if (timesMs.size() < 2 || timesMs.back() <= timesMs.front())
        return 0;
    const double span = static_cast<double>(timesMs.back() - timesMs.front());
    const double intervals = static_cast<double>(timesMs.size() - 1);
    const double fps = intervals * 1000.0 / span;
    const double whole = std::round(fps);
    if (whole >= 1 && std::fabs(fps - whole) <= 0.01 * whole)
        return RoundedDivision(kUnitsPerSecond, static_cast<int64_t>(whole));
    return static_cast<REFERENCE_TIME>(std::llround(span * kUnitsPerMs / intervals));
}

} // namespace

ChannelPacketReader::ChannelPacketReader(std::unique_ptr<QvrChannelReader> reader, int32_t slot)
    : m_reader(std::move(reader)), m_layout(m_reader->layout()), m_slot(slot) {}

ChannelPacketReader::~ChannelPacketReader() = default;

int32_t ChannelPacketReader::Open(const std::string& path, int32_t slot, int32_t sync,
                                  std::unique_ptr<ChannelPacketReader>* reader) {
    if (!reader)
        return QVR_ERROR_INTERNAL;
    reader->reset();
    if (slot < 0 || slot >= QVR_SLOT_COUNT)
        return QVR_ERROR_INVALID_VALUE;
    std::unique_ptr<QvrChannelReader> channels;
    const int32_t opened = QvrChannelReader::open(path.c_str(), sync, &channels);
    if (opened != 1)
        return opened;
    if (!channels)
        return QVR_ERROR_INTERNAL;
    std::unique_ptr<ChannelPacketReader> made(new ChannelPacketReader(std::move(channels), slot));
    const int32_t prepared = made->Prepare();
    if (prepared != 1)
        return prepared;
    *reader = std::move(made);
    return 1;
}

int32_t ChannelPacketReader::Prepare() {
    if (!m_layout.present[m_slot])
        return QVR_ERROR_INVALID_VALUE;
    const QvrFile* file = m_reader->file();
    if (!file)
        return QVR_ERROR_INTERNAL;
    if (m_layout.start_seconds[m_slot] < 0) {
        // Not begun within the scan of the recording's start: looked for further on, the
        // first seek's part; a slot the split would leave empty has no start at all.
        m_reader->want(1u << m_slot);
        if (const int32_t sought = m_reader->seek(0); sought < 0)
            return sought;
        m_layout = m_reader->layout();
        if (m_layout.start_seconds[m_slot] < 0)
            return QVR_ERROR_INVALID_VALUE;
    }
    const QvrChannelLayout& layout = m_layout;
    m_originMs = std::llround(layout.start_seconds[m_slot] * 1000.0);
    m_withSound = m_slot == QVR_WAV_SLOT || layout.sound_slot == m_slot;
    if (const QvrAudioFormat* sound = m_withSound ? SoundFormat(file) : nullptr) {
        m_samplesPerBlock = SamplesPerBlock(*sound);
        m_blockAlign = sound->block_align;
        m_sampleRate = sound->samples_per_second;
    } else {
        m_withSound = false;
    }
    if (m_slot == QVR_WAV_SLOT) {
        m_soundIndex = 0;
    } else if (m_withSound && SoundComesFirst(file)) {
        m_soundIndex = 0;
        m_videoIndex = 1;
    } else {
        m_videoIndex = 0;
        m_soundIndex = m_withSound ? 1 : -1;
    }
    m_reader->want(WantedMask());

    // The recording's end on its time line: where its header says, or where a recording
    // cut short stops.
    uint64_t readableMs = 0;
    int64_t endMs = 0;
    if (qvr_cut_short(file, &readableMs, nullptr))
        endMs = static_cast<int64_t>(readableMs);
    else
        endMs = static_cast<int64_t>(file->play_duration / kUnitsPerMs) -
                static_cast<int64_t>(file->preroll);
    endMs -= static_cast<int64_t>(layout.shift_ms);
    m_duration = std::max<int64_t>(endMs - m_originMs, 0) * kUnitsPerMs;

    std::vector<BYTE> firstKey;
    if (m_videoIndex >= 0) {
        // The objects read for the type stay queued, as the recording's first packets.
        std::vector<uint32_t> times;
        for (int n = 0; n < kOpenObjectLimit && times.size() < kRateFrames; ++n) {
            const size_t before = m_queues[m_videoIndex].size();
            if (!ReadOne())
                break;
            const auto& queue = m_queues[m_videoIndex];
            if (queue.size() == before)
                continue;
            if (firstKey.empty() && queue.back().key)
                firstKey = queue.back().data;
            times.push_back(static_cast<uint32_t>(queue.back().time / kUnitsPerMs));
        }
        if (m_error != 0 && m_queues[m_videoIndex].empty())
            return m_error;
        m_frameDuration = EstimateFrameDuration(times);
        for (auto& packet : m_queues[m_videoIndex])
            packet.duration = m_frameDuration;
    }
    m_streams.clear();
    if (m_videoIndex == 0)
        MakeVideoStream(firstKey, m_frameDuration);
    if (m_soundIndex >= 0)
        MakeSoundStream();
    if (m_videoIndex == 1)
        MakeVideoStream(firstKey, m_frameDuration);
    for (const auto& stream : m_streams)
        if (!stream.type.Format())
            return QVR_ERROR_OUTOFMEM;
    return 1;
}

void ChannelPacketReader::MakeVideoStream(const std::vector<BYTE>& firstKey,
                                          REFERENCE_TIME frameDuration) {
    media::DemuxedStream stream;
    stream.index = m_videoIndex;
    stream.video = true;
    stream.frameDuration = frameDuration;
    const QvrStreamInfo* info = FirstVideoStream(m_reader->file());
    QvrVideoFormat format{};
    if (info)
        format = *static_cast<const QvrVideoFormat*>(info->format);
    // Private data: what the header carries behind the bitmap header, else the layer
    // header that opens the channel's first key frame.
    std::vector<BYTE> privateData;
    if (format.bmi_size > 40 && format.extra)
        privateData.assign(format.extra, format.extra + (format.bmi_size - 40));
    else if (!firstKey.empty())
        privateData = media::FindMpeg4Headers(firstKey.data(), firstKey.size());

    const DWORD tag = format.bmi_compression;
    CMediaType& type = stream.type;
    type.SetType(&MEDIATYPE_Video);
    const GUID subtype = media::FourCCGuid(char(tag & 0xFF), char((tag >> 8) & 0xFF),
                                           char((tag >> 16) & 0xFF), char((tag >> 24) & 0xFF));
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetVariableSize();
    type.SetTemporalCompression(TRUE);
    BYTE* block = type.AllocFormatBuffer(ULONG(sizeof(VIDEOINFOHEADER) + privateData.size()));
    const auto width = static_cast<LONG>(format.bmi_width);
    const auto height = static_cast<LONG>(format.bmi_height);
    if (block) {
        VIDEOINFOHEADER vih{};
        const QvrExtendedStreamProperties* extended = info ? info->extended : nullptr;
        vih.dwBitRate = extended ? extended->data_bitrate : 0;
        vih.AvgTimePerFrame = frameDuration;
        vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih.bmiHeader.biWidth = width;
        vih.bmiHeader.biHeight = height;
        vih.bmiHeader.biPlanes = 1;
        vih.bmiHeader.biBitCount = WORD(format.bmi_bit_count > 0 ? format.bmi_bit_count : 24);
        vih.bmiHeader.biCompression = tag;
        std::memcpy(block, &vih, sizeof vih);
        if (!privateData.empty())
            std::memcpy(block + sizeof vih, privateData.data(), privateData.size());
    }
    const int64_t picture = int64_t(std::max<LONG>(width, 0)) * std::max<LONG>(height, 0) * 3 / 2;
    stream.bufferSize = static_cast<LONG>(
        std::clamp<int64_t>(picture, kVideoBufferMin, std::numeric_limits<LONG>::max()));
    m_streams.push_back(std::move(stream));
}

void ChannelPacketReader::MakeSoundStream() {
    const QvrAudioFormat& format = *SoundFormat(m_reader->file());
    media::DemuxedStream stream;
    stream.index = m_soundIndex;
    stream.video = false;
    stream.bufferSize = std::max<LONG>(kAudioBufferMin, format.block_align);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = format.format_tag;
    wfx.nChannels = format.channels;
    wfx.nSamplesPerSec = format.samples_per_second;
    wfx.nAvgBytesPerSec = format.bytes_per_second;
    wfx.nBlockAlign = format.block_align;
    wfx.wBitsPerSample = format.bits_per_sample;
    size_t extra = format.extra ? format.extra_size : 0;
    if (m_slot == QVR_WAV_SLOT) {
        // As the split writes the WAV file: MS ADPCM of 4 bits, at most 32 extra bytes, and
        // the rate its blocks play at.
        wfx.wFormatTag = kMsAdpcm;
        wfx.wBitsPerSample = 4;
        extra = std::min<size_t>(extra, 32);
        const uint32_t perBlock =
            extra >= 2 ? static_cast<uint32_t>(format.extra[0] | (format.extra[1] << 8)) : 0;
        if (perBlock != 0)
            wfx.nAvgBytesPerSec =
                qvr_adpcm_byte_rate(format.samples_per_second, format.block_align, perBlock);
    }
    stream.type = SoundType(wfx, format.extra, extra);
    m_streams.push_back(std::move(stream));
}

uint32_t ChannelPacketReader::WantedMask() const {
    uint32_t mask = 0;
    if (m_videoIndex >= 0 && m_wanted[m_videoIndex])
        mask |= 1u << m_slot;
    if (m_soundIndex >= 0 && m_wanted[m_soundIndex])
        mask |= 1u << QVR_WAV_SLOT;
    return mask;
}

int32_t ChannelPacketReader::ReadError() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool ChannelPacketReader::ToPacket(QvrChannelObject& object, media::DemuxedPacket* packet) {
    const bool sound = object.sound;
    const int index = sound ? m_soundIndex : (object.slot == m_slot ? m_videoIndex : -1);
    if (index < 0 || !m_wanted[index])
        return false;
    packet->stream = index;
    packet->timed = true;
    packet->key = sound || object.key;
    const REFERENCE_TIME recorded =
        (static_cast<int64_t>(object.pts_ms) - m_originMs) * kUnitsPerMs;
    if (!sound) {
        packet->time = recorded;
        packet->duration = m_frameDuration;
    } else {
        const int64_t samples =
            m_blockAlign ? int64_t(object.data.size() / m_blockAlign) * m_samplesPerBlock : 0;
        if (m_slot == QVR_WAV_SLOT) {
            if (!m_soundAnchored) {
                m_soundNext = recorded;
                m_soundAnchored = true;
            }
            packet->time = m_soundNext;
            packet->duration =
                m_sampleRate ? RoundedDivision(samples * kUnitsPerSecond, m_sampleRate) : 0;
            m_soundNext += packet->duration;
        } else {
            packet->time = recorded;
            // Whole milliseconds, as a file timed in them gives a packet's samples.
            packet->duration = m_sampleRate ? samples * 1000 / m_sampleRate * kUnitsPerMs : 0;
        }
    }
    packet->data = std::move(object.data);
    return true;
}

bool ChannelPacketReader::ReadOne() {
    if (m_ended)
        return false;
    QvrChannelObject object;
    const int32_t result = m_reader->next(&object);
    if (result != 1) {
        m_ended = true;
        if (result < 0)
            m_error = result;
        return false;
    }
    media::DemuxedPacket packet;
    if (ToPacket(object, &packet))
        m_queues[packet.stream].push_back(std::move(packet));
    return true;
}

void ChannelPacketReader::SetWanted(const std::vector<int>& streams) {
    std::lock_guard lock(m_mutex);
    for (int index = 0; index < 2; ++index) {
        m_wanted[index] = std::find(streams.begin(), streams.end(), index) != streams.end();
        if (!m_wanted[index])
            m_queues[index].clear();
    }
    m_reader->want(WantedMask());
}

HRESULT ChannelPacketReader::Seek(REFERENCE_TIME target) {
    std::lock_guard lock(m_mutex);
    if (target <= 0 && m_pristine)
        return S_OK;
    const int64_t targetMs = m_originMs + std::max<REFERENCE_TIME>(target, 0) / kUnitsPerMs;
    const uint32_t pts = static_cast<uint32_t>(
        std::clamp<int64_t>(targetMs, 0, std::numeric_limits<uint32_t>::max()));
    m_pristine = false;
    for (auto& queue : m_queues)
        queue.clear();
    m_soundAnchored = false;
    m_ended = false;
    int32_t result = m_reader->seek(pts);
    // The recording gives nothing past its last object's start, while that object may
    // still be showing (or sounding) at the target: reading restarts that much earlier,
    // and the file source lets through only what ends after the target.
    if (result >= 0 && pts > 0 && !ReadOne() && m_error == 0) {
        m_ended = false;
        result = m_reader->seek(pts > kLastObjectSpanMs ? pts - kLastObjectSpanMs : 0);
    }
    if (result < 0) {
        m_error = result;
        m_ended = true;
        return E_FAIL;
    }
    return S_OK;
}

media::PacketReader::Result ChannelPacketReader::Next(int stream, const std::atomic<bool>& stop,
                                                      media::DemuxedPacket* packet) {
    if (stream < 0 || stream > 1)
        return Result::End;
    std::lock_guard lock(m_mutex);
    for (;;) {
        if (stop)
            return Result::Stopped;
        auto& queue = m_queues[stream];
        if (!queue.empty()) {
            *packet = std::move(queue.front());
            queue.pop_front();
            m_pristine = false;
            return Result::Packet;
        }
        if (!ReadOne() && m_ended)
            return Result::End;
    }
}
