// What the export tests run against: the platform's built-in classes, a GUI application
// (offscreen), a registry file of this process, and a four-channel simulator recording
// with sound split into its channel files both ways (separate audio file, and the audio
// inside channel 1's file), plus one without sound.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace export_test {

struct SplitRecording {
    std::filesystem::path folder;
    std::filesystem::path recording;           // the recording itself, inside `folder`
    std::vector<std::filesystem::path> videos; // channels 1-4
    std::optional<std::filesystem::path> audio;
};

// 352×288, 25 fps, 2 s, four channels with sound, split with a separate WAV file.
const SplitRecording& WithSound();
// The same recording split with audio/video synchronisation: no WAV file, the sound is
// inside channel 1's file.
const SplitRecording& WithSoundInChannel();
// Four channels at 30 frames a second, no sound.
const SplitRecording& Silent();
// Four channels with sound, 4 s, whose cameras begin at frames 20, 70, 40 and 90 (0.8 s,
// 2.8 s, 1.6 s, 3.6 s into the recording); the sound, behind channel 1, at 1.0 s.
const SplitRecording& Staggered();

// A fresh, empty folder of this process (removed at exit).
std::filesystem::path FreshFolder(const std::string& name);

// Runs a shell command line; its standard output (standard error too with `withErrors`).
std::string Capture(const std::string& command, bool withErrors = false);
std::string Quoted(const std::filesystem::path& path);

std::wstring Wide(const std::filesystem::path& path);

} // namespace export_test
