// What the simulated recorder is asked to record, and the command line that asks it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvr_synth {

enum class StreamObjects {
    OneForAll,  // one video stream properties object (stream 2) describes every channel
    PerChannel, // one video stream properties object per channel (streams 2..N+1)
};

struct Options {
    std::string output;
    int channels = 4;
    bool audio = true;
    int width = 352;
    int height = 288;
    int fps = 25;
    double seconds = 10.0;
    int gop = 25;
    int audio_definition = 0; // low 4 bits of the settings byte at offset 649
    StreamObjects stream_objects = StreamObjects::OneForAll;
    bool vol_in_stream = false;
    bool zeroed_continuation = false;
    int mid_gop = 0;
    // Per channel (1 first): the frame of its first key frame, in place of mid_gop; the
    // frames before it are P-frames of a GOP the recording does not hold.
    std::vector<int> start_frames;
    uint64_t seed = 1;
    int64_t bitrate = 512000; // video bits per second, each channel
    std::string elementary_dir;
    // Seconds after which the encoded pictures are reused cyclically; 0 never.
    // Unset: 10 for recordings longer than 60 seconds, else never.
    std::optional<double> reuse_after;
    // Each data packet goes to the file in a write of its own, as the recorder writes;
    // otherwise packets are gathered into large writes.
    bool packet_writes = false;
};

// What --recorder-like sets: a recorder's CIF channels at a low bitrate, with sound,
// about 20 payloads in every packet, written one packet at a time.
void apply_recorder_like(Options& options);

// The frame of channel `channel`'s (1..4) first key frame.
int first_key_frame(const Options& options, int channel);

// Parses the arguments after the program name. On an error returns false and sets
// `error`; `--help` returns false with `help` set and no error.
bool parse_command_line(const std::vector<std::string>& args, Options& options, std::string& error,
                        bool& help);

// Checks the values of a filled-in Options (the parser calls it too).
bool validate(const Options& options, std::string& error);

std::string usage_text();

} // namespace qvr_synth
