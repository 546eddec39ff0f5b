// What every engine test runs against: the platform's built-in classes, a GUI
// application (offscreen), a registry of this process with the rotation filter and the
// MPEG-4 decoder module registered by quenlo-regsvr, and channel files split from
// simulator recordings.
#pragma once

#include "platform/com/unknown.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace engine_test {

// A split recording: its channel files and audio track.
struct ChannelFiles {
    std::filesystem::path folder;
    int width = 0;
    int height = 0;
    int fps = 0;
    double seconds = 0;
    std::filesystem::path Video(int channel) const {
        return folder / ("Video" + std::to_string(channel) + ".qvr");
    }
    std::filesystem::path Audio() const { return folder / "Audio1.wav"; }
};

// 352×288, 25 fps, key frame every 25 frames, 4 s, two channels and audio.
const ChannelFiles& CifRecording();
// 176×144, 25 fps, 16 s, two channels, no audio.
const ChannelFiles& LongQcifRecording();
// 352×240 and 640×480, 1 s, two channels, no audio.
const ChannelFiles& SifRecording();
const ChannelFiles& VgaRecording();

// A simulator recording kept beside what the split made of it, for the tests that read
// the recording itself and check it against the split's files.
struct SplitRecording {
    std::filesystem::path recording;
    struct Output {
        std::filesystem::path path;
        double start = 0; // where it begins on the recording's time line, as the split says
    };
    std::map<int, Output> outputs; // by slot (0 the sound), those the split put content in
};
// Made once per process: qvr-synth with `synthOptions` (besides --output), split with or
// without audio/video synchronisation.
const SplitRecording& SplitSimulatorRecording(const std::string& name,
                                              const std::string& synthOptions, bool sync);

// This process's own folder, removed at exit; tests run with it as the current
// directory, and its "config" folder is $XDG_CONFIG_HOME, so each has its own Rotate.ini.
const std::filesystem::path& ScratchFolder();

// Registry files of this process: with both modules, and with the rotation filter only.
const std::string& FullRegistry();
const std::string& RegistryWithoutDecoder();
const std::string& RegistryWithoutRotation();

// Points the component runtime at another registry file while it lives.
class RegistryScope {
public:
    explicit RegistryScope(const std::string& registry);
    ~RegistryScope();
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;
};

// Runs a command line; true when it exits with 0.
bool RunCommand(const std::string& command);

std::wstring Wide(const std::filesystem::path& path);

} // namespace engine_test
