#include "platform/media/demuxer.h"

#include "platform/media/errors.h"
#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/pixfmt.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>

namespace media {

namespace {

constexpr AVRational kUnits{1, 10'000'000}; // REFERENCE_TIME
constexpr HRESULT kAccessDenied = HResultFromWin32(5);
// How far Open reads to find the first key frame of a stream that needs its headers.
constexpr int kHeaderSearchPackets = 4096;
constexpr LONG kVideoBufferMin = 256 * 1024;
constexpr LONG kAudioBufferMin = 64 * 1024;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FormatClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

bool IsHeaderStartCode(BYTE code) {
    return code <= 0x2F || code == 0xB0 || code == 0xB2 || code == 0xB5;
}

DWORD CodecTag(const AVCodecParameters* par, bool video) {
    if (par->codec_tag)
        return par->codec_tag;
    const AVCodecTag* tables[] = {
        video ? avformat_get_riff_video_tags() : avformat_get_riff_audio_tags(), nullptr};
    return av_codec_get_tag(tables, par->codec_id);
}

LONG ClampLong(int64_t value) {
    return static_cast<LONG>(std::clamp<int64_t>(value, 0, std::numeric_limits<LONG>::max()));
}

CMediaType VideoType(const AVCodecParameters* par, REFERENCE_TIME frameDuration,
                     const std::vector<BYTE>& privateData) {
    const DWORD tag = CodecTag(par, true);
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    const GUID subtype = FourCCGuid(char(tag & 0xFF), char((tag >> 8) & 0xFF),
                                    char((tag >> 16) & 0xFF), char((tag >> 24) & 0xFF));
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetVariableSize();
    type.SetTemporalCompression(TRUE);
    const ULONG size = ULONG(sizeof(VIDEOINFOHEADER) + privateData.size());
    BYTE* block = type.AllocFormatBuffer(size);
    if (!block)
        return type;
    VIDEOINFOHEADER vih{};
    vih.dwBitRate = DWORD(std::clamp<int64_t>(par->bit_rate, 0, 0xFFFFFFFF));
    vih.AvgTimePerFrame = frameDuration;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = par->width;
    vih.bmiHeader.biHeight = par->height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount =
        WORD(par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample : 24);
    vih.bmiHeader.biCompression = tag;
    std::memcpy(block, &vih, sizeof vih);
    if (!privateData.empty())
        std::memcpy(block + sizeof vih, privateData.data(), privateData.size());
    return type;
}

CMediaType AudioType(const AVCodecParameters* par) {
    const WORD tag = WORD(CodecTag(par, false));
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    const GUID subtype = WaveFormatGuid(tag);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    if (par->block_align > 0)
        type.SetSampleSize(ULONG(par->block_align));
    else
        type.SetVariableSize();
    const size_t extra = std::min<size_t>(par->extradata ? size_t(par->extradata_size) : 0, 0xFFFF);
    BYTE* block = type.AllocFormatBuffer(ULONG(sizeof(WAVEFORMATEX) + extra));
    if (!block)
        return type;
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = tag;
    wfx.nChannels = WORD(par->ch_layout.nb_channels);
    wfx.nSamplesPerSec = DWORD(std::max(par->sample_rate, 0));
    wfx.nBlockAlign = WORD(std::clamp(par->block_align, 0, 0xFFFF));
    wfx.wBitsPerSample = WORD(std::clamp(par->bits_per_coded_sample, 0, 0xFFFF));
    wfx.nAvgBytesPerSec = DWORD(std::clamp<int64_t>(par->bit_rate / 8, 0, 0xFFFFFFFF));
    if (wfx.nAvgBytesPerSec == 0 && tag == WAVE_FORMAT_PCM)
        wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    wfx.cbSize = WORD(extra);
    std::memcpy(block, &wfx, sizeof wfx);
    if (extra)
        std::memcpy(block + sizeof wfx, par->extradata, extra);
    return type;
}

// Recordings and channel files are ASF, the sound track WAV: a file named so is read by
// that demuxer alone, so that no other of FFmpeg's demuxers (playlists that open further
// files, concat lists ...) can be reached through a file named .qvr.
const AVInputFormat* FormatForName(const std::string& path) {
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.')
        return nullptr;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "qvr" || extension == "asf" || extension == "wmv" || extension == "wma")
        return av_find_input_format("asf");
    if (extension == "wav")
        return av_find_input_format("wav");
    return nullptr;
}

// Any other file is probed among containers that read nothing but the file itself.
constexpr const char* kProbedFormats =
    "asf,wav,avi,mov,matroska,m4v,h264,hevc,mpeg,mpegts,mp3,aac,flac,ogg";

} // namespace

std::vector<BYTE> FindMpeg4Headers(const BYTE* data, size_t size) {
    if (!data || size < 4 || data[0] != 0 || data[1] != 0 || data[2] != 1)
        return {};
    bool vol = false;
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const BYTE code = data[i + 3];
        if (!IsHeaderStartCode(code))
            return vol ? std::vector<BYTE>(data, data + i) : std::vector<BYTE>{};
        if (code >= 0x20 && code <= 0x2F)
            vol = true;
        i += 3;
    }
    return {}; // no picture follows: not a frame
}

// A WAV file of MS ADPCM blocks is read and seeked by its byte rate; the rate its header
// states may be an average over a longer time than the sound lasts (the recorder's split
// writes one so). The blocks themselves say the true one: samples per block (the first
// two bytes of the format's extra data) at the sample rate.
static void UseBlockRate(AVFormatContext* context) {
    if (!context->iformat || std::strcmp(context->iformat->name, "wav") != 0)
        return;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVCodecParameters* par = context->streams[i]->codecpar;
        if (par->codec_id != AV_CODEC_ID_ADPCM_MS || par->extradata_size < 2 ||
            par->block_align <= 0 || par->sample_rate <= 0)
            continue;
        const int samplesPerBlock = par->extradata[0] | (par->extradata[1] << 8);
        if (samplesPerBlock > 0)
            par->bit_rate = int64_t{8} * par->block_align * par->sample_rate / samplesPerBlock;
    }
}

struct Demuxer::State {
    std::unique_ptr<AVFormatContext, FormatClose> context;
    std::vector<DemuxedStream> streams;
    std::map<int, std::deque<DemuxedPacket>> queues; // by file stream number
    std::vector<int> wanted;                         // empty until set: keep everything
    bool wantedSet = false;
    REFERENCE_TIME origin = 0; // the file's start time
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    bool eof = false;
    bool pristine = true; // the queues hold the file from its start, nothing taken yet
    std::mutex mutex;

    const DemuxedStream* Find(int index) const {
        for (const auto& s : streams)
            if (s.index == index)
                return &s;
        return nullptr;
    }
    bool Wanted(int index) const {
        if (!Find(index))
            return false;
        return !wantedSet || std::find(wanted.begin(), wanted.end(), index) != wanted.end();
    }

    // Reads one packet of any stream into `out`; false at the end of the file.
    bool ReadRaw(DemuxedPacket* out) {
        for (;;) {
            const int r = av_read_frame(context.get(), packet.get());
            if (r == AVERROR(EAGAIN))
                continue;
            if (r < 0)
                return false; // the end, or unreadable from here on: the stream ends
            const AVStream* st = context->streams[packet->stream_index];
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            out->stream = packet->stream_index;
            out->timed = pts != AV_NOPTS_VALUE;
            out->time = out->timed ? av_rescale_q(pts, st->time_base, kUnits) - origin : 0;
            out->duration =
                packet->duration > 0 ? av_rescale_q(packet->duration, st->time_base, kUnits) : 0;
            if (out->duration == 0)
                if (const DemuxedStream* s = Find(packet->stream_index))
                    out->duration = s->frameDuration;
            out->key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            out->data.assign(packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
            return true;
        }
    }

    // Reads the next packet and queues it for its stream when wanted; false at the end.
    bool ReadIntoQueues() {
        DemuxedPacket p;
        if (!ReadRaw(&p)) {
            eof = true;
            return false;
        }
        if (Wanted(p.stream))
            queues[p.stream].push_back(std::move(p));
        return true;
    }

    int SeekingStream() const {
        const DemuxedStream* choice = nullptr;
        for (const auto& s : streams) {
            if (wantedSet && !Wanted(s.index))
                continue;
            if (!choice || (s.video && !choice->video))
                choice = &s;
        }
        if (!choice && !streams.empty())
            choice = &streams.front();
        return choice ? choice->index : -1;
    }
};

Demuxer::Demuxer(std::unique_ptr<State> state) : state_(std::move(state)) {}
Demuxer::~Demuxer() = default;

HRESULT Demuxer::Open(const std::string& path, std::unique_ptr<Demuxer>* demuxer) {
    if (!demuxer)
        return E_POINTER;
    demuxer->reset();
    auto state = std::make_unique<State>();
    if (!state->packet)
        return E_OUTOFMEMORY;

    // Only a regular file: a FIFO would block the open (and a window waiting on it) until
    // someone writes to it, a device might never end.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return VFW_E_UNKNOWN_FILE_TYPE;
    // "file:" keeps a path a path: a name with a colon is not taken for a protocol, and
    // nothing but the file itself is ever read.
    const std::string url = "file:" + path;
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return E_OUTOFMEMORY;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const AVInputFormat* format = FormatForName(path);
    if (!format)
        av_dict_set(&options, "format_whitelist", kProbedFormats, 0);
    int r = avformat_open_input(&context, url.c_str(), format, &options);
    av_dict_free(&options);
    if (r < 0) {
        if (r == AVERROR(ENOENT) || r == AVERROR(ENOTDIR) || r == AVERROR(EISDIR))
            return HResultFromWin32(ERROR_FILE_NOT_FOUND);
        if (r == AVERROR(EACCES) || r == AVERROR(EPERM))
            return kAccessDenied;
        if (r == AVERROR(ENOMEM))
            return E_OUTOFMEMORY;
        return VFW_E_UNKNOWN_FILE_TYPE;
    }
    state->context.reset(context);

    // Private data the container itself holds, before probing fills in what it finds.
    std::vector<bool> containerData(context->nb_streams);
    for (unsigned i = 0; i < context->nb_streams; ++i)
        containerData[i] = context->streams[i]->codecpar->extradata_size > 0;
    // MPEG-4 Part 2 pictures are 4:2:0: saying so spares the probe decoding frames of
    // every stream just to learn it (the decoder downstream is ours and needs nothing of it).
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVCodecParameters* par = context->streams[i]->codecpar;
        if (par->codec_id == AV_CODEC_ID_MPEG4 && par->format < 0 && par->width > 0 &&
            par->height > 0)
            par->format = AV_PIX_FMT_YUV420P;
    }
    r = avformat_find_stream_info(context, nullptr);
    if (r < 0)
        return VFW_E_INVALID_FILE_FORMAT;
    if (context->start_time != AV_NOPTS_VALUE)
        state->origin = av_rescale_q(context->start_time, AV_TIME_BASE_Q, kUnits);

    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* st = context->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        DemuxedStream s;
        s.index = int(i);
        s.video = par->codec_type == AVMEDIA_TYPE_VIDEO;
        if (s.video) {
            AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
            if (rate.num > 0 && rate.den > 0)
                s.frameDuration = av_rescale(10'000'000, rate.den, rate.num);
            s.bufferSize = std::max<LONG>(kVideoBufferMin,
                                          ClampLong(int64_t(par->width) * par->height * 3 / 2));
        } else {
            s.bufferSize = std::max<LONG>(kAudioBufferMin, par->block_align);
        }
        state->streams.push_back(std::move(s));
    }
    if (state->streams.empty())
        return VFW_E_INVALID_FILE_FORMAT;

    // MPEG-4 video without private data in the container carries its VOL header at the
    // start of its first key frame: find it there. What is read stays queued.
    std::map<int, std::vector<BYTE>> headers;
    std::vector<int> searching;
    for (const auto& s : state->streams) {
        const AVCodecParameters* par = context->streams[s.index]->codecpar;
        if (s.video && par->codec_id == AV_CODEC_ID_MPEG4 &&
            !(size_t(s.index) < containerData.size() && containerData[s.index]))
            searching.push_back(s.index);
    }
    for (int n = 0; !searching.empty() && n < kHeaderSearchPackets; ++n) {
        if (!state->ReadIntoQueues())
            break;
        for (auto it = searching.begin(); it != searching.end();) {
            const auto& queue = state->queues[*it];
            if (!queue.empty() && queue.back().key) {
                headers[*it] = FindMpeg4Headers(queue.back().data.data(), queue.back().data.size());
                it = searching.erase(it);
            } else {
                ++it;
            }
        }
    }

    for (auto& s : state->streams) {
        const AVCodecParameters* par = context->streams[s.index]->codecpar;
        if (s.video) {
            std::vector<BYTE> privateData = headers[s.index];
            if (privateData.empty() && par->extradata && par->extradata_size > 0)
                privateData.assign(par->extradata, par->extradata + par->extradata_size);
            s.type = VideoType(par, s.frameDuration, privateData);
        } else {
            s.type = AudioType(par);
        }
        if (!s.type.Format())
            return E_OUTOFMEMORY;
    }
    // The media types keep the header as written; reading goes by the true rate.
    UseBlockRate(context);
    demuxer->reset(new Demuxer(std::move(state)));
    return S_OK;
}

const std::vector<DemuxedStream>& Demuxer::Streams() const {
    return state_->streams;
}

REFERENCE_TIME Demuxer::Duration() const {
    const AVFormatContext* context = state_->context.get();
    REFERENCE_TIME longest = 0;
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        longest = av_rescale_q(context->duration, AV_TIME_BASE_Q, kUnits);
    for (const auto& s : state_->streams) {
        const AVStream* st = context->streams[s.index];
        if (st->duration == AV_NOPTS_VALUE || st->duration <= 0)
            continue;
        REFERENCE_TIME end = av_rescale_q(st->duration, st->time_base, kUnits);
        if (st->start_time != AV_NOPTS_VALUE)
            end += av_rescale_q(st->start_time, st->time_base, kUnits) - state_->origin;
        longest = std::max(longest, end);
    }
    return longest;
}

std::string Demuxer::FormatName() const {
    const AVInputFormat* format = state_->context->iformat;
    return format && format->name ? format->name : "";
}

void Demuxer::SetWanted(const std::vector<int>& streams) {
    std::lock_guard lock(state_->mutex);
    state_->wanted = streams;
    state_->wantedSet = true;
    for (auto& [index, queue] : state_->queues)
        if (!state_->Wanted(index))
            queue.clear();
}

HRESULT Demuxer::Seek(REFERENCE_TIME target) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (target <= 0 && s.pristine)
        return S_OK;
    const int ref = s.SeekingStream();
    if (ref < 0)
        return E_UNEXPECTED;
    AVFormatContext* context = s.context.get();
    const AVStream* st = context->streams[ref];
    const int64_t targetTs = av_rescale_q(target + s.origin, kUnits, st->time_base);
    const int64_t startTs = st->start_time != AV_NOPTS_VALUE
                                ? st->start_time
                                : av_rescale_q(s.origin, kUnits, st->time_base);
    const int64_t step = std::max<int64_t>(1, av_rescale_q(10'000'000, kUnits, st->time_base));
    const bool video = s.Find(ref)->video;

    // The demuxer's own seek may land after the target or on a frame that is not a key
    // frame: step back until the first key frame found is at or before the target.
    int64_t backoff = 0;
    for (;;) {
        const bool fromStart = targetTs - backoff <= startTs;
        const int64_t ts = fromStart ? startTs : targetTs - backoff;
        const int r = av_seek_frame(context, ref, ts, AVSEEK_FLAG_BACKWARD);
        s.pristine = false;
        s.queues.clear();
        s.eof = false;
        if (r < 0) {
            if (fromStart)
                return E_FAIL;
            backoff = backoff ? backoff * 2 : step;
            continue;
        }
        bool found = false;
        int64_t keyTs = 0;
        DemuxedPacket p;
        while (!found && s.ReadRaw(&p)) {
            if (p.stream == ref) {
                if (video && !p.key)
                    continue; // undecodable before the key frame
                found = true;
                keyTs = p.timed ? av_rescale_q(p.time + s.origin, kUnits, st->time_base) : ts;
            }
            if (s.Wanted(p.stream))
                s.queues[p.stream].push_back(std::move(p));
        }
        if (!found)
            s.eof = true;
        if (fromStart || (found && keyTs <= targetTs))
            return S_OK;
        backoff = backoff ? backoff * 2 : step;
    }
}

Demuxer::Result Demuxer::Next(int stream, const std::atomic<bool>& stop, DemuxedPacket* packet) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    for (;;) {
        if (stop)
            return Result::Stopped;
        auto& queue = s.queues[stream];
        if (!queue.empty()) {
            *packet = std::move(queue.front());
            queue.pop_front();
            s.pristine = false;
            return Result::Packet;
        }
        if (s.eof || !s.ReadIntoQueues())
            return Result::End;
    }
}

} // namespace media
