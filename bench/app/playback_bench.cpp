// The player's CPU while it plays four channels in its window, against ffmpeg decoding
// the same four channel files at their own speed (`ffmpeg -re -i VideoN.qvr -f null -`,
// four processes at once), for the same stretch of playing time, in the same run. The
// player's side is the whole process (decoding, rotation, conversion, painting) from the
// moment all four panes show a picture; ffmpeg's side is its four processes, start-up
// included (a few hundredths of its time). Also checks the pacing (every channel presents
// a frame per frame time: 500 of 500 in 20 s at 25 fps) and prints the player's resident
// memory. Best of several interleaved rounds, with the range of the runs.
//
// Usage: playback_bench RECORDING CHANNEL_FOLDER PROGRAM_FOLDER SECONDS FPS [ROUNDS]
// (the player plays RECORDING straight from the file; ffmpeg decodes the channel files
// Video1.qvr-Video4.qvr that quenlo-split wrote of it into CHANNEL_FOLDER; PROGRAM_FOLDER
// holds test.qvr; the modules must be registered.)
#include "bench/lib/run_series.h"
#include "player/app/main_dialog.h"
#include "presented_count.h"
#include "tests/app/player_dialog_access.h"

#include "platform/com/runtime.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/registration.h"
#include "platform/media/renderer_probe.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "player/engine/dxgraph.h"
#include "player/resources/player_resources.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double SelfCpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return CpuSeconds(r);
}

long ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024;
    return -1;
}

std::array<LONG, 4> Presented(CPelvorMediaPlayerDlg& dialog) {
    std::array<LONG, 4> counts{};
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = dialog.Playback().Slot(i) ? PresentedCount(*dialog.Playback().Slot(i)) : -1;
    return counts;
}

struct PlayerRound {
    double cpu = -1;
    double elapsed = 0; // seconds of playing measured
    std::array<LONG, 4> frames{};
    long residentMiB = -1;
};

PlayerRound PlayPlayer(CPelvorMediaPlayerDlg& dialog, const std::wstring& recording, int seconds) {
    PlayerRound round;
    dialog.LoadFiles({recording});
    const bool shown = ui::ProcessEventsUntil(
        [&] {
            const auto counts = Presented(dialog);
            return std::all_of(counts.begin(), counts.end(), [](LONG n) { return n > 0; });
        },
        30000);
    if (!shown)
        return round;
    const std::array<LONG, 4> before = Presented(dialog);
    const double cpu = SelfCpu();
    const Clock::time_point start = Clock::now();
    ui::ProcessEventsFor(seconds * 1000);
    const std::array<LONG, 4> after = Presented(dialog);
    round.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    round.cpu = SelfCpu() - cpu;
    for (size_t i = 0; i < after.size(); ++i)
        round.frames[i] = after[i] - before[i];
    round.residentMiB = ResidentMiB();
    return round;
}

// ffmpeg decoding the files at their own speed for `seconds`: its CPU seconds, or -1.
double PlayFfmpeg(const std::vector<std::string>& files, int seconds) {
    const std::string duration = std::to_string(seconds);
    std::vector<pid_t> children;
    for (const std::string& file : files) {
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-re", "-i", file.c_str(), "-t",
                   duration.c_str(), "-f", "null", "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        children.push_back(pid);
    }
    double cpu = 0;
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        rusage usage{};
        ok = wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0 && ok;
        cpu += CpuSeconds(usage);
    }
    return ok ? cpu : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: playback_bench RECORDING CHANNEL_FOLDER PROGRAM_FOLDER "
                             "SECONDS FPS [ROUNDS]\n");
        return 2;
    }
    const std::string recording = argv[1];
    std::vector<std::string> channelFiles;
    for (int n = 1; n <= 4; ++n)
        channelFiles.push_back(std::string(argv[2]) + "/Video" + std::to_string(n) + ".qvr");
    const std::string programFolder = argv[3];
    const int seconds = std::max(1, std::atoi(argv[4]));
    const int fps = std::max(1, std::atoi(argv[5]));
    const int rounds = argc > 6 ? std::max(1, std::atoi(argv[6])) : 3;

    media::RegisterBuiltinClasses();
    ui::Application application;
    resources::RegisterPlayerResources();
    int messages = 0;
    ui::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, unsigned) {
        std::fprintf(stderr, "playback_bench: message box: %s\n", text.c_str());
        ++messages;
        return 1;
    });
    bench::Series players, ffmpegs;
    double worstPacing = 1e300; // frames presented over frame times elapsed
    LONG fewest = 0, most = 0, due = 0;
    long resident = 0;
    // Each round's pair: both sides ran at nearly the same time, under the same load.
    std::vector<std::pair<double, double>> roundsSeen;
    {
        CPelvorMediaPlayerDlg dialog;
        dialog.SetProgramFolder(programFolder);
        if (!dialog.Create(nullptr)) {
            std::fprintf(stderr, "playback_bench: the window could not be made\n");
            return 1;
        }
        ShowWindow(dialog.GetSafeHwnd(), SW_SHOW);
        const std::wstring wide = media::Utf8ToWide(recording);
        for (int round = 0; round < rounds; ++round) {
            const PlayerRound player = PlayPlayer(dialog, wide, seconds);
            const double ffmpeg = player.cpu >= 0 ? PlayFfmpeg(channelFiles, seconds) : -1;
            dialog.OnStop();
            dialog.CloseAllSets();
            if (player.cpu < 0 || ffmpeg < 0 || messages > 0) {
                std::fprintf(stderr, "playback_bench: round %d failed\n", round);
                return 1;
            }
            roundsSeen.push_back({player.cpu, ffmpeg});
            players.Add(player.cpu);
            ffmpegs.Add(ffmpeg);
            // A frame's time may straddle either end of the stretch.
            const auto frameTimes = static_cast<LONG>(player.elapsed * fps);
            for (LONG n : player.frames) {
                const double pacing = (n + 1.0) / frameTimes;
                if (pacing < worstPacing) {
                    worstPacing = pacing;
                    fewest = n;
                    due = frameTimes;
                }
                most = std::max(most, n);
            }
            resident = std::max(resident, player.residentMiB);
        }
        SendMessage(dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
    }
    ui::SetMessageBoxHandler({});
    std::printf("  %d s of four channels, best of %d: player %.2f CPU s (runs %.2f-%.2f), "
                "ffmpeg -re %.2f CPU s (runs %.2f-%.2f)\n",
                seconds, rounds, players.best, players.best, players.worst, ffmpegs.best,
                ffmpegs.best, ffmpegs.worst);
    std::printf("  player / ffmpeg CPU: ratio %.2f (target <= 1.5; noise %.2f-%.2f)\n",
                players.best / ffmpegs.best, players.best / ffmpegs.worst,
                players.worst / ffmpegs.best);
    std::printf("  each round, player / ffmpeg CPU s:");
    for (const auto& [player, ffmpeg] : roundsSeen)
        std::printf(" %.2f/%.2f (%.2f)", player, ffmpeg, player / ffmpeg);
    std::printf("\n");
    std::printf("  pacing: the slowest channel presented %d frames in %d frame times (target: "
                "all of them; the most any channel presented: %d); largest resident memory %ld "
                "MiB (target < 150)\n",
                fewest, due, most, resident);
    return 0;
}
