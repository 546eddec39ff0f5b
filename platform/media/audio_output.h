// Where the audio renderer's PCM goes: an SDL output device fed from a ring buffer, or,
// where no device can be opened, a silent consumer that takes the samples at real speed.
// Either way the output counts what it consumed, which is what the renderer's clock
// follows.
#pragma once

#include "platform/com/hresult.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace media {

// Signed 16-bit little-endian PCM.
struct PcmFormat {
    int rate = 0;
    int channels = 0;
    int BytesPerFrame() const { return channels * 2; }
    int64_t BytesPerSecond() const { return int64_t{rate} * BytesPerFrame(); }
    bool operator==(const PcmFormat&) const = default;
};

// Names of the SDL output devices, in SDL's order; empty when audio cannot start.
std::vector<std::string> ListSdlOutputDevices();

class AudioOutput {
public:
    // Opens `device` (empty: the default device) for `format`; on failure the output is
    // a silent consumer and *error (when given) says why.
    AudioOutput(const std::string& device, PcmFormat format, std::string* error = nullptr);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool IsSilent() const { return m_device == 0; }
    const PcmFormat& Format() const { return m_format; }

    // Queues bytes (whole frames), blocking while the ring is full; answers how many were
    // queued, fewer when Abort ended the wait.
    size_t Write(const uint8_t* data, size_t length);
    size_t WriteSilence(size_t length);
    // Empties the ring and ends blocked writes; later writes are refused until Resume.
    void Abort();
    void Resume();

    // Starts consuming, after `leadSilence` bytes of silence; Pause holds it.
    void Start(size_t leadSilence);
    void Pause();

    size_t Queued();
    // Nothing queued and no lead silence left to play.
    bool Drained();
    // Delivered bytes consumed so far (inserted silence not counted).
    int64_t RenderedBytes() const { return m_rendered; }
    // How long the output has played, in 100 ns: what it consumed, smoothed between the
    // device's requests. Does not move while paused.
    REFERENCE_TIME PlayedTime();

    // Linear gains for the left and right (or only) channel, 1 = unchanged.
    void SetGains(float left, float right);

private:
    using Clock = std::chrono::steady_clock;

    static void DeviceCallback(void* self, uint8_t* stream, int length);
    // Takes `length` bytes out (into `out` unless null); lock held.
    void Consume(uint8_t* out, size_t length);
    REFERENCE_TIME PlayedTimeLocked();
    void SilentLoop();

    PcmFormat m_format;
    uint32_t m_device = 0; // SDL device id, 0 for the silent consumer
    bool m_sdlStarted = false;

    std::mutex m_mutex;
    std::condition_variable m_space;
    std::vector<uint8_t> m_ring;
    size_t m_readPos = 0;
    size_t m_queued = 0;
    size_t m_leadSilence = 0;
    bool m_aborted = false;
    bool m_playing = false;
    int64_t m_consumed = 0; // bytes, silence included
    size_t m_lastChunk = 0;
    Clock::time_point m_lastConsume{};
    REFERENCE_TIME m_frozen = 0; // played time when last paused
    std::atomic<int64_t> m_rendered{0};
    std::atomic<float> m_gainLeft{1.0f};
    std::atomic<float> m_gainRight{1.0f};

    // The silent consumer.
    std::thread m_silentThread;
    std::condition_variable m_silentWake;
    bool m_quit = false;
    int64_t m_silentCarry = 0; // fractional bytes owed, in bytes × 10^9
};

} // namespace media
