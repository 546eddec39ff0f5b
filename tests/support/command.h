// Running a shell command from a test: the independent tools the tests check against
// (ffprobe, ffmpeg) and the programs of this build.
#pragma once

#include <string>

namespace test_support {

struct CommandResult {
    int status = -1;    // the exit status; -1 when the shell could not run it or it was killed
    std::string output; // all it wrote on standard output (add " 2>&1" for its errors too)
};

CommandResult RunCommand(const std::string& command);

// `text` as one word of a shell command, whatever characters it holds.
std::string ShellQuoted(const std::string& text);

} // namespace test_support
