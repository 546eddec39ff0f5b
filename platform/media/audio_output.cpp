/*
 * Plays 16-bit PCM through SDL and tells how much time has played. Writers fill a ring of about
 * half a second and block while it is full; SDL's callback empties it through Consume, and m_mutex
 * guards the state they share. If no device opens, a thread calls Consume at the pace of the clock
 * instead, so writers go on without sound. Start and Pause control consumption, while Abort drops
 * the queue and makes Write return early until Resume.
 */
#include "platform/media/audio_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace media {

namespace {

// SDL's audio calls are not safe to make from several threads at once.
std::mutex g_sdlMutex;

// SDL's audio subsystem is reference-counted: each open output holds it, so a driver
// chosen through SDL_AUDIODRIVER takes effect whenever no output is open.
bool StartSdlAudioLocked(std::string* error) {
    // The program keeps its own SIGINT/SIGTERM handling.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The caller holds g_sdlMutex and owes one SDL_QuitSubSystem for a true result.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = SDL_GetError();
        return false;
    }
    return true;
}

REFERENCE_TIME BytesToTime(int64_t bytes, int64_t bytesPerSecond) {
    constexpr int64_t kUnits = 10'000'000;
    // Whole seconds and the remainder are scaled apart so that long runs don't overflow the
    // product. At 192000 bytes per second, 288000 bytes give 10,000,000 + 5,000,000, which is 1.5
    // s in 100 ns units.
    return bytes / bytesPerSecond * kUnits + bytes % bytesPerSecond * kUnits / bytesPerSecond;
}

// Half a second of audio, in whole frames.
size_t RingBytes(const PcmFormat& format) {
    // A capacity of whole frames makes the ring wrap between frames: at 48000 Hz stereo, 24000
    // frames of 4 bytes make 96000.
    const int64_t frames = std::max<int64_t>(format.rate / 2, 1024);
    return static_cast<size_t>(frames * format.BytesPerFrame());
}

// The device's request size: about 20 ms, a power of two as SDL prefers.
Uint16 DeviceSamples(int rate) {
    Uint16 samples = 256;
    while (samples < 8192 && samples < rate / 50)
        samples = static_cast<Uint16>(samples * 2);
    return samples;
}

} // namespace

std::vector<std::string> ListSdlOutputDevices() {
    std::lock_guard lock(g_sdlMutex);
    std::string error;
    std::vector<std::string> names;
    if (!StartSdlAudioLocked(&error))
        return names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 0))
            names.emplace_back(name);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

AudioOutput::AudioOutput(const std::string& device, PcmFormat format, std::string* error)
    : m_format(format), m_ring(RingBytes(format)) {
    std::string why;
    {
        std::lock_guard lock(g_sdlMutex);
        if (StartSdlAudioLocked(&why)) {
            SDL_AudioSpec want{};
            SDL_AudioSpec have{};
            want.freq = format.rate;
            want.format = AUDIO_S16LSB;
            want.channels = static_cast<Uint8>(format.channels);
            want.samples = DeviceSamples(format.rate);
            want.callback = &AudioOutput::DeviceCallback;
            want.userdata = this;
            // No changes allowed: SDL converts to what the hardware wants.
            m_device =
                SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have, 0);
            if (m_device == 0) {
                why = SDL_GetError();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            } else {
                m_sdlStarted = true;
            }
        }
    }
    // A failed open isn't fatal: the reason goes to error, if given, and the silent thread takes
    // the device's place.
    if (m_device == 0) {
        if (error)
            *error = why;
        m_silentThread = std::thread(&AudioOutput::SilentLoop, this);
    }
}

AudioOutput::~AudioOutput() {
    if (m_device != 0) {
        // m_mutex must not be held here: the close waits for a callback that may itself be waiting
        // for it.
        std::lock_guard lock(g_sdlMutex);
        SDL_CloseAudioDevice(m_device); // waits for the callback to return
        if (m_sdlStarted)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (m_silentThread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_silentWake.notify_all();
        m_silentThread.join();
    }
}

size_t AudioOutput::Write(const uint8_t* data, size_t length) {
    const size_t frame = static_cast<size_t>(m_format.BytesPerFrame());
    const size_t capacity = m_ring.size();
    length -= length % frame;
    std::unique_lock lock(m_mutex);
    size_t done = 0;
    while (done < length) {
        // One free frame is enough to go on, so a write larger than the ring goes in piece by
        // piece as the reader makes room.
        m_space.wait(lock, [&] { return m_aborted || m_queued + frame <= capacity; });
        if (m_aborted)
            break;
        size_t n = std::min(length - done, capacity - m_queued);
        n -= n % frame;
        // The free space may wrap. With a capacity of 96000, m_readPos 90000 and m_queued 4000, a
        // write of 3000 starts at 94000 and is copied as 2000 bytes, then 1000 at the front.
        size_t at = (m_readPos + m_queued) % capacity;
        for (size_t left = n; left > 0;) {
            const size_t piece = std::min(left, capacity - at);
            if (data)
                std::memcpy(m_ring.data() + at, data + done + (n - left), piece);
            else
                std::memset(m_ring.data() + at, 0, piece);
            at = (at + piece) % capacity;
            left -= piece;
        }
        m_queued += n;
        done += n;
    }
    return done;
}

size_t AudioOutput::WriteSilence(size_t length) {
    return Write(nullptr, length);
}

void AudioOutput::Abort() {
    {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
        m_queued = 0;
        m_readPos = 0;
        m_leadSilence = 0;
    }
    m_space.notify_all();
}

void AudioOutput::Resume() {
    std::lock_guard lock(m_mutex);
    m_aborted = false;
}

void AudioOutput::Start(size_t leadSilence) {
    {
        std::lock_guard lock(m_mutex);
        if (m_playing)
            return;
        const size_t frame = static_cast<size_t>(m_format.BytesPerFrame());
        m_leadSilence = leadSilence - leadSilence % frame;
        m_playing = true;
        m_lastChunk = 0;
        // The clock restarts from what has been consumed, so time spent paused does not count.
        m_lastConsume = Clock::now();
    }
    // SDL is called after m_mutex is released, since the callback takes that mutex too. m_playing
    // is already true, so the first callback draws on the queue.
    if (m_device != 0)
        SDL_PauseAudioDevice(m_device, 0);
    else
        m_silentWake.notify_all();
}

void AudioOutput::Pause() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_playing)
            return;
        // Must be taken before m_playing goes false, as PlayedTimeLocked then returns m_frozen
        // itself.
        m_frozen = PlayedTimeLocked();
        m_playing = false;
    }
    if (m_device != 0)
        SDL_PauseAudioDevice(m_device, 1);
}

size_t AudioOutput::Queued() {
    std::lock_guard lock(m_mutex);
    return m_queued;
}

bool AudioOutput::Drained() {
    std::lock_guard lock(m_mutex);
    return m_queued == 0 && m_leadSilence == 0;
}

REFERENCE_TIME AudioOutput::PlayedTime() {
    std::lock_guard lock(m_mutex);
    return PlayedTimeLocked();
}

// Audio leaves in chunks, so the position is estimated: the start of the last chunk plus the time
// since it was handed over, at most its length. With 8192 bytes consumed, 4096 of them in the last
// chunk, at 192000 bytes per second, 10 ms later gives 213333 + 100000. Silence counts as played
// too.
REFERENCE_TIME AudioOutput::PlayedTimeLocked() {
    if (!m_playing)
        return m_frozen;
    const int64_t rate = m_format.BytesPerSecond();
    const REFERENCE_TIME chunkStart =
        BytesToTime(m_consumed - static_cast<int64_t>(m_lastChunk), rate);
    const REFERENCE_TIME chunk = BytesToTime(static_cast<int64_t>(m_lastChunk), rate);
    const REFERENCE_TIME since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_lastConsume).count() /
        100;
    return std::max(chunkStart + std::min(since, chunk), m_frozen);
}

void AudioOutput::SetGains(float left, float right) {
    m_gainLeft = left;
    m_gainRight = right;
}

void AudioOutput::DeviceCallback(void* self, uint8_t* stream, int length) {
    auto* output = static_cast<AudioOutput*>(self);
    std::lock_guard lock(output->m_mutex);
    // While paused, SDL gets silence and nothing is consumed, so the queue and the clock stand
    // still.
    if (!output->m_playing || length <= 0) {
        std::memset(stream, 0, static_cast<size_t>(std::max(length, 0)));
        return;
    }
    output->Consume(stream, static_cast<size_t>(length));
}

// Called with m_mutex held; a null out consumes without copying. A request is met with lead
// silence, then queued data, then zeros: for 4096 bytes with 1000 of lead and 2000 queued, the
// last 1096 are zeros. m_consumed grows by 4096 but m_rendered by 2000.
void AudioOutput::Consume(uint8_t* out, size_t length) {
    const size_t capacity = m_ring.size();
    const size_t lead = std::min(m_leadSilence, length);
    if (out)
        std::memset(out, 0, lead);
    m_leadSilence -= lead;
    const size_t take = std::min(m_queued, length - lead);
    for (size_t done = 0; done < take;) {
        const size_t piece = std::min(take - done, capacity - m_readPos);
        if (out)
            std::memcpy(out + lead + done, m_ring.data() + m_readPos, piece);
        m_readPos = (m_readPos + piece) % capacity;
        done += piece;
    }
    m_queued -= take;
    if (out) {
        std::memset(out + lead + take, 0, length - lead - take);
        const float left = m_gainLeft, right = m_gainRight;
        if (take > 0 && (left != 1.0f || right != 1.0f)) {
            const bool stereo = m_format.channels == 2;
            uint8_t* p = out + lead;
            for (size_t i = 0; i + 1 < take; i += 2) {
                const auto sample = static_cast<int16_t>(p[i] | (p[i + 1] << 8));
                const float gain = stereo && (i / 2) % 2 == 1 ? right : left;
                const long scaled = std::lrint(sample * gain);
                // A gain above 1 can leave the 16-bit range: 20000 at 2.0 gives 40000 and is held
                // at 32767 instead of wrapping.
                const auto clamped = static_cast<int16_t>(std::clamp(scaled, -32768L, 32767L));
                p[i] = static_cast<uint8_t>(clamped & 0xFF);
                p[i + 1] = static_cast<uint8_t>((clamped >> 8) & 0xFF);
            }
        }
    }
    m_rendered += static_cast<int64_t>(take);
    m_consumed += static_cast<int64_t>(length);
    m_lastChunk = length;
    m_lastConsume = Clock::now();
    m_space.notify_all();
}

void AudioOutput::SilentLoop() {
    constexpr int64_t kNanos = 1'000'000'000;
    const int64_t rate = m_format.BytesPerSecond();
    const int64_t frame = m_format.BytesPerFrame();
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        // The wait gives up m_mutex so that writers can run. Its exact length doesn't matter, as
        // the bytes due come from the clock.
        m_silentWake.wait_for(lock, std::chrono::milliseconds(5));
        if (!m_playing || m_quit) {
            m_silentCarry = 0;
            continue;
        }
        const auto now = Clock::now();
        const int64_t nanos =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_lastConsume).count();
        // The carry keeps what is too small for a whole frame. At 192000 bytes per second with
        // 4-byte frames, 5.01 ms gives 961.92 bytes: 960 are consumed and 1.92 wait for the next
        // round.
        m_silentCarry += std::max<int64_t>(nanos, 0) * rate;
        int64_t bytes = m_silentCarry / kNanos;
        bytes -= bytes % frame;
        m_silentCarry -= bytes * kNanos;
        Consume(nullptr, static_cast<size_t>(bytes));
        // Consume's notion of a chunk is the device's request; here time is exact.
        m_lastChunk = 0;
    }
}

} // namespace media
