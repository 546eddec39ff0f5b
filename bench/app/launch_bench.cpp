// Loading recorder-like recordings of growing size into the player's window until all four
// panes show a picture, each against the smallest one in the same run (the window reads
// a recording straight from it, so the time must not grow with the size; target ratio
// <= 1.5); then, on the largest, seeking to ten random positions while paused until every
// pane shows the picture there (the worst case counts), and the most disk the program's
// own files took meanwhile (target < 1 % of the recording). Best of several interleaved
// rounds, page cache warm, with the range of the runs.
//
// Usage: launch_bench PROGRAM_FOLDER ROUNDS WATCHED_FOLDER RECORDING...
// (PROGRAM_FOLDER holds test.qvr; the modules must be registered; WATCHED_FOLDER holds
// the program's data, state, cache and temporary folders; the first RECORDING is the
// reference, the last the one seeked in.)
#include "bench/lib/run_series.h"
#include "player/app/main_dialog.h"
#include "presented_count.h"

#include "platform/media/registration.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "player/engine/dxgraph.h"
#include "player/resources/player_resources.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::MillisecondsSince;
using bench::Series;

constexpr int kSeeks = 10;
constexpr int kDeadlineMs = 60000;

// Bytes the files under `folder` take on disk.
uint64_t DiskUse(const fs::path& folder) {
    uint64_t bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        struct stat info {};
        if (lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            bytes += static_cast<uint64_t>(info.st_blocks) * 512;
        }
    }
    return bytes;
}

// Bytes this process has had written to storage so far (its write_bytes).
uint64_t StorageWrites() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "write_bytes:") {
            return value;
        }
    }
    return 0;
}

struct Watch {
    fs::path folder;
    uint64_t peak = 0;
    void Sample() { peak = std::max(peak, DiskUse(folder)); }
};

bool AllPanesShowAPicture(CPelvorMediaPlayerDlg& dialog, const std::vector<LONG>& before) {
    for (int slot = 0; slot < 4; ++slot) {
        CDXGraph* graph = dialog.Playback().Slot(slot);
        if (!graph || PresentedCount(*graph) <= before[slot]) {
            return false;
        }
    }
    return true;
}

std::vector<LONG> Counts(CPelvorMediaPlayerDlg& dialog) {
    std::vector<LONG> counts(4, -1);
    for (int slot = 0; slot < 4; ++slot) {
        if (CDXGraph* graph = dialog.Playback().Slot(slot)) {
            counts[slot] = PresentedCount(*graph);
        }
    }
    return counts;
}

// Load to four pictures in milliseconds, or -1.
double TimeLoad(CPelvorMediaPlayerDlg& dialog, const std::string& recording, Watch& watch) {
    const Clock::time_point start = Clock::now();
    dialog.LoadFiles({media::Utf8ToWide(recording)});
    const std::vector<LONG> none(4, 0);
    if (!ui::ProcessEventsUntil(
            [&] {
                watch.Sample();
                return AllPanesShowAPicture(dialog, none);
            },
            kDeadlineMs)) {
        return -1;
    }
    return MillisecondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: launch_bench PROGRAM_FOLDER ROUNDS WATCHED_FOLDER RECORDING...\n");
        return 2;
    }
    const std::string programFolder = argv[1];
    const int rounds = std::max(1, std::atoi(argv[2]));
    Watch watch{argv[3]};
    const std::vector<std::string> recordings(argv + 4, argv + argc);

    media::RegisterBuiltinClasses();
    ui::Application application;
    resources::RegisterPlayerResources();
    int messages = 0;
    ui::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, unsigned) {
        std::fprintf(stderr, "launch_bench: message box: %s\n", text.c_str());
        ++messages;
        return 1;
    });
    std::vector<Series> loads(recordings.size());
    std::vector<double> seeks;
    uint64_t writes = 0;
    {
        CPelvorMediaPlayerDlg dialog;
        dialog.SetProgramFolder(programFolder);
        if (!dialog.Create(nullptr)) {
            std::fprintf(stderr, "launch_bench: the window could not be made\n");
            return 1;
        }
        ShowWindow(dialog.GetSafeHwnd(), SW_SHOW);
        const uint64_t writesBefore = StorageWrites();
        TimeLoad(dialog, recordings.front(), watch); // warm-up: codec and module loading
        dialog.CloseAllSets();
        for (int round = 0; round < rounds; ++round) {
            for (size_t n = 0; n < recordings.size(); ++n) {
                const double ms = TimeLoad(dialog, recordings[n], watch);
                dialog.OnStop();
                dialog.CloseAllSets();
                if (ms < 0 || messages > 0) {
                    std::fprintf(stderr, "launch_bench: round %d failed on %s\n", round,
                                 recordings[n].c_str());
                    return 1;
                }
                loads[n].Add(ms);
            }
        }

        // Seeks in the largest, paused: each pane presents the picture at the position.
        if (TimeLoad(dialog, recordings.back(), watch) < 0) {
            return 1;
        }
        dialog.OnPause();
        std::mt19937 random(20270104);
        const double total = dialog.Playback().TotalSeconds();
        std::uniform_real_distribution<double> position(0.0, total * 0.98);
        for (int k = 0; k < kSeeks; ++k) {
            const std::vector<LONG> before = Counts(dialog);
            const Clock::time_point start = Clock::now();
            dialog.PauseAllAt(position(random));
            if (!ui::ProcessEventsUntil(
                    [&] {
                        watch.Sample();
                        return AllPanesShowAPicture(dialog, before);
                    },
                    kDeadlineMs)) {
                std::fprintf(stderr, "launch_bench: seek %d showed no picture\n", k);
                return 1;
            }
            seeks.push_back(MillisecondsSince(start));
        }
        // A while playing on, the check walk reading the recording meanwhile.
        dialog.OnPlay();
        ui::ProcessEventsUntil(
            [&] {
                watch.Sample();
                return false;
            },
            2000);
        dialog.OnStop();
        dialog.CloseAllSets();
        writes = StorageWrites() - writesBefore;
        SendMessage(dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
    }
    ui::SetMessageBoxHandler({});

    const double reference = loads.front().best;
    for (size_t n = 0; n < recordings.size(); ++n) {
        const double mib = fs::file_size(recordings[n]) / 1048576.0;
        std::printf("  %8.0f MiB: load to four pictures %.0f ms (runs %.0f-%.0f ms)", mib,
                    loads[n].best, loads[n].best, loads[n].worst);
        if (n > 0) {
            std::printf("; / the %.0f MiB one: ratio %.2f (target <= 1.5; noise %.2f-%.2f)",
                        fs::file_size(recordings.front()) / 1048576.0, loads[n].best / reference,
                        loads[n].best / loads.front().worst, loads[n].worst / reference);
        }
        std::printf("\n");
    }
    std::sort(seeks.begin(), seeks.end());
    const double largest = static_cast<double>(fs::file_size(recordings.back()));
    std::printf("  seek to picture, %d random positions of the %.0f MiB one: worst %.0f ms, "
                "median %.0f ms, best %.0f ms\n",
                kSeeks, largest / 1048576.0, seeks.back(), seeks[seeks.size() / 2], seeks.front());
    std::printf("  disk taken by the program's files while it was open: peak %llu bytes "
                "(%.4f %% of the recording; target < 1 %%); written to storage by the "
                "program: %llu bytes\n",
                static_cast<unsigned long long>(watch.peak), 100.0 * watch.peak / largest,
                static_cast<unsigned long long>(writes));
    return 0;
}
