// From loading a four-channel recording into the player's window to the first picture
// in all four panes, against quenlo-split splitting the same recording alone, in the
// same run: what building and starting the four graphs adds to the split. Best of
// several interleaved rounds, page cache warm. Prints both times, where the player's
// time goes and the ratio.
//
// Usage: app_bench RECORDING PROGRAM_FOLDER QUENLO_SPLIT [ROUNDS]
// (PROGRAM_FOLDER holds test.qvr; the modules must be registered; XDG_DATA_HOME gets
// the work folders.)
#include "app/main_dialog.h"
#include "app/work_folders.h"

#include "com/runtime.h"
#include "engine/dxgraph.h"
#include "media/graph_interfaces.h"
#include "media/registration.h"
#include "media/renderer_probe.h"
#include "media/wide_string.h"
#include "resources/player_resources.h"
#include "ui/application.h"
#include "ui/message_box.h"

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

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Frames the graph's video renderer has presented.
LONG PresentedCount(CDXGraph& graph) {
    LONG count = 0;
    IEnumFilters* filters = nullptr;
    if (!graph.mGraph || FAILED(graph.mGraph->EnumFilters(&filters)) || !filters) {
        return 0;
    }
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK && filter) {
        CLSID clsid{};
        IRendererProbe* probe = nullptr;
        if (SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_VideoRenderer &&
            SUCCEEDED(
                filter->QueryInterface(IID_IRendererProbe, reinterpret_cast<void**>(&probe))) &&
            probe) {
            count = probe->GetPresentedCount();
            probe->Release();
        }
        filter->Release();
    }
    filters->Release();
    return count;
}

bool AllPanesShowAPicture(CPelvorMediaPlayerDlg& dialog) {
    for (CDXGraph* graph : dialog.m_slotGraphs) {
        if (!graph || PresentedCount(*graph) == 0) {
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
    const double elapsed = Milliseconds(Clock::now() - start);
    std::filesystem::remove_all(out);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

struct PlayerTimes {
    double loaded = -1; // LoadFiles returned: split, graphs built and started
    double pictures = -1;
};

// The dialog's own split of the recording (what its load does first), alone.
double TimePrepare(CPelvorMediaPlayerDlg& dialog, const std::wstring& recording) {
    const Clock::time_point start = Clock::now();
    const std::wstring folder = dialog.PrepareRecording(recording);
    const double elapsed = Milliseconds(Clock::now() - start);
    if (folder == recording) {
        return -1;
    }
    RemoveWorkFolder(media::WideToUtf8(folder));
    dialog.m_workFolders.clear();
    return elapsed;
}

PlayerTimes TimePlayer(CPelvorMediaPlayerDlg& dialog, const std::wstring& recording) {
    PlayerTimes times;
    const Clock::time_point start = Clock::now();
    dialog.LoadFiles({recording});
    times.loaded = Milliseconds(Clock::now() - start);
    if (ui::ProcessEventsUntil([&] { return AllPanesShowAPicture(dialog); }, 30000)) {
        times.pictures = Milliseconds(Clock::now() - start);
    }
    dialog.OnStop();
    dialog.CloseAllSets(); // the work folder goes, as the next load would remove it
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
    double bestSplit = 1e300;
    double bestPrepare = 1e300;
    PlayerTimes best;
    best.pictures = 1e300;
    {
        CPelvorMediaPlayerDlg dialog;
        dialog.m_programFolder = programFolder;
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
            bestPrepare = std::min(bestPrepare, TimePrepare(dialog, wide));
            if (split < 0 || player.pictures < 0 || messages > 0) {
                std::fprintf(stderr, "app_bench: round %d failed (split %.0f ms, player %.0f ms)\n",
                             round, split, player.pictures);
                return 1;
            }
            bestSplit = std::min(bestSplit, split);
            if (player.pictures < best.pictures) {
                best = player;
            }
        }
        SendMessage(dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
    }
    ui::SetMessageBoxHandler({});
    const auto size = std::filesystem::file_size(recording);
    std::printf("app: %.0f MiB four-channel recording, best of %d: quenlo-split %.0f ms; "
                "player load to four pictures %.0f ms (load call %.0f ms, first pictures %.0f ms "
                "later): ratio %.2f (target <= 1.2)\n",
                size / 1048576.0, rounds, bestSplit, best.pictures, best.loaded,
                best.pictures - best.loaded, best.pictures / bestSplit);
    std::printf("app: where the player's time goes: its split %.0f ms, building the graphs "
                "and starting them %.0f ms, first pictures %.0f ms\n",
                bestPrepare, best.loaded - bestPrepare, best.pictures - best.loaded);
    return 0;
}
