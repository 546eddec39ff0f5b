// quenlo-split's batch form as the user runs it: several recordings, each into a folder
// of its own under -o DIR, a summary line each when not on a terminal, one JSON record
// per output with --json (read back by ffprobe), and an exit status that says whether
// every recording split.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Status stays -1 when the shell could not be started or did not exit by itself, so it matches
// neither 0 nor 1 in the tests.
struct Ran {
    int status = -1;
    std::string out;
};

Ran RunShell(const std::string& command) {
    // The redirections bind to the last command of an "a && b" line, here the tool rather than the
    // cd. Error output is dropped, so the line counts below see standard output alone, which is a
    // pipe and not a terminal.
    Ran ran;
    FILE* pipe = popen((command + " 2>/dev/null </dev/null").c_str(), "r");
    if (!pipe) {
        return ran;
    }
    char buffer[1024];
    // Reads until end of file before pclose; a child with more output than the pipe holds would
    // otherwise never finish.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        ran.out.append(buffer, n);
    }
    const int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// The newline that ends the last line adds no empty entry, so the size is the number of lines
// printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The value of "key" in a one-line JSON object of ours (strings without escapes).
std::string Field(const std::string& record, const std::string& key) {
    // The opening quote belongs to the tag, so looking for end cannot stop inside a longer key
    // such as "send".
    const std::string tag = "\"" + key + "\":";
    const size_t at = record.find(tag);
    if (at == std::string::npos) {
        // An absent key gives an empty string, on which std::stoull and std::stod throw, so a
        // missing number fails the test.
        return {};
    }
    size_t from = at + tag.size();
    if (record[from] == '"') {
        return record.substr(from + 1, record.find('"', from + 1) - from - 1);
    }
    // A bare value runs to the next comma or brace: from {"slot":1,"bytes":90} the key slot gives
    // 1 and bytes gives 90.
    return record.substr(from, record.find_first_of(",}", from) - from);
}

class BatchSplit : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quenlo-batch-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in place, so the string must be writable
        // and is copied to dir only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ASSERT_EQ(RunShell(Synth(" --channels 4 --audio --seconds 2", dir / "a.qvr")).status, 0);
        ASSERT_EQ(RunShell(Synth(" --channels 2 --audio --seconds 1", dir / "b.qvr")).status, 0);
        // The same file name in a second folder gives two recordings that would both split into a
        // folder named a.
        fs::create_directories(dir / "elsewhere");
        fs::copy_file(dir / "a.qvr", dir / "elsewhere" / "a.qvr");
        std::ofstream(dir / "bad.qvr") << "not a recording";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Options must begin with a space, since nothing else separates them from the program's name.
    static std::string Synth(const std::string& options, const fs::path& file) {
        return std::string(QVR_SYNTH) + options + " --output '" + file.string() + "'";
    }
    // The cd happens in the child shell, so names in the arguments and in the output are relative
    // to dir while the test's own directory stays. The arguments are not quoted: the shell splits
    // them into words.
    Ran Split(const std::string& arguments) const {
        return RunShell("cd '" + dir.string() + "' && '" + QUENLO_SPLIT + "' --no-sync " +
                        arguments);
    }
    fs::path dir;
};

} // namespace

TEST_F(BatchSplit, EachRecordingIntoItsOwnFolderAndASummaryLineEach) {
    const Ran ran = Split("--jobs 2 a.qvr b.qvr elsewhere/a.qvr bad.qvr -o out");
    EXPECT_EQ(ran.status, 1) << "one recording did not split";
    const auto lines = Lines(ran.out);
    // The failed recording has its line too, and the lines come in the order of the arguments
    // although two jobs run.
    ASSERT_EQ(lines.size(), 4u) << ran.out;
    EXPECT_EQ(lines[0].rfind("a.qvr: split into out/a (5 files, ", 0), 0u) << lines[0];
    // Five files although b.qvr was made with two channels: the count does not follow the channels
    // recorded.
    EXPECT_EQ(lines[1].rfind("b.qvr: split into out/b (5 files, ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("a.qvr: split into out/a-2 ", 0), 0u) << "a name two share";
    EXPECT_EQ(lines[3].rfind("bad.qvr: failed: ", 0), 0u) << lines[3];
    for (const char* folder : {"a", "b", "a-2"}) {
        for (const char* file : {"Video1.qvr", "Video2.qvr", "Audio1.wav"}) {
            EXPECT_TRUE(fs::exists(dir / "out" / folder / file)) << folder << "/" << file;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "bad")) << "a failed split leaves no folder";

    // A name whose stem is ".." still splits inside DIR.
    fs::copy_file(dir / "b.qvr", dir / "...qvr");
    // Used as a folder name, the stem ".." would turn inside/.. into dir itself, which is why
    // Video1.qvr is looked for there as well.
    EXPECT_EQ(Split("...qvr -o inside").status, 0);
    EXPECT_TRUE(fs::exists(dir / "inside" / "recording" / "Video1.qvr"));
    EXPECT_FALSE(fs::exists(dir / "Video1.qvr"));

    // Again: the files there are kept unless --force is given.
    EXPECT_EQ(Split("a.qvr -o out").status, 1);
    // The folder out/a is still there from the first split, so this differs from the refused call
    // by --force alone.
    EXPECT_EQ(Split("--force a.qvr -o out").status, 0);
}

TEST_F(BatchSplit, JsonGivesARecordPerOutputThatTheFilesBearOut) {
    const Ran ran = Split("--json a.qvr b.qvr -o out");
    ASSERT_EQ(ran.status, 0);
    const auto records = Lines(ran.out);
    // Five outputs for each of the two recordings.
    ASSERT_EQ(records.size(), 10u) << ran.out;
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        const fs::path path = dir / Field(record, "path");
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(std::stoull(Field(record, "bytes")), fs::file_size(path));
        EXPECT_LE(std::stod(Field(record, "start")), std::stod(Field(record, "end")));
        if (Field(record, "slot") == "1") {
            // The frames the record counts are the frames ffprobe decodes.
            const Ran probe =
                RunShell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                         "stream=nb_read_frames -of csv=p=0 '" +
                         path.string() + "'");
            // With csv=p=0 ffprobe prints the bare number, and stoull stops at the newline behind
            // it.
            EXPECT_EQ(std::stoull(probe.out), std::stoull(Field(record, "frames")));
        }
    }
    EXPECT_EQ(Field(records.front(), "recording"), "a.qvr");
    EXPECT_EQ(Field(records.back(), "recording"), "b.qvr");
}
