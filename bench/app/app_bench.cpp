// From loading a four-channel recording into the player's window to the first picture
// in all four panes, against quenlo-split splitting the same recording alone, in the
// same run: the window reads the recording straight, so its load holds no split any more,
// only building the graphs and their first pictures. Best of several interleaved rounds,
// page cache warm, with the range of the runs. Where the player's time goes is measured
// within each load: the graphs are built and started when the load call returns, the
// pictures follow; the parts printed are those of the fastest load, so they add up to its
// time.
//
// Usage: app_bench RECORDING PROGRAM_FOLDER QUENLO_SPLIT [ROUNDS]
// (PROGRAM_FOLDER holds test.qvr; the modules must be registered.)
#include "bench/lib/run_series.h"
#include "player/app/main_dialog.h"
#include "player/app/work_folders.h"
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

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::MillisecondsSince;

bool AllPanesShowAPicture(CPelvorMediaPlayerDlg& dialog) {
    for (CDXGraph* graph : dialog.Playback().Slots()) {
        if (!graph || PresentedCount(*graph) <= 0) {
            return false;
        }
    }
    return true;
}

// The split tool on the recording into a fresh folder; milliseconds, or -1.
double TimeSplit(const std::string& tool, const std::string& recording,
                 const std::filesystem::path& out) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(tool.c_str(), tool.c_str(), "--no-sync", recording.c_str(), out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double elapsed = MillisecondsSince(start);
    std::filesystem::remove_all(out);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

struct PlayerTimes {
    double loaded = -1; // LoadFiles returned: the graphs built and started
    double pictures = -1;
};

PlayerTimes TimePlayer(CPelvorMediaPlayerDlg& dialog, const std::wstring& recording) {
    PlayerTimes times;
    const Clock::time_point start = Clock::now();
    dialog.LoadFiles({recording});
    times.loaded = MillisecondsSince(start);
    if (ui::ProcessEventsUntil([&] { return AllPanesShowAPicture(dialog); }, 30000)) {
        times.pictures = MillisecondsSince(start);
    }
    dialog.OnStop();
    dialog.CloseAllSets();
    return times;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: app_bench RECORDING PROGRAM_FOLDER QUENLO_SPLIT [ROUNDS]\n");
        return 2;
    }
    const std::string recording = argv[1];
    const std::string programFolder = argv[2];
    const std::string splitTool = argv[3];
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    const std::filesystem::path splitOut =
        std::filesystem::temp_directory_path() / ("app-bench-split-" + std::to_string(getpid()));

    media::RegisterBuiltinClasses();
    ui::Application application;
    resources::RegisterPlayerResources();
    int messages = 0;
    ui::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, unsigned) {
        std::fprintf(stderr, "app_bench: message box: %s\n", text.c_str());
        ++messages;
        return 1;
    });
    bench::Series splits;
    double worstPlayer = 0;
    PlayerTimes best;
    best.pictures = 1e300;
    {
        CPelvorMediaPlayerDlg dialog;
        dialog.SetProgramFolder(programFolder);
        if (!dialog.Create(nullptr)) {
            std::fprintf(stderr, "app_bench: the window could not be made\n");
            return 1;
        }
        ShowWindow(dialog.GetSafeHwnd(), SW_SHOW);
        const std::wstring wide = media::Utf8ToWide(recording);
        TimePlayer(dialog, wide); // warm-up: page cache, codec and module loading
        for (int round = 0; round < rounds; ++round) {
            const double split = TimeSplit(splitTool, recording, splitOut);
            const PlayerTimes player = TimePlayer(dialog, wide);
            if (split < 0 || player.pictures < 0 || messages > 0) {
                std::fprintf(stderr, "app_bench: round %d failed (split %.0f ms, player %.0f ms)\n",
                             round, split, player.pictures);
                return 1;
            }
            splits.Add(split);
            worstPlayer = std::max(worstPlayer, player.pictures);
            if (player.pictures < best.pictures) {
                best = player;
            }
        }
        SendMessage(dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
    }
    ui::SetMessageBoxHandler({});
    const auto size = std::filesystem::file_size(recording);
    std::printf("  %.0f MiB four-channel recording, best of %d: quenlo-split %.0f ms (runs "
                "%.0f-%.0f ms); player load to four pictures %.0f ms (runs %.0f-%.0f ms)\n",
                size / 1048576.0, rounds, splits.best, splits.best, splits.worst, best.pictures,
                best.pictures, worstPlayer);
    // No target since the window stopped splitting: its load is its start-up, which
    // bench/launch.sh holds against the recording's size.
    std::printf("  player / split: ratio %.2f (noise %.2f-%.2f)\n", best.pictures / splits.best,
                best.pictures / splits.worst, worstPlayer / splits.best);
    std::printf("  where the fastest load's time went: building and starting the graphs "
                "%.0f ms, first pictures %.0f ms\n",
                best.loaded, best.pictures - best.loaded);
    return 0;
}
