/*
 * Prepares the process that the export tests run in and makes the recordings they read. A global
 * test environment sets up the scratch folder, the environment variables, the built-in classes and
 * the application before the first test, and takes the last and the first down again at the end.
 * Recordings are made on demand: the first call of an accessor has the tools write and split one,
 * describes the resulting paths and keeps that description for the process. They stay in the build
 * tree for later runs, whereas folders from FreshFolder lie in the scratch folder and need the
 * environment to be set up first.
 */
#include "export_environment.h"
#include "command.h"
#include "scratch_folder.h"

#include "platform/media/registration.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace export_test {
namespace {

fs::path g_scratch;

// A file that cannot be examined counts as time 0, so a stamp can still be formed.
long long ModificationTime(const char* file) {
    struct stat info {};
    return stat(file, &info) == 0 ? static_cast<long long>(info.st_mtime) : 0;
}

// True only for exit status 0. Standard output is dropped, but error messages still reach the test
// log.
bool Run(const std::string& command) {
    return std::system((command + " >/dev/null").c_str()) == 0;
}

// Writes the recording and splits it once per build of the tools and set of options,
// into the build tree;
// processes that race for it each make their own copy and the first rename wins.
fs::path MakeFixture(const std::string& name, const std::string& synthOptions,
                     const std::string& splitOptions) {
    // A rebuilt tool or changed options give another stamp and so another folder, and an outdated
    // recording is not picked up. The bar between the option strings keeps text from moving across
    // unnoticed.
    const std::string stamp =
        std::to_string(ModificationTime(QVR_SYNTH)) + "-" +
        std::to_string(ModificationTime(QUENLO_SPLIT)) + "-" +
        std::to_string(std::hash<std::string>{}(synthOptions + "|" + splitOptions + "|kept") %
                       1000000);
    const fs::path folder = fs::path(EXPORT_FIXTURE_DIR) / (name + "-" + stamp);
    if (fs::exists(folder / "done")) {
        return folder;
    }
    fs::create_directories(EXPORT_FIXTURE_DIR);
    // The process id keeps racing processes apart. The work folder lies beside its target, so the
    // final rename needs no copying.
    const fs::path work = folder.string() + ".tmp" + std::to_string(getpid());
    fs::remove_all(work);
    fs::create_directories(work / "split");
    const fs::path recording = work / "rec.qvr";
    // The split runs only if the recording was written.
    if (!Run(Quoted(QVR_SYNTH) + " --output " + Quoted(recording) + " " + synthOptions) ||
        !Run(Quoted(QUENLO_SPLIT) + " " + splitOptions + " " + Quoted(recording) + " " +
             Quoted(work / "split"))) {
        ADD_FAILURE() << "could not make the channel files " << name;
        return folder;
    }
    // The recording stays beside its files, for the passes that read it straight.
    std::error_code kept;
    fs::rename(recording, work / "split" / "rec.qvr", kept);
    // The marker is written last and moves with the folder, so a folder that has it went through
    // every step.
    std::FILE* done = std::fopen((work / "split" / "done").c_str(), "w");
    if (done) {
        std::fclose(done);
    }
    std::error_code error;
    // If another process was first, the target is a folder with files in it and the rename fails.
    // That error is ignored: the other copy serves as well, and this one is removed.
    fs::rename(work / "split", folder, error);
    fs::remove_all(work, error);
    return folder;
}

// Only puts names together and does not look at the disk. "Video" gives Video1.qvr to Video4.qvr;
// another prefix such as "rec_Video" gives rec_Video1.asf and so on.
SplitRecording Describe(const fs::path& folder, const std::string& videoPrefix, bool wav) {
    SplitRecording split;
    split.folder = folder;
    split.recording = folder / "rec.qvr";
    for (int channel = 1; channel <= 4; ++channel) {
        split.videos.push_back(folder / (videoPrefix + std::to_string(channel) +
                                         (videoPrefix == "Video" ? ".qvr" : ".asf")));
    }
    if (wav) {
        split.audio = folder / "Audio1.wav";
    }
    return split;
}

class ExportEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        scratch_.emplace("quenlo-export");
        g_scratch = scratch_->path();
        // The last argument decides who wins: 1 replaces an inherited value, while the 0 used for
        // the Qt and SDL drivers leaves a choice made by the caller. Qt reads its platform when
        // the application is constructed, so these lines come first.
        setenv("QUENLO_REGISTRY", (g_scratch / "registry.ini").c_str(), 1);
        // Rotate.ini of this process alone.
        setenv("XDG_CONFIG_HOME", (g_scratch / "config").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        media::RegisterBuiltinClasses();
        application_ = std::make_unique<ui::Application>();
    }

    void TearDown() override {
        application_.reset();
        scratch_.reset();
    }

private:
    std::optional<test_support::ScratchFolder> scratch_;
    std::unique_ptr<ui::Application> application_;
};

// The initialiser runs before main, early enough for googletest to call SetUp ahead of the tests.
// Googletest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ExportEnvironment);

// 25 frames a second for 2 seconds make 50 frames in each channel.
const char* kFourChannels = "--channels 4 --width 352 --height 288 --fps 25 --gop 25 --seconds 2";
// A rate whose frame duration is no whole number of 100 ns units.
const char* kFourChannelsAt30 =
    "--channels 4 --width 352 --height 288 --fps 30 --gop 30 --seconds 2";

} // namespace

const SplitRecording& WithSound() {
    static const SplitRecording split = Describe(
        MakeFixture("sound", std::string(kFourChannels) + " --audio", "--no-sync"), "Video", true);
    return split;
}

const SplitRecording& WithSoundInChannel() {
    static const SplitRecording split =
        Describe(MakeFixture("sound-sync", std::string(kFourChannels) + " --audio", "--sync"),
                 "rec_Video", false);
    return split;
}

const SplitRecording& Silent() {
    static const SplitRecording split =
        Describe(MakeFixture("silent", std::string(kFourChannelsAt30) + " --no-audio", "--no-sync"),
                 "Video", false);
    return split;
}

const SplitRecording& Staggered() {
    // The second --seconds has to follow the one in kFourChannels to replace it. At 25 frames a
    // second, start frame 90 is 3.6 s in, beyond a 2 s recording.
    static const SplitRecording split =
        Describe(MakeFixture("staggered",
                             std::string(kFourChannels) + " --seconds 4 --audio "
                                                          "--start-frames 20,70,40,90",
                             "--no-sync"),
                 "Video", true);
    return split;
}

fs::path FreshFolder(const std::string& name) {
    static int counter = 0;
    // One counter serves all names, so asking twice for "out" gives two different folders.
    const fs::path folder = g_scratch / (name + "-" + std::to_string(++counter));
    fs::create_directories(folder);
    return folder;
}

std::string Capture(const std::string& command, bool withErrors) {
    // The redirection is appended to the text, so in a pipeline it applies to the last command
    // only. The exit status is not passed on.
    return test_support::RunCommand(command + (withErrors ? " 2>&1" : " 2>/dev/null")).output;
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

std::wstring Wide(const fs::path& path) {
    return media::Utf8ToWide(path.string());
}

} // namespace export_test
