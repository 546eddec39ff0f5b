// The program's command line and start without a display: --help and --version answer
// and end, and with no display the program says so in one line and fails, without
// aborting.
#include "app_environment.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/wait.h>

using namespace app_test;

namespace {

struct PlayerRun {
    int status = -1;
    std::string out;
};

// Runs the player with `arguments` (shell words) under `environment` (assignments for
// env), collecting standard output and error together.
PlayerRun RunPlayer(const std::string& environment, const std::string& arguments) {
    const std::string command =
        "env " + environment + " '" + QUENLO_PROGRAM + "' " + arguments + " 2>&1 </dev/null";
    PlayerRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return run;
    }
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        run.out.append(buffer, n);
    }
    run.status = pclose(pipe);
    return run;
}

} // namespace

TEST(ProgramOptions, HelpVersionAndNoDisplay) {
    const PlayerRun help = RunPlayer("", "--help");
    EXPECT_TRUE(WIFEXITED(help.status) && WEXITSTATUS(help.status) == 0);
    EXPECT_EQ(help.out.rfind("usage: quenlo [RECORDING...]", 0), 0u) << help.out;

    const PlayerRun version = RunPlayer("", "--version");
    EXPECT_TRUE(WIFEXITED(version.status) && WEXITSTATUS(version.status) == 0);
    EXPECT_EQ(version.out.rfind("quenlo ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);

    const PlayerRun unknown = RunPlayer("", "--frobnicate");
    EXPECT_TRUE(WIFEXITED(unknown.status) && WEXITSTATUS(unknown.status) == 2);

    const PlayerRun headless =
        RunPlayer("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", "/nonexistent.qvr");
    ASSERT_TRUE(WIFEXITED(headless.status)) << "ended by a signal: " << headless.out;
    EXPECT_EQ(WEXITSTATUS(headless.status), 1);
    EXPECT_EQ(headless.out, "quenlo: no display to open the window on (DISPLAY is not set)\n");
}
