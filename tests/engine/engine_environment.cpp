/*
 * Sets up what the engine tests share and makes their recordings with external tools. An
 * environment object handed to GoogleTest during static initialisation creates the scratch folder,
 * fills three registry files, sets environment variables and starts the application before the
 * first test. The paths it computes live in globals that stay empty until then, so the accessors
 * and SplitSimulatorRecording are for use from running tests. Recordings are made on first
 * request: channel files go to a fixture folder shared between processes, the others to this
 * process's scratch folder.
 */
#include "engine_environment.h"
#include "scratch_folder.h"

#include "platform/com/runtime.h"
#include "platform/media/registration.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace engine_test {
namespace {

fs::path g_scratch;
std::string g_fullRegistry;
std::string g_registryWithoutDecoder;
std::string g_registryWithoutRotation;

// Makes the shell take spaces and special characters in a path literally. The path itself must
// hold no single quote, which would end the quoting early.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Whole seconds, or 0 when the file cannot be read, so a stamp can be formed either way.
long long ModificationTime(const char* file) {
    struct stat info {};
    return stat(file, &info) == 0 ? static_cast<long long>(info.st_mtime) : 0;
}

// Writes a simulator recording and splits it once per build of the tools; processes that
// race for it each make their own copy and the first rename wins.
ChannelFiles MakeChannelFiles(const std::string& name, int width, int height, int fps,
                              double seconds, bool audio) {
    ChannelFiles files;
    files.width = width;
    files.height = height;
    files.fps = fps;
    files.seconds = seconds;
    // The times of both tools are part of the folder name, so rebuilding either one leads to a new
    // folder instead of reusing files the old build made.
    const std::string stamp = std::to_string(ModificationTime(QVR_SYNTH)) + "-" +
                              std::to_string(ModificationTime(QUENLO_SPLIT));
    files.folder = fs::path(ENGINE_FIXTURE_DIR) / (name + "-" + stamp);
    // The folder gets its final name by a rename after the split has finished, so finding the
    // first channel here means the set is ready and no tool has to run.
    if (fs::exists(files.folder / "Video1.qvr")) {
        return files;
    }
    fs::create_directories(ENGINE_FIXTURE_DIR);
    // The process id keeps racing processes apart, and a place beside the final folder lets the
    // rename stay within one file system. Whatever an earlier process with the same id left is
    // cleared first.
    const fs::path work = files.folder.string() + ".tmp" + std::to_string(getpid());
    fs::remove_all(work);
    fs::create_directories(work / "split");
    const fs::path recording = work / "recording.qvr";
    const std::string synth = Quoted(QVR_SYNTH) + " --output " + Quoted(recording) +
                              " --channels 2 --width " + std::to_string(width) + " --height " +
                              std::to_string(height) + " --fps " + std::to_string(fps) + " --gop " +
                              std::to_string(fps) + " --seconds " + std::to_string(seconds) +
                              (audio ? " --audio" : " --no-audio");
    const std::string split =
        Quoted(QUENLO_SPLIT) + " --no-sync " + Quoted(recording) + " " + Quoted(work / "split");
    // The failure is non-fatal: the caller still gets the paths, which then lead to no files.
    if (!RunCommand(synth) || !RunCommand(split)) {
        ADD_FAILURE() << "could not make the channel files " << name;
        return files;
    }
    std::error_code error;
    // A process that lost the race finds a filled folder in the way and the rename fails. The
    // error is ignored because the winner's files serve as well; the losing copy goes with the
    // work folder.
    fs::rename(work / "split", files.folder, error);
    fs::remove_all(work);
    // Files made by tools of an earlier build are of no more use.
    for (const auto& entry : fs::directory_iterator(ENGINE_FIXTURE_DIR, error)) {
        const std::string sibling = entry.path().filename().string();
        // The name must match from the first character, so cleaning up for "cif" leaves
        // "qcif-long-..." alone. Folders with ".tmp" are spared because another process may still
        // be writing them.
        if (sibling.rfind(name + "-", 0) == 0 && entry.path() != files.folder &&
            sibling.find(".tmp") == std::string::npos) {
            fs::remove_all(entry.path(), error);
        }
    }
    return files;
}

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        scratch_.emplace("quenlo-engine");
        g_scratch = scratch_->path();
        g_fullRegistry = (g_scratch / "registry.ini").string();
        g_registryWithoutDecoder = (g_scratch / "registry-without-decoder.ini").string();
        // The assignment in front of the command holds for that one run of the tool, so this
        // process's own QUENLO_REGISTRY is untouched while the files are filled.
        const auto registerInto = [](const std::string& registry, const char* module) {
            return RunCommand("QUENLO_REGISTRY=" + Quoted(registry) + " " + Quoted(QUENLO_REGSVR) +
                              " " + Quoted(module) + " >/dev/null");
        };
        // Two runs on the same file put both modules into the full registry; the other two files
        // get one module each. A failed ASSERT leaves SetUp at once, so the steps after it do not
        // run.
        ASSERT_TRUE(registerInto(g_fullRegistry, VELMORA_MODULE));
        ASSERT_TRUE(registerInto(g_fullRegistry, CODECPACK_MODULE));
        ASSERT_TRUE(registerInto(g_registryWithoutDecoder, VELMORA_MODULE));
        g_registryWithoutRotation = (g_scratch / "registry-without-rotation.ini").string();
        ASSERT_TRUE(registerInto(g_registryWithoutRotation, CODECPACK_MODULE));
        setenv("QUENLO_REGISTRY", g_fullRegistry.c_str(), 1);
        // Rotate.ini of this process alone.
        setenv("XDG_CONFIG_HOME", (g_scratch / "config").c_str(), 1);
        // The last argument 0 keeps a value set by whoever starts the tests. Qt reads this
        // variable when its application object is constructed, so it has to be set before that.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(chdir(g_scratch.c_str()), 0);

        media::RegisterBuiltinClasses();
        application_ = std::make_unique<ui::Application>();
    }

    void TearDown() override {
        // The application goes first, then component libraries no longer in use are unloaded. The
        // process leaves the scratch folder before scratch_ is reset, so that its current
        // directory is not the one being removed.
        application_.reset();
        CoFreeUnusedLibraries();
        std::error_code error;
        fs::current_path(fs::temp_directory_path(), error);
        scratch_.reset();
    }

private:
    std::optional<test_support::ScratchFolder> scratch_;
    std::unique_ptr<ui::Application> application_;
};

// GoogleTest takes ownership of the object and deletes it, so nothing here may do so.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace

const ChannelFiles& CifRecording() {
    // Made at the first call and kept for the rest of the process, a failed attempt included.
    static const ChannelFiles files = MakeChannelFiles("cif", 352, 288, 25, 4, true);
    return files;
}

const ChannelFiles& LongQcifRecording() {
    // 16 seconds at 25 fps come to 400 frames.
    static const ChannelFiles files = MakeChannelFiles("qcif-long", 176, 144, 25, 16, false);
    return files;
}

const ChannelFiles& SifRecording() {
    static const ChannelFiles files = MakeChannelFiles("sif", 352, 240, 25, 1, false);
    return files;
}

const ChannelFiles& VgaRecording() {
    static const ChannelFiles files = MakeChannelFiles("vga", 640, 480, 25, 1, false);
    return files;
}

const SplitRecording& SplitSimulatorRecording(const std::string& name,
                                              const std::string& synthOptions, bool sync) {
    // A std::map keeps its elements in place when others are added, so references returned earlier
    // stay valid.
    static std::map<std::string, SplitRecording> made;
    // The options are not part of the key: a second call with the same name and sync gets the
    // first recording whatever options it passes, so use one name per set of options.
    const std::string key = name + (sync ? "-sync" : "-separate");
    if (const auto found = made.find(key); found != made.end()) {
        return found->second;
    }
    // The entry exists before the tools run, so after a failure later calls get it back without
    // outputs instead of trying again.
    SplitRecording& split = made[key];
    const fs::path folder = g_scratch / "recordings" / key;
    fs::create_directories(folder / "split");
    split.recording = folder / (name + ".qvr");
    const fs::path report = folder / "split.json";
    const std::string synth = Quoted(QVR_SYNTH) + " --output " + Quoted(split.recording) + " " +
                              synthOptions + " >/dev/null";
    const std::string command = Quoted(QUENLO_SPLIT) + (sync ? " --sync" : " --no-sync") +
                                " --json " + Quoted(split.recording) + " " +
                                Quoted(folder / "split") + " >" + Quoted(report);
    if (!RunCommand(synth) || !RunCommand(command)) {
        ADD_FAILURE() << "could not make and split the recording " << key;
        return split;
    }
    // One line per output: {"recording":...,"path":"...","slot":N,...,"frames":N,"start":S,...}
    std::ifstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // Returns the raw text after "name": or an empty string when the key is absent. The 3
        // covers two quotes and the colon: for "slot":2, the value begins 4 + 3 = 7 characters
        // after the opening quote.
        const auto field = [&line](const std::string& name) -> std::string {
            const size_t at = line.find("\"" + name + "\":");
            if (at == std::string::npos) {
                return {};
            }
            size_t begin = at + name.size() + 3;
            size_t end = line.find_first_of(",}", begin);
            // A quoted value runs to the next quote, so a comma inside a path does not cut it
            // short. Escapes are not decoded.
            if (line[begin] == '"') {
                ++begin;
                end = line.find('"', begin);
            }
            return line.substr(begin, end - begin);
        };
        // Outputs without a start or without frames carry no content and are left out. This also
        // keeps an empty start from reaching std::stod, which would throw.
        if (field("start").empty() || field("frames") == "0") {
            continue;
        }
        split.outputs[std::stoi(field("slot"))] = {field("path"), std::stod(field("start"))};
    }
    EXPECT_FALSE(split.outputs.empty()) << key;
    return split;
}

const fs::path& ScratchFolder() {
    return g_scratch;
}

const std::string& FullRegistry() {
    return g_fullRegistry;
}

const std::string& RegistryWithoutDecoder() {
    return g_registryWithoutDecoder;
}

const std::string& RegistryWithoutRotation() {
    return g_registryWithoutRotation;
}

RegistryScope::RegistryScope(const std::string& registry) {
    setenv("QUENLO_REGISTRY", registry.c_str(), 1);
}

// Goes back to the full registry, not to the value found at construction, so an inner scope would
// end the outer one's effect too.
RegistryScope::~RegistryScope() {
    setenv("QUENLO_REGISTRY", g_fullRegistry.c_str(), 1);
}

bool RunCommand(const std::string& command) {
    // A shell that cannot be started also gives a value other than 0 and counts as failure.
    return std::system(command.c_str()) == 0;
}

std::wstring Wide(const fs::path& path) {
    return media::Utf8ToWide(path.string());
}

} // namespace engine_test
